// The Creator's media preview with the real player library, offscreen and in
// software: seeks, frame steps and marks read back from the frames shown.
// The media is made here by ffmpeg: each frame shows its own number as eight
// vertical stripes (white: a set bit, the lowest on the left).

#include "core/chapters/chapter_time.h"
#include "core/document/chapter_document.h"
#include "gui/creator/chapter_creator_tab.h"
#include "gui/creator/creator_file_commands.h"
#include "gui/preview/mpv_preview.h"
#include "gui/preview/preview_panel.h"
#include "gui/timeline/chapter_timeline.h"

#include "scripted_dialogs.h"
#include "tab_fixture.h"
#include "test_helpers.h"

#include <QAction>
#include <QApplication>
#include <QMouseEvent>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

using namespace sorvane;
using namespace sorvane::testing;

namespace {

constexpr int TIMEOUT_MS = 30000; // a loaded machine, a sanitized build

// The frame number the stripes of image show, or -1 for no frame.
int shown_frame(const QImage &image)
{
    if (image.isNull())
        return -1;
    int number = 0;
    for (int bit = 0; bit < 8; ++bit) {
        const int x = (2 * bit + 1) * image.width() / 16;
        if (qGray(image.pixel(x, image.height() / 2)) > 128)
            number |= 1 << bit;
    }
    return number;
}

// Runs ffmpeg with arguments; empty, or what went wrong.
QString run_ffmpeg(const QStringList &arguments)
{
    QProcess ffmpeg;
    ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
                 QStringList{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")}
                     + arguments);
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0)
        return QString::fromUtf8(ffmpeg.readAllStandardError());
    return {};
}

