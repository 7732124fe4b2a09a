// The Creator's list with video media: each row shows the frame of its
// chapter's start beside the time, made in the background; "Show Frames"
// off, or audio alone, keeps the rows as they are without media.

#include "core/document/chapter_document.h"
#include "core/settings/settings.h"
#include "core/thumbnails/frame_reader.h"
#include "core/thumbnails/thumbnailer.h"
#include "gui/creator/chapter_creator_tab.h"
#include "gui/creator/chapter_item_delegate.h"
#include "gui/creator/chapter_list_model.h"

#include "system_conditions.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTreeView>

using namespace sorvane;

namespace {

const QList<QColor> SECONDS{Qt::red, Qt::green, Qt::blue, Qt::yellow};

bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 40 && std::abs(a.green() - b.green()) <= 40
           && std::abs(a.blue() - b.blue()) <= 40;
}

} // namespace

class TestRowThumbnails : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString video;
    QString audio;

    static QTreeView *tree(ChapterCreatorTab &tab)
    {
        return tab.findChild<QTreeView *>(QStringLiteral("chapter_list"));
    }

    // The colour in the middle of the frame drawn in row's time cell.
    static QColor frame_colour(ChapterCreatorTab &tab, int row)
    {
        QTreeView *view = tree(tab);
        const QModelIndex index = view->model()->index(row, ChapterListModel::TimeColumn);
        // The list may be shorter than its rows (the preview beside it): show the row first.
        view->scrollTo(index);
        const QRect cell = view->visualRect(index);
        const QImage shown = view->viewport()->grab().toImage();
        // The decoration sits at the cell's left, after the style's margin.
        return shown.pixelColor(cell.left() + 4 + 20, cell.center().y());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // The reader linked here (the program loads it as a module).
        set_frame_source_maker([](const QString &path) { return std::make_unique<FrameReader>(path); });
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            QSKIP("ffmpeg is not installed");
        QStringList arguments;
        QString inputs;
        for (int i = 0; i < SECONDS.size(); ++i) {
            arguments << "-f" << "lavfi" << "-i"
                      << QStringLiteral("color=c=%1:s=160x120:r=25:d=1").arg(SECONDS[i].name());
            inputs += QStringLiteral("[%1:v]").arg(i);
        }
        video = dir.filePath(QStringLiteral("colours.mp4"));
        arguments << "-filter_complex" << inputs + QStringLiteral("concat=n=%1:v=1:a=0").arg(SECONDS.size())
                  << "-c:v" << "libx264" << "-pix_fmt" << "yuv420p" << video;
        QString failed = testing::ffmpeg_failure(arguments);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        audio = dir.filePath(QStringLiteral("tone.m4a"));
        failed = testing::ffmpeg_failure({"-f", "lavfi", "-i", "sine=d=2", "-c:a", "aac", audio});
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        QSettings().clear();
    }

    void cleanup() { QSettings().clear(); }

    void rows_show_their_frames()
    {
        ChapterCreatorTab tab;
        tab.resize(700, 600);
        tab.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        tab.set_chapters({{"00:00:00.000", "Red"}, {"00:00:01.000", "Green"}, {"00:00:02.500", "Blue"}});
        const int plain = tree(tab)->sizeHintForRow(0);
        QVERIFY(plain < THUMBNAIL_HEIGHT);

        tab.document()->set_media_file(video);
        // Made in the background: the rows get their frames when they are there.
        QTRY_VERIFY_WITH_TIMEOUT(near(frame_colour(tab, 0), Qt::red), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(near(frame_colour(tab, 1), Qt::green), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(near(frame_colour(tab, 2), Qt::blue), 10000);
        QVERIFY(tree(tab)->sizeHintForRow(0) >= THUMBNAIL_HEIGHT);
        // The frame beside the time leaves the time whole.
        for (int row = 0; row < 3; ++row) {
            QStyleOptionViewItem option;
            option.initFrom(tree(tab)->viewport());
            option.widget = tree(tab);
            const QModelIndex cell = tree(tab)->model()->index(row, ChapterListModel::TimeColumn);
            QVERIFY(tree(tab)->columnWidth(ChapterListModel::TimeColumn)
                    >= tree(tab)->itemDelegate()->sizeHint(option, cell).width());
        }

        // "Show Frames" off: the rows as without media, and so the next time.
        QAction *show = tab.context_menu()->findChild<QAction *>(QStringLiteral("show_frames"));
        if (!show)
            for (QAction *action : tab.context_menu()->actions())
                if (action->objectName() == QStringLiteral("show_frames"))
                    show = action;
        QVERIFY(show);
        QVERIFY(show->isChecked());
        show->trigger();
        QCOMPARE(tree(tab)->sizeHintForRow(0), plain);
        QVERIFY(!Settings::row_thumbnails());
        show->trigger();
        QVERIFY(tree(tab)->sizeHintForRow(0) >= THUMBNAIL_HEIGHT);

        // Audio alone: no frames, nothing said.
        tab.document()->set_media_file(audio);
        QTRY_COMPARE(tree(tab)->sizeHintForRow(0), plain);
    }
};

QTEST_MAIN(TestRowThumbnails)
#include "test_row_thumbnails.moc"
