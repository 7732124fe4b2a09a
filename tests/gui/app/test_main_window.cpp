#include "gui/app/main_window.h"
#include "gui/app/sorvane_application.h"
#include "gui/creator/capture_group.h"
#include "gui/creator/chapter_creator_tab.h"
#include "gui/extractor/chapter_extractor_tab.h"
#include "core/player/mpc_client.h"
#include "core/player/pause_poller.h"
#include "gui/remover/chapter_remover_tab.h"

#include <QCheckBox>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QTabWidget>
#include <QTest>
#include <QWidget>

using sorvane::ChapterCreatorTab;
using sorvane::MainWindow;

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    // Each size of the window icon shows the pixels as they are stored (RGBA
    // bytes, row after row): colours in their channels, transparent corners
    // around the opaque film strip.
    void window_icon_sizes_and_pixels()
    {
        const QIcon icon = sorvane::SorvaneApplication::window_icon();
        QCOMPARE(icon.availableSizes(),
                 (QList<QSize>{{16, 16}, {32, 32}, {48, 48}, {64, 64}}));
        for (int size : {16, 32, 48, 64}) {
            QFile raw(QStringLiteral(WINDOW_ICON_DIR "/sorvane-%1.rgba").arg(size));
            QVERIFY(raw.open(QIODevice::ReadOnly));
            const QByteArray stored = raw.readAll();
            const QImage shown =
                icon.pixmap(size, size).toImage().convertToFormat(QImage::Format_RGBA8888);
            QCOMPARE(shown.size(), QSize(size, size));
            QCOMPARE(stored.size(), qsizetype(size) * size * 4);
            // A pixmap holds premultiplied pixels; the stored ones are not.
            const QImage expected =
                QImage(reinterpret_cast<const uchar *>(stored.constData()), size, size, size * 4,
                       QImage::Format_RGBA8888)
                    .convertToFormat(QImage::Format_ARGB32_Premultiplied)
                    .convertToFormat(QImage::Format_RGBA8888);
            QVERIFY(shown == expected);
            QCOMPARE(shown.pixelColor(0, 0).alpha(), 0);
            QCOMPARE(shown.pixelColor(size / 2, size / 2).alpha(), 255);
        }
    }

    void window_title_size_and_tabs()
    {
        MainWindow window;
        QCOMPARE(window.windowTitle(), QStringLiteral("MP4 Sorvane"));
        QCOMPARE(window.size(), QSize(600, 650));
        QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
        QTabWidget *notebook = window.tabs();
        QCOMPARE(notebook->parentWidget(), &window);
        QCOMPARE(notebook->count(), 3);
        QCOMPARE(notebook->tabText(0), QStringLiteral("  Creator  "));
        QCOMPARE(notebook->tabText(1), QStringLiteral("  Extractor  "));
        QCOMPARE(notebook->tabText(2), QStringLiteral("  Remover  "));
        QCOMPARE(notebook->widget(0), window.creator_tab());
        QCOMPARE(notebook->widget(1), window.extractor_tab());
        QCOMPARE(notebook->widget(2), window.remover_tab());
        QCOMPARE(notebook->currentIndex(), 0);
        QCOMPARE(window.layout()->contentsMargins(), QMargins(5, 5, 5, 5));
    }

    void window_keeps_its_size_when_shown_and_with_long_texts()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), QSize(600, 650));
        auto *status = window.creator_tab()->findChild<QLabel *>(QStringLiteral("status_line"));
        QVERIFY(status);
        status->setText(QString(300, QLatin1Char('x')));
        QCoreApplication::processEvents();
        QCOMPARE(window.size(), QSize(600, 650));
        QVERIFY(window.minimumWidth() <= 600);
    }

    void always_on_top_only_at_first()
    {
        QPointer<MainWindow> root = new MainWindow;
        root->show();
        QVERIFY(root->windowFlags() & Qt::WindowStaysOnTopHint);
        QTRY_VERIFY_WITH_TIMEOUT(!(root->windowFlags() & Qt::WindowStaysOnTopHint), 1000);
        QVERIFY(root->isVisible());
        delete root;
    }

    void closing_with_a_name_edit_open()
    {
        QPointer<MainWindow> root = new MainWindow;
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root));
        ChapterCreatorTab *tab = root->creator_tab();
        tab->set_chapters({{QStringLiteral("00:00:01.000"), QStringLiteral("Intro")}});
        // Another window has the focus: the editor never gets it, so no
        // focus-out ends the edit when the window goes.
        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        tab->start_edit(0, QStringLiteral("name"));
        QVERIFY(tab->cell_editor());
        root->close();
        QTRY_VERIFY(root.isNull());
    }

    void close_request_stops_monitoring_and_destroys_window()
    {
        QPointer<MainWindow> root = new MainWindow;
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root));
        QPointer<sorvane::PausePoller> detection = root->creator_tab()->capture_group()->pause_detection();
        QTest::mouseClick(root->creator_tab()->findChild<QCheckBox *>(), Qt::LeftButton);
        QVERIFY(detection->is_running());
        root->close();
        QVERIFY(!detection->is_running());
        QVERIFY(root->isHidden());
        QTRY_VERIFY(root.isNull());
    }
};

QTEST_MAIN(TestMainWindow)
#include "test_main_window.moc"