// A mouse event as the window system sends it, with the buttons held.
void send_mouse(QWidget *widget, QEvent::Type type, QPoint pos, Qt::MouseButton button,
                Qt::MouseButtons held)
{
    QMouseEvent event(type, pos, widget->mapToGlobal(pos), button, held, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

class TestPreview : public QObject, public TabFixture<ChapterCreatorTab> {
    Q_OBJECT

    QTemporaryDir media_dir;
    QString video; // 10 s at 25 frames a second, a keyframe each second
    QString audio; // 3 s of sound, no picture

    PreviewPanel *panel() const { return tab->preview_panel(); }
    MediaPreview *preview() const { return panel()->preview(); }

    // Opens the media in the tab, and waits for its first frame.
    bool open_media(const QString &path)
    {
        tab->file_commands().set_media_file(path);
        return QTest::qWaitFor([&] { return preview()->path() == path && preview()->is_settled(); },
                               TIMEOUT_MS);
    }
    bool settle()
    {
        return QTest::qWaitFor([&] { return preview()->is_settled(); }, TIMEOUT_MS);
    }

private slots:
    void initTestCase()
    {
        // The media is made for this test; without ffmpeg it cannot run, and
        // it never skips (scripts/deps.sh --tests installs ffmpeg).
        QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty(),
                 "ffmpeg makes this test's media: scripts/deps.sh --tests");
        QVERIFY(media_dir.isValid());
        video = media_dir.filePath(QStringLiteral("frames.mp4"));
        const QString made = run_ffmpeg(
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("color=black:s=320x240:r=25:d=10,format=gray,"
                            "geq=lum='255*mod(floor(N/pow(2\\,floor(X/40)))\\,2)'"),
             QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-g"),
             QStringLiteral("25"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), video});
        QVERIFY2(made.isEmpty(), qPrintable(made));
        audio = media_dir.filePath(QStringLiteral("talk.m4a"));
        const QString made_audio = run_ffmpeg(
            {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("sine=frequency=440:duration=3"), QStringLiteral("-c:a"),
             QStringLiteral("aac"), audio});
        QVERIFY2(made_audio.isEmpty(), qPrintable(made_audio));

        // The plugin of this build tree, as the program loads its own.
        QString error;
        PreviewEngineFactory *factory = load_preview_engine_factory({QStringLiteral(PREVIEW_PLUGIN)}, &error);
        QVERIFY2(factory, qPrintable(error));
        set_preview_engine_factory(factory);
    }

    void init()
    {
        QSettings().clear();
        QVERIFY(open_tab(true, QSize(900, 600)));
    }

    void cleanup() { close_tab(); }

    // Selecting a chapter shows its frame (Follow is on at first); the
    // frame is read back from the image rendered.
    void selecting_a_chapter_shows_its_frame_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("frame");
        QTest::newRow("first frame") << "00:00:00.000" << 0;
        QTest::newRow("within the first second") << "00:00:00.480" << 12;
        QTest::newRow("just before a keyframe") << "00:00:03.960" << 99;
        QTest::newRow("keyframe") << "00:00:07.000" << 175;
        QTest::newRow("last frame") << "00:00:09.960" << 249;
    }
    void selecting_a_chapter_shows_its_frame()
    {
        QFETCH(QString, time);
        QFETCH(int, frame);
        tab->set_chapters({{QStringLiteral("00:00:05.000"), QStringLiteral("Middle")},
                           {time, QStringLiteral("Chosen")}});
        QVERIFY(open_media(video));
        QCOMPARE(shown_frame(preview()->frame()), 0);
        const int row = tab->chapters()[0].name == QLatin1String("Chosen") ? 0 : 1;
        select_row(tree(), 1 - row);
        QVERIFY(settle());
        QCOMPARE(shown_frame(preview()->frame()), 125);
        select_row(tree(), row);
        QVERIFY(settle());
        QCOMPARE(shown_frame(preview()->frame()), frame);
        QCOMPARE(preview()->position_ms(), frame * 40);
    }

    // With Follow off, the preview stays where it is.
    void without_follow_the_preview_stays()
    {
        tab->set_chapters({{QStringLiteral("00:00:02.000"), QStringLiteral("Two")}});
        QVERIFY(open_media(video));
        panel()->follow_action()->setChecked(false);
        select_row(tree(), 0);
        QTest::qWait(300);
        QVERIFY(preview()->is_settled());
        QCOMPARE(shown_frame(preview()->frame()), 0);
    }

    // M marks the frame shown after frame steps (even when pressed before
    // the step has settled), named by its row, its name editor open; one
    // undo step removes it.
    void marking_after_steps_data()
    {
        QTest::addColumn<QList<int>>("keys");   // pressed on the list, M last
        QTest::addColumn<bool>("wait");         // each step settles before the next key
        QTest::addColumn<QString>("time");
        QTest::addColumn<int>("row");
        QTest::newRow("a frame forward") << QList<int>{Qt::Key_Period} << true << "00:00:02.040" << 1;
        QTest::newRow("two frames back") << QList<int>{Qt::Key_Comma, Qt::Key_Comma} << true
                                         << "00:00:01.920" << 1;
        QTest::newRow("back over a keyframe") << QList<int>{Qt::Key_Comma} << true
                                              << "00:00:01.960" << 1;
        QTest::newRow("M before the step settled") << QList<int>{Qt::Key_Period} << false
                                                   << "00:00:02.040" << 1;
        QTest::newRow("a second back") << QList<int>{int(Qt::ShiftModifier) | Qt::Key_Left} << true
                                       << "00:00:01.000" << 1;
        QTest::newRow("past the last chapter") << QList<int>{Qt::Key_Right} << true
                                               << "00:00:07.000" << 2;
    }
    void marking_after_steps()
    {
        QFETCH(QList<int>, keys);
        QFETCH(bool, wait);
        QFETCH(QString, time);
        QFETCH(int, row);
        tab->set_chapters({{QStringLiteral("00:00:00.000"), QStringLiteral("Start")},
                           {QStringLiteral("00:00:05.000"), QStringLiteral("Middle")}});
        QVERIFY(open_media(video));
        preview()->seek_ms(2000);
        QVERIFY(settle());
        QCOMPARE(shown_frame(preview()->frame()), 50);
        tree()->setFocus();
        for (const int key : keys) {
            QTest::keyClick(tree(), Qt::Key(key & ~Qt::KeyboardModifierMask),
                            Qt::KeyboardModifiers(key & Qt::KeyboardModifierMask));
            if (wait)
                QVERIFY(settle());
        }
        QTest::keyClick(tree(), Qt::Key_M);
        QTRY_COMPARE_WITH_TIMEOUT(tab->chapters().size(), 3, TIMEOUT_MS);
        QVERIFY(settle());
        QCOMPARE(tab->chapters()[row].time, time);
        QCOMPARE(tab->chapters()[row].name, QStringLiteral("Chapter %1").arg(row + 1));
        // The frame shown is the one marked.
        QCOMPARE(shown_frame(preview()->frame()) * 40, int(*time_to_ms(time)));
        QCOMPARE(tab->edited_row(), std::optional<int>(row));
        QVERIFY(tab->cell_editor() && tab->cell_editor()->hasFocus());
        // Typing goes to the name, not to the preview.
        QTest::keyClicks(tab->cell_editor(), QStringLiteral("Mk"));
        QTest::keyClick(tab->cell_editor(), Qt::Key_Return);
        QCOMPARE(tab->chapters()[row].name, QStringLiteral("Mk"));
        QCOMPARE(tab->chapters().size(), 3);
        tab->undo_stack()->undo(); // the name
        tab->undo_stack()->undo(); // the mark
        QCOMPARE(tab->chapters().size(), 2);
    }

    // Shift+M moves the selected chapter to the frame shown, as one step.
    void moving_a_chapter_to_the_playhead()
    {
        tab->set_chapters({{QStringLiteral("00:00:01.000"), QStringLiteral("One")},
                           {QStringLiteral("00:00:05.000"), QStringLiteral("Five")}});
        QVERIFY(open_media(video));
        panel()->follow_action()->setChecked(false);
        select_row(tree(), 1);
        preview()->seek_ms(600);
        QVERIFY(settle());
        QTest::keyClick(tree(), Qt::Key_Period);
        QTest::keyClick(tree(), Qt::Key_M, Qt::ShiftModifier);
        QTRY_COMPARE_WITH_TIMEOUT(tab->chapters()[0].name, QStringLiteral("Five"), TIMEOUT_MS);
        QCOMPARE(tab->chapters()[0].time, QStringLiteral("00:00:00.640"));
        QCOMPARE(selected_rows(tree()), QList<int>{0});
        tab->undo_stack()->undo();
        QCOMPARE(tab->chapters()[1].time, QStringLiteral("00:00:05.000"));
    }

    // The timeline under the preview: its length and frame rate are the
    // media's, its playhead the preview's; a mark dragged by some frames
    // moves its chapter by those frames (one undo step), and the preview,
    // following the selection, shows the frame it was dragged to.
    void dragging_a_mark_data()
    {
        QTest::addColumn<int>("frames");
        QTest::newRow("five frames later") << 5;
        QTest::newRow("three frames earlier") << -3;
    }
    void dragging_a_mark()
    {
        QFETCH(int, frames);
        tab->set_chapters({{QStringLiteral("00:00:00.000"), QStringLiteral("Start")},
                           {QStringLiteral("00:00:02.000"), QStringLiteral("Two")},
                           {QStringLiteral("00:00:06.000"), QStringLiteral("Six")}});
        ChapterTimeline *timeline = panel()->timeline();
        QVERIFY(open_media(video));
        QVERIFY(timeline && timeline->isVisible());
        QCOMPARE(timeline->length_ms(), 10000);
        QCOMPARE(timeline->frame_rate(), 25.0);
        preview()->seek_ms(4000);
        QVERIFY(settle());
        QCOMPARE(timeline->playhead_ms(), 4000);

        // 10 ms a pixel: a frame is 4 pixels.
        timeline->zoom_to(10.0, timeline->x_of(2000));
        const int x = int(std::lround(timeline->x_of(2000)));
        const int y = timeline->mark_rect(1).center().y();
        QCOMPARE(timeline->mark_at(QPoint(x, y)), 1);
        const int to = x + frames * 4;
        send_mouse(timeline, QEvent::MouseButtonPress, QPoint(x, y), Qt::LeftButton, Qt::LeftButton);
        const int sign = to > x ? 1 : -1;
        for (int at = x; at != x + sign * 3 * QApplication::startDragDistance(); at += sign)
            send_mouse(timeline, QEvent::MouseMove, QPoint(at, y), Qt::NoButton, Qt::LeftButton);
        send_mouse(timeline, QEvent::MouseMove, QPoint(to, y), Qt::NoButton, Qt::LeftButton);
        send_mouse(timeline, QEvent::MouseButtonRelease, QPoint(to, y), Qt::LeftButton, Qt::NoButton);

        const int frame = 50 + frames;
        QCOMPARE(tab->chapters()[1].time, ms_to_time(frame * 40));
        QCOMPARE(tab->chapters()[1].name, QStringLiteral("Two"));
        // The dragged chapter selected, the preview shows its frame.
        QVERIFY(tree()->selectionModel()->isRowSelected(1, {}));
        QTRY_VERIFY_WITH_TIMEOUT(preview()->is_settled() && shown_frame(preview()->frame()) == frame,
                                 TIMEOUT_MS);
        tab->undo_stack()->undo();
        QCOMPARE(tab->chapters()[1].time, QStringLiteral("00:00:02.000"));
        QCOMPARE(tab->undo_stack()->index(), 0);
    }

    // Audio without a picture opens with its title on a plain panel, its
    // length known; its length from the player ends a list whose media the
    // MP4 reader cannot measure.
    void audio_without_picture()
    {
        QSignalSpy opened(preview(), &MediaPreview::media_opened);
        QVERIFY(open_media(audio));
        QTRY_COMPARE_WITH_TIMEOUT(opened.size(), 1, TIMEOUT_MS);
        const auto info = opened[0][0].value<MediaInfo>();
        QVERIFY(!info.has_video);
        QVERIFY2(qAbs(info.length_ms - 3000) < 100, qPrintable(QString::number(info.length_ms)));
        QVERIFY(preview()->frame().isNull());
        preview()->seek_ms(1500);
        QVERIFY(settle());
        QCOMPARE(preview()->position_ms(), 1500);
    }

    // A file the player cannot read: its words in the panel and on the
    // status line, no message box.
    void unreadable_media()
    {
        ScriptedDialogs dialogs;
        const QString broken = media_dir.filePath(QStringLiteral("broken.mkv"));
        QVERIFY(write_bytes(broken, QByteArray("not a media file at all\n").repeated(64)));
        QSignalSpy failed(preview(), &MediaPreview::failed);
        tab->file_commands().set_media_file(broken);
        QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, TIMEOUT_MS);
        const QString message = failed[0][0].toString();
        QVERIFY(!message.isEmpty());
        QTRY_COMPARE(status(), QStringLiteral("Preview: ") + message);
        auto *label = tab->findChild<QLabel *>(QStringLiteral("preview_message"));
        QVERIFY(label && label->isVisible() && label->text() == message);
        QCOMPARE(dialogs.calls().size(), 0);
    }

    // The panel's visibility and the splitter's sizes are kept for the next
    // window; hidden, it opens no media.
    void layout_is_kept()
    {
        // Without media there is nothing to show.
        QVERIFY(!panel()->isVisible());
        QVERIFY(open_media(video));
        QVERIFY(panel()->isVisible());
        auto *splitter = tab->findChild<QSplitter *>(QStringLiteral("preview_splitter"));
        QVERIFY(splitter);
        splitter->setSizes({600, 250});
        emit splitter->splitterMoved(600, 1);
        const QList<int> sizes = splitter->sizes();
        panel()->toggle_action()->trigger();
        QVERIFY(!panel()->isVisible());
        close_tab();

        QVERIFY(open_tab(true, QSize(900, 600)));
        QVERIFY(!panel()->isVisible());
        QVERIFY(!panel()->toggle_action()->isChecked());
        tab->file_commands().set_media_file(video);
        QTest::qWait(200);
        QVERIFY(preview()->path().isEmpty());
        // Shown again (its shortcut), it opens the media, at the sizes kept.
        tree()->setFocus();
        QTest::keyClick(tree(), Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(panel()->isVisible());
        QTRY_COMPARE_WITH_TIMEOUT(preview()->path(), video, TIMEOUT_MS);
        splitter = tab->findChild<QSplitter *>(QStringLiteral("preview_splitter"));
        QCOMPARE(splitter->sizes(), sizes);
    }
};

QTEST_MAIN(TestPreview)
#include "test_preview.moc"
