// Runs against a real MP4Box when one is on the search path; skips otherwise.

#include "creator/chapter_creator_tab.h"
#include "common/chapter_text_file.h"
#include "creator/mp4box_chapter_file.h"
#include "extractor/chapter_extractor_tab.h"
#include "mp4box/mp4box_runner.h"
#include "remover/chapter_remover_tab.h"
#include "scripted_dialogs.h"
#include "standin.h"

#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace sorvane;

// A skip or failure in initTestCase ends the run before the other slots start, because they build
// on the MP4 it makes. Each test writes its own files into dir under names no other test uses, so
// their results do not collide.
class TestRealMp4Box : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Set once in initTestCase and read by the tests after it. The space in the file name makes
    // them cover paths that hold spaces.
    QString base_mp4;

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("mp4box")).isEmpty())
            QSKIP("No MP4Box on the PATH: the tests against a real MP4Box are skipped");
        const auto version = run_mp4box_command(QStringLiteral("mp4box"), {QStringLiteral("-version")});
        // The result can be empty, so it is checked before it is read. Both streams are joined
        // because the version text may come on either one.
        if (!version
            || !(version->standard_output + version->standard_error).contains(QStringLiteral("GPAC")))
            QSKIP("The mp4box on the PATH is not GPAC's MP4Box: the tests against it are skipped");

        // A small MP4 made here: one subtitle track imported from a text file.
        QVERIFY(dir.isValid());
        const QString subtitles = dir.filePath(QStringLiteral("subs.srt"));
        // Two cues of two seconds each make four seconds of subtitles, so the chapter starts at
        // 1.5, 2 and 2.25 seconds used below fall inside them; only the 100-hour chapter lies past
        // the end.
        QVERIFY(testing::write_bytes(subtitles, "1\n00:00:00,000 --> 00:00:02,000\nHello\n\n"
                                                "2\n00:00:02,000 --> 00:00:04,000\nWorld\n\n"));
        base_mp4 = dir.filePath(QStringLiteral("base clip.mp4"));
        const auto made = run_mp4box_command(
            QStringLiteral("mp4box"),
            {QStringLiteral("-add"), subtitles, QStringLiteral("-new"), base_mp4});
        QVERIFY(made);
        // A command that ran can still have failed, so its exit status is checked apart from the
        // result itself.
        QCOMPARE(made->exit_status, 0);
    }

    void added_chapters_read_back()
    {
        QTabWidget window;
        ChapterCreatorTab tab(&window);
        // The second title holds spaces, an equals sign, quotes and a non-ASCII letter, which
        // could be mistaken for syntax or garbled on the way into the MP4.
        tab.set_chapters({{QStringLiteral("00:00:00.000"), QStringLiteral("Intro")},
                          {QStringLiteral("00:00:01.500"), QStringLiteral("Part one = \"ü\"")}});
        testing::ScriptedDialogs dialogs;
        // The answer must be queued before the call, which opens the file dialog and returns only
        // when the work is done.
        dialogs.answer_file(base_mp4);
        tab.add_chapters_to_mp4();
        QCOMPARE(testing::status_text(&tab),
                 QStringLiteral("Success - 2 chapters added to base clip_with_chapters.mp4"));
        const auto report = run_mp4box_info(QStringLiteral("mp4box"),
                                            dir.filePath(QStringLiteral("base clip_with_chapters.mp4")));
        QVERIFY(report);
        QVERIFY(has_chapters(report.value()));
        QVERIFY2(report->contains(QStringLiteral("#1 - 00:00:00.000 - \"Intro\"")), qPrintable(report.value()));
        // The report quotes a title without escaping the quotes inside it, so this one ends with
        // two quotes in a row.
        QVERIFY2(report->contains(QStringLiteral("#2 - 00:00:01.500 - \"Part one = \"ü\"\"")),
                 qPrintable(report.value()));
    }

    void extract_then_remove_round_trip()
    {
        // Chapters put in by MP4Box itself, one of them past a day.
        const ChapterList chapters{{QStringLiteral("00:00:00.000"), QStringLiteral("Intro")},
                                   {QStringLiteral("00:00:02.250"), QStringLiteral("Say \"hi\" = ü")},
                                   {QStringLiteral("100:00:00.000"), QStringLiteral("h100")}};
        const QString chapter_file = dir.filePath(QStringLiteral("chapters.txt"));
        QVERIFY(testing::write_bytes(chapter_file, format_mp4box_chapter_file(chapters, QStringLiteral("\n"))));
        const QString with_chapters = dir.filePath(QStringLiteral("round trip.mp4"));
        const auto made = run_mp4box_command(
            QStringLiteral("mp4box"),
            {QStringLiteral("-no-check"), QStringLiteral("-add"), base_mp4, QStringLiteral("-chap"),
             chapter_file, QStringLiteral("-new"), with_chapters});
        QVERIFY(made);
        QCOMPARE(made->exit_status, 0);

        QTabWidget window;
        testing::ScriptedDialogs dialogs;
        ChapterExtractorTab extractor(&window);
        const QString extracted = dir.filePath(QStringLiteral("extracted.txt"));
        // Answers are used in the order they are queued: first the MP4 to read, then the text file
        // to write.
        dialogs.answer_file(with_chapters);
        dialogs.answer_file(extracted);
        extractor.extract_chapters();
        // The count is checked first because the next line indexes the second call.
        QVERIFY2(dialogs.calls().size() == 2, qPrintable(dialogs.summary()));
        // The name offered is made from the MP4's name, round trip.mp4 giving round
        // trip_chapters.txt. The scripted answer picks another one, so the status must name
        // extracted.txt.
        QCOMPARE(dialogs.calls()[1].initial_name, QStringLiteral("round trip_chapters.txt"));
        QCOMPARE(testing::status_text(&extractor),
                 QStringLiteral("Success - extracted 3 chapters to extracted.txt"));
        const ChapterTextRead loaded = read_chapter_text_file(extracted);
        QVERIFY(loaded.ok());
        // Times and titles must match exactly: 100:00:00.000 has to keep its three-digit hour and
        // not wrap at 24 hours.
        QCOMPARE(loaded.entries, chapters);

        ChapterRemoverTab remover(&window);
        // The extractor's source is used again; the result goes to a new file whose name adds
        // _no_chapters to the source's.
        dialogs.answer_file(with_chapters);
        remover.remove_chapters();
        QCOMPARE(testing::status_text(&remover),
                 QStringLiteral("Success - chapters removed, created: round trip_no_chapters.mp4"));
        const auto report =
            run_mp4box_info(QStringLiteral("mp4box"), dir.filePath(QStringLiteral("round trip_no_chapters.mp4")));
        QVERIFY(report);
        QVERIFY2(!has_chapters(report.value()), qPrintable(report.value()));
    }

    void chapter_track_is_removed()
    {
        // A file whose chapters are held in a chapter track, if this MP4Box
        // writes one with -chapqt.
        const QString chapter_file = dir.filePath(QStringLiteral("track chapters.txt"));
        QVERIFY(testing::write_bytes(
            chapter_file, format_mp4box_chapter_file({{QStringLiteral("00:00:00.000"), QStringLiteral("Intro")},
                                                      {QStringLiteral("00:00:02.000"), QStringLiteral("Two")}},
                                                     QStringLiteral("\n"))));
        const QString with_track = dir.filePath(QStringLiteral("track.mp4"));
        const auto made = run_mp4box_command(
            QStringLiteral("mp4box"), {QStringLiteral("-add"), base_mp4, QStringLiteral("-chapqt"),
                                       chapter_file, QStringLiteral("-new"), with_track});
        QVERIFY(made);
        const auto before = run_mp4box_info(QStringLiteral("mp4box"), with_track);
        // Whether a track is written depends on the installed MP4Box, so a failed command or a
        // report without this label skips the test. Going on would check the removal of a track
        // that was never there.
        if (made->exit_status != 0 || !before || !before->contains(QStringLiteral("Chapter Labels")))
            QSKIP("This MP4Box wrote no chapter track with -chapqt");

        QTabWidget window;
        testing::ScriptedDialogs dialogs;
        ChapterRemoverTab remover(&window);
        dialogs.answer_file(with_track);
        remover.remove_chapters();
        // A single dialog means that only the source was asked for; the output name is derived
        // from it.
        QVERIFY2(dialogs.calls().size() == 1, qPrintable(dialogs.summary()));
        QCOMPARE(testing::status_text(&remover),
                 QStringLiteral("Success - chapters removed, created: track_no_chapters.mp4"));
        const auto after =
            run_mp4box_info(QStringLiteral("mp4box"), dir.filePath(QStringLiteral("track_no_chapters.mp4")));
        QVERIFY(after);
        QVERIFY2(!has_chapters(after.value()), qPrintable(after.value()));
    }
};

// The macro's main creates the QApplication that the tab widgets need. The moc output is included
// after it because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestRealMp4Box)
#include "test_real_mp4box.moc"
