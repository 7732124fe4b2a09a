#include "core/files/files.h"
#include "core/mp4/mp4_chapter_reader.h"
#include "core/mp4/mp4_jobs.h"
#include "core/mp4/mp4box_runner.h"
#include "gui/remover/chapter_remover_tab.h"
#include "scripted_dialogs.h"
#include "tab_fixture.h"
#include "command_page_check.h"
#include "standin.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>


#include <memory>

using namespace sorvane;
using sorvane::testing::Mp4BoxStandIn;
using sorvane::testing::ScriptedDialogs;

namespace {

// Whether the file at path has chapters of either kind (an unreadable file
// counts as having them).
bool file_has_chapters(const QString &path)
{
    // The failed read is tested first, so value() is only reached on a good result. Because a
    // broken file yields true, a check that an output has no chapters also proves that the output
    // can be parsed.
    const Result<Mp4ChapterFile> file = read_mp4_chapters(path);
    return !file || holds_chapters(file.value());
}

} // namespace

// QObject has to be the first base for moc. The fixture supplies the tab, its status text and the
// calls that make and close it. Qt Test runs all tests on one object, so the members below outlive
// a test and are set anew in init().
class TestRemoverTab : public QObject, testing::TabFixture<ChapterRemoverTab> {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> media;
    // Path of the default movie in the media folder. output_names() works on a source of its own
    // and leaves this file as init() wrote it.
    QString input;
    // What the file at input must still hold when the test ends. It changes only together with the
    // file, in use_input().
    QByteArray input_bytes;

    // The default name for movie.mp4, with the suffix put before the extension. It can be used
    // only once init() has made the media folder.
    QString output() const { return media->filePath(QStringLiteral("movie_no_chapters.mp4")); }
    // The expected command line up to and including "-out". The path after it has a part that
    // differs from run to run, so written_by() checks and cuts it. With {"3"} the result is
    // -no-check -udta 0:type=chpl -rem 3, the input path, -out.
    QStringList removal_arguments(const QStringList &removed_tracks = {}) const
    {
        QStringList args{QStringLiteral("-no-check"), QStringLiteral("-udta"),
                         QStringLiteral("0:type=chpl")};
        // A "-rem" pair is added for an ID, ahead of the input path. The lists are compared
        // element by element, so this order is part of what is tested.
        for (const QString &id : removed_tracks)
            args << QStringLiteral("-rem") << id;
        return args << input << QStringLiteral("-out");
    }
    // A write run without the file it writes, which is checked to be the
    // output's name in a hidden folder next to the output.
    QStringList written_by(const QStringList &run) const
    {
        // value() gives an empty string where the run has no arguments, so a run that never
        // happened ends in the marker list below and not in an index out of range.
        const QFileInfo written(run.value(run.size() - 1));
        const QFileInfo folder(written.absolutePath());
        // A path that passes looks like
        // <media>/.movie_no_chapters.mp4.<anything>/movie_no_chapters.mp4. Otherwise a one-element
        // list naming the real path is returned, so the caller's QCOMPARE fails and prints where
        // the file went.
        if (folder.absolutePath() != QFileInfo(output()).absolutePath()
            || !folder.fileName().startsWith(QStringLiteral(".movie_no_chapters.mp4."))
            || written.fileName() != QStringLiteral("movie_no_chapters.mp4"))
            return {QStringLiteral("<written elsewhere: %1>").arg(written.filePath())};
        return run.mid(0, run.size() - 1);
    }
    // Replaces the input and the bytes that cleanup() expects in one step. Call it before the
    // removal starts. A failing QVERIFY here marks the test as failed but returns only from this
    // helper, so the caller runs on.
    void use_input(const QByteArray &bytes)
    {
        input_bytes = bytes;
        QVERIFY(testing::write_bytes(input, input_bytes));
    }

private slots:
    void init()
    {
        // Assigning a new folder deletes the one of the test before with its files, so leftovers
        // cannot reach the directory listings that some tests compare.
        media = std::make_unique<QTemporaryDir>();
        QVERIFY(media->isValid());
        make_tab();
        input = media->filePath(QStringLiteral("movie.mp4"));
        // Two entries in the chapter list, no chapter track, and two tags that
        // removes_a_chapter_list() looks for in the output.
        use_input(testing::make_test_mp4({{0, "Intro"}, {5250, "Part one"}}, {},
                                         {{"title", "My Holiday"}, {"comment", "keep me"}}));
    }

    void cleanup()
    {
        // Whatever happened: the input is unchanged.
        QCOMPARE(testing::read_bytes(input), input_bytes);
        close_tab();
    }

    void page_layout()
    {
        testing::check_command_page(
            tab,
            {QStringLiteral("Remove Chapters from MP4"),
             QStringLiteral("Select an MP4 file to remove all chapter information.\n\n"
                            "A new file with '_no_chapters' suffix will be created.\n"
                            "The original file will remain unchanged."),
             QStringLiteral("Select MP4 File and Remove Chapters"), QStringLiteral("Select MP4 file")});
        QCOMPARE(status(), QStringLiteral("Ready"));
    }

    // The plain case: the input has a chapter list and no chapter track, so the expected command
    // has no "-rem".
    void removes_a_chapter_list()
    {
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        // Runs the event loop until the coroutine has finished, so the checks below see the final
        // state. A dialog that comes up meanwhile can only be answered from what was queued
        // before.
        QCoro::waitFor(tab->remove_chapters());
        // The one call is the dialog that picks the input. Success is told in the status line and
        // not in a box.
        QVERIFY2(dialogs.calls().size() == 1, qPrintable(dialogs.summary()));
        QCOMPARE(status(),
                 QStringLiteral("Success - chapters removed, created: movie_no_chapters.mp4"));
        // The input is read and the output checked in process: one run, the write.
        const auto runs = standin.invocations();
        // The runs were fetched before the info query further down, which asks MP4Box itself and
        // is no part of the removal.
        QCOMPARE(runs.size(), 1);
        QCOMPARE(written_by(runs[0]), removal_arguments());
        QVERIFY(QFileInfo::exists(output()));
        QVERIFY(!file_has_chapters(output()));
        // The movie's tags stay.
        const auto report = testing::wait_for(run_mp4box_info(QStringLiteral("mp4box"), output()));
        QVERIFY(report);
        QVERIFY2(report->contains(QStringLiteral("Meta-Data Tags:\n\ttitle: My Holiday\n"
                                                 "\tcomment: keep me\n")),
                 qPrintable(report.value()));
    }

    void removes_a_chapter_track()
    {
        // Dropping the chapter list leaves a chapter track, so the track is
        // removed by its ID.
        use_input(testing::make_test_mp4({{0, "List"}}, {{0, "Track"}, {90000000, "Late"}}));
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        QCoro::waitFor(tab->remove_chapters());
        QVERIFY2(dialogs.calls().size() == 1, qPrintable(dialogs.summary()));
        // In the movie made here the chapter track has ID 3. value(0) gives an empty list if
        // nothing ran, which written_by() turns into a readable mismatch.
        QCOMPARE(written_by(standin.invocations().value(0)), removal_arguments({QStringLiteral("3")}));
        QCOMPARE(status(),
                 QStringLiteral("Success - chapters removed, created: movie_no_chapters.mp4"));
        // The helper looks for both kinds, so this fails if either the list or the track survived.
        QVERIFY(!file_has_chapters(output()));
    }

    void output_that_still_has_chapters_is_a_failure()
    {
        // This MP4Box keeps the chapter track it was told to remove.
        use_input(testing::make_test_mp4({{0, "List"}}, {{0, "Track"}}));
        Mp4BoxStandIn standin;
        standin.script_tamper(QStringLiteral("second track"));
        ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        QCoro::waitFor(tab->remove_chapters());
        // QCOMPARE leaves the test on a mismatch, so the count has to be checked before the first
        // run is taken by index.
        QCOMPARE(standin.invocations().size(), 1);
        // The command itself is the right one, which shows that the failure comes from the
        // output's content and not from the arguments.
        QCOMPARE(written_by(standin.invocations()[0]), removal_arguments({QStringLiteral("3")}));
        QCOMPARE(dialogs.calls().size(), 2);
        QCOMPARE(dialogs.calls()[1].kind, QStringLiteral("error"));
        QCOMPARE(dialogs.calls()[1].title, QStringLiteral("Error"));
        QCOMPARE(dialogs.calls()[1].text,
                 QStringLiteral("Chapters are still present in the output file:\n"
                                "movie_no_chapters.mp4"));
        QCOMPARE(status(), QStringLiteral("Failed to remove chapters"));
        // The file that failed the check must not turn up under the output's name, where it would
        // pass for a finished copy.
        QVERIFY(!QFileInfo::exists(output()));
    }

    // Qt Test calls no_chapters() once for a row, with init() and cleanup() around it. The plain
    // literals in the rows become QString, which has to agree with the column types and with the
    // QFETCH types.
    void no_chapters_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("runs"); // of MP4Box: its words for a file Sorvane cannot read
        QTest::newRow("MP4 without chapters")
            << testing::make_test_mp4() << "info"
            << "This file does not contain any chapter information.\n\nFile: movie.mp4"
            << "No chapters found" << 0;
        // A file that is no MP4 file is not a file without chapters.
        QTest::newRow("not an MP4")
            << QByteArray("just some text\n") << "error"
            << "movie.mp4 is not a media file.\n\nSorvane works on MP4 files only (.mp4, .m4a, .m4b, .m4v, .mov)."
            << "Not an MP4 file" << 1;
    }

    void no_chapters()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, status);
        QFETCH(int, runs);
        // Has to come before the removal. It also makes cleanup() compare with this row's content
        // and not with the default movie.
        use_input(content);
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        QCoro::waitFor(tab->remove_chapters());
        // The dialog that picks the file, then the box that gives the reason. Neither row gets as
        // far as a question about the output.
        QCOMPARE(dialogs.calls().size(), 2);
        QCOMPARE(dialogs.calls()[1].kind, kind);
        QCOMPARE(dialogs.calls()[1].text, text);
        // The fetched column named status hides the fixture's method of that name, hence this->.
        QCOMPARE(this->status(), status);
        QCOMPARE(standin.invocations().size(), runs);
        // The input is the only entry listed, so no output was made for a file that had nothing to
        // remove or could not be read.
        QCOMPARE(QDir(media->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{QStringLiteral("movie.mp4")});
    }

    void existing_output_answered_no()
    {
        // These bytes are no MP4 content, so the comparison at the end would notice a write to the
        // file.
        QVERIFY(testing::write_bytes(output(), "keep me"));
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        // Answers are used up in order: the file for the first dialog, then No for the overwrite
        // question.
        dialogs.answer_yes_no(false);
        QCoro::waitFor(tab->remove_chapters());
        QCOMPARE(dialogs.calls().size(), 2);
        QCOMPARE(dialogs.calls()[1].kind, QStringLiteral("yes_no"));
        QCOMPARE(dialogs.calls()[1].title, QStringLiteral("File Exists"));
        QCOMPARE(dialogs.calls()[1].text,
                 QStringLiteral("Output file already exists:\n%1\n\nOverwrite?").arg(output()));
        // The question comes before MP4Box is started, so a No costs no run.
        QCOMPARE(standin.invocations().size(), 0);
        QCOMPARE(testing::read_bytes(output()), QByteArray("keep me"));
        // The text set when the check began stays, as the refusal ends the run without a message
        // of its own.
        QCOMPARE(status(), QStringLiteral("Checking for chapters..."));
    }

    void existing_output_answered_yes()
    {
        QVERIFY(testing::write_bytes(output(), "old copy"));
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        dialogs.answer_yes_no(true);
        QCoro::waitFor(tab->remove_chapters());
        QCOMPARE(dialogs.calls().size(), 2);
        QCOMPARE(written_by(standin.invocations().value(0)), removal_arguments());
        QCOMPARE(status(),
                 QStringLiteral("Success - chapters removed, created: movie_no_chapters.mp4"));
        // An MP4 file opens with a four-byte big-endian box size, so a first box shorter than 256
        // bytes starts with three zero bytes, while "old copy" starts with a letter. The length 3
        // is given because the literal would otherwise end at its first zero.
        QVERIFY(testing::read_bytes(output()).startsWith(QByteArray("\0\0\0", 3)));
        QVERIFY(!file_has_chapters(output()));
    }

    void output_linked_to_the_input_leaves_the_input_alone_data()
    {
        QTest::addColumn<bool>("hard_link");
        QTest::newRow("symbolic link") << false;
        QTest::newRow("hard link") << true;
    }

    // The output path here is another name for the input's data, so a program writing straight to
    // that path would destroy the input. The test wants the link replaced by a separate file.
    void output_linked_to_the_input_leaves_the_input_alone()
    {
        SORVANE_REQUIRE_LINKS();
        QFETCH(bool, hard_link);
        QVERIFY(testing::make_link(input, output(), hard_link));
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        // A link at the output path counts as an existing file, so the overwrite question comes up
        // and needs its answer.
        dialogs.answer_yes_no(true);
        QCoro::waitFor(tab->remove_chapters());
        QCOMPARE(status(),
                 QStringLiteral("Success - chapters removed, created: movie_no_chapters.mp4"));
        // This speaks for the symbolic link, since a hard link never reports as one. For the hard
        // link the next two checks decide: one file under two names could not both lack chapters
        // and have them.
        QVERIFY(!QFileInfo(output()).isSymLink());
        QVERIFY(!file_has_chapters(output()));
        QVERIFY(file_has_chapters(input)); // checked again in cleanup: not a byte changed
    }

    // Rows pair what MP4Box does with what the user reads: "shown" is the text of the box,
    // "details" the fuller output kept with it.
    void mp4box_failures_data()
    {
        QTest::addColumn<int>("exit_status"); // non-zero: a partial output is left
        QTest::addColumn<QByteArray>("standard_error");
        QTest::addColumn<bool>("output_existed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("details");
        // The colour codes (\x1b[31m, \x1b[0m) are gone from both texts. Standard error is spelled
        // out as QByteArray because a bare literal in a row becomes a QString and would not match
        // its column.
        QTest::newRow("with standard error, partial output")
            << 2 << QByteArray("Importing ISO File\n\x1b[31mError: I/O Error\n\x1b[0m") << false
            << QStringLiteral("MP4Box failed:\nImporting ISO File\nError: I/O Error\n")
            << QStringLiteral("Importing ISO File\nError: I/O Error\n");
        // With nothing on standard error the box ends right after its heading, and the details
        // stay empty.
        QTest::newRow("empty standard error, replaced output")
            << 2 << QByteArray() << true << QStringLiteral("MP4Box failed:\n") << QString();
        // Progress pieces stay out of the box, and in its details.
        QTest::newRow("progress pieces")
            << 2 << QByteArray("\x1b[37m0.500 secs Interleaving\n\x1b[0m"
                          "ISO File Writing: |==        | (20/100)\r"
                          "ISO File Writing: |===       | (30/100)\r          \r"
                          "\x1b[31m\n\tError: I/O Error\n\x1b[0m")
            << false << QStringLiteral("MP4Box failed:\n0.500 secs Interleaving\n\tError: I/O Error\n")
            << QStringLiteral("0.500 secs Interleaving\nISO File Writing: |==        | (20/100)\n"
                              "ISO File Writing: |===       | (30/100)\n          \n\n"
                              "\tError: I/O Error\n");
        // Ended well but wrote nothing (its folder vanished, say): no success
        // for a file that is not there.
        QTest::newRow("exit 0 without an output")
            << 0 << QByteArray("ISO File Writing: |====================| (100/100)\r")
            << false
            << QStringLiteral("MP4Box failed:\nNo output file was written: movie_no_chapters.mp4")
            << QStringLiteral("ISO File Writing: |====================| (100/100)\n");
    }

    void mp4box_failures()
    {
        QFETCH(int, exit_status);
        QFETCH(QByteArray, standard_error);
        QFETCH(bool, output_existed);
        QFETCH(QString, shown);
        QFETCH(QString, details);
        // Puts the older copy in place before the run, which is what brings up the overwrite
        // question answered below.
        if (output_existed)
            QVERIFY(testing::write_bytes(output(), "old copy"));
        Mp4BoxStandIn standin;
        standin.script_failure(exit_status, standard_error, exit_status != 0,
                               QStringLiteral("add"));
        ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        if (output_existed)
            dialogs.answer_yes_no(true);
        QCoro::waitFor(tab->remove_chapters());
        QCOMPARE(standin.invocations().size(), 1);
        // Picking the file and the error box make two calls, and the overwrite question makes a
        // third. The count is checked before last(), which needs a list that is not empty.
        QVERIFY2(dialogs.calls().size() == (output_existed ? 3 : 2), qPrintable(dialogs.summary()));
        QCOMPARE(dialogs.calls().last().kind, QStringLiteral("error"));
        QCOMPARE(dialogs.calls().last().title, QStringLiteral("Error"));
        // In "progress pieces" the pieces ended by a carriage return are dropped here together
        // with the empty line after them, so "0.500 secs Interleaving" is followed directly by the
        // error line.
        QCOMPARE(dialogs.calls().last().text, shown);
        // Nothing but the colour codes is dropped here, and a carriage return becomes a line feed:
        // "(30/100)\r" followed by ten spaces and "\r" reads as two lines, the second one blank.
        QCOMPARE(dialogs.calls().last().details, details);
        QCOMPARE(status(), QStringLiteral("Failed to remove chapters"));
        // The older copy the user agreed to replace keeps every byte; no
        // file of the run is left.
        if (output_existed)
            QCOMPARE(testing::read_bytes(output()), QByteArray("old copy"));
        else
            QVERIFY(!QFileInfo::exists(output()));
        // Hidden entries are listed too, so a leftover hidden folder of the run would raise the
        // count. Expected are the input alone, or the input and the old copy.
        QCOMPARE(QDir(media->path()).entryList(QDir::Hidden | QDir::AllEntries | QDir::NoDotAndDotDot).size(),
                 output_existed ? 2 : 1);
    }

    void output_that_cannot_be_deleted_is_left_quietly()
    {
        // A folder at the output path: MP4Box fails, and the folder stays.
        QVERIFY(QDir(media->path()).mkdir(QStringLiteral("movie_no_chapters.mp4")));
        Mp4BoxStandIn standin;
        // Exit status 1 with a message and no partial output, so the folder is the only thing at
        // the output path.
        standin.script_failure(1, "cannot write\n", false, QStringLiteral("add"));
        ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        // A folder under the output's name is asked about like a file.
        dialogs.answer_yes_no(true);
        QCoro::waitFor(tab->remove_chapters());
        // Picking the file, the overwrite question and MP4Box's own error. A further box about the
        // folder that stayed would make it four.
        QCOMPARE(dialogs.calls().size(), 3);
        QCOMPARE(dialogs.calls()[2].text, QStringLiteral("MP4Box failed:\ncannot write\n"));
        QCOMPARE(status(), QStringLiteral("Failed to remove chapters"));
        QVERIFY(QFileInfo(output()).isDir());
    }

    void missing_mp4box_before_any_question()
    {
        // With this file in place an overwrite question would be due, so its absence below shows
        // that the program is looked for first.
        QVERIFY(testing::write_bytes(output(), "keep me"));
        const QString missing = media->filePath(QStringLiteral("no such folder/mp4box"));
        tab->set_mp4box_path(missing);
        // Runs the same missing program directly to get the message that the tab must show word
        // for word. The start of that message is pinned down separately below.
        const auto expected = testing::wait_for(run_mp4box_command(missing, {}));
        // The call has to fail, as failure() is read from it further down.
        QVERIFY(!expected);
        ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        QCoro::waitFor(tab->remove_chapters());
        // Only the file dialog and the error box: the user is not asked about overwriting when
        // MP4Box could not run anyway.
        QCOMPARE(dialogs.calls().size(), 2);
        QCOMPARE(dialogs.calls()[1].kind, QStringLiteral("error"));
        QCOMPARE(dialogs.calls()[1].title, QStringLiteral("Error"));
        QVERIFY2(expected.failure().message.startsWith(QStringLiteral("MP4Box was not found.\n")),
                 qPrintable(expected.failure().message));
        QCOMPARE(dialogs.calls()[1].text, expected.failure().message);
        QCOMPARE(status(), QStringLiteral("Error"));
        QCOMPARE(testing::read_bytes(output()), QByteArray("keep me"));
    }

    void mp4box_not_runnable()
    {
        const QString program = media->filePath(QStringLiteral("mp4box"));
        QVERIFY(testing::write_bytes(program, "#!/bin/sh\n"));
        // The script exists but has no execute permission, so it is found and yet cannot be
        // started. That gives a different message from a missing program.
        QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner));
        tab->set_mp4box_path(program);
        ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        QCoro::waitFor(tab->remove_chapters());
        QCOMPARE(dialogs.calls().size(), 2);
        QVERIFY2(dialogs.calls()[1].text.startsWith(QStringLiteral("Permission denied:\n")),
                 qPrintable(dialogs.calls()[1].text));
        QVERIFY(dialogs.calls()[1].text.contains(program));
        QCOMPARE(status(), QStringLiteral("Error"));
    }

    // "Remove Chapters, Save As…": the save dialog starts at the default
    // name; the copy goes where the user chose, and a cancelled dialog runs
    // nothing.
    void output_saved_as_data()
    {
        // A QString() answer stands for a cancelled dialog, so the empty value is turned into one
        // in the test.
        QTest::addColumn<QString>("chosen"); // in the media folder; empty: cancelled
        QTest::newRow("another name and folder") << "elsewhere/Clean.m4v";
        QTest::newRow("cancelled") << "";
    }

    void output_saved_as()
    {
        QFETCH(QString, chosen);
        // Made in both rows, so the listing at the end has a folder to read even when the dialog
        // was cancelled.
        QVERIFY(QDir(media->path()).mkpath(QStringLiteral("elsewhere")));
        const QString path = chosen.isEmpty() ? QString() : media->filePath(chosen);
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        dialogs.answer_file(path);
        auto *button = tab->findChild<QPushButton *>(QStringLiteral("remove_as"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Remove Chapters, Save As…"));
        // A click hands back nothing to wait for, unlike remove_chapters(), so the checks from
        // here on poll with QTRY_ macros while the event loop runs.
        button->click();
        QTRY_VERIFY(dialogs.calls().size() >= 2);
        QCOMPARE(dialogs.calls()[1].kind, QStringLiteral("save"));
        QCOMPARE(dialogs.calls()[1].initial_dir, media->path());
        QCOMPARE(dialogs.calls()[1].initial_name, QStringLiteral("movie_no_chapters.mp4"));
        // After a cancel there is no final state to wait for. The short wait gives a run or box
        // started by mistake time to show up before its absence is checked.
        if (chosen.isEmpty()) {
            QTest::qWait(50);
            QCOMPARE(dialogs.calls().size(), 2);
            QVERIFY(standin.invocations().isEmpty());
        } else {
            // The message names the file the user chose and not the default one. Waiting for it
            // also ensures that the copy is complete before it is read.
            QTRY_COMPARE(status(),
                         QStringLiteral("Success - chapters removed, created: Clean.m4v"));
            QVERIFY(!file_has_chapters(path));
        }
        // In both rows the default name was only a proposal, so nothing may exist there.
        QVERIFY(!QFileInfo::exists(output()));
        QCOMPARE(QDir(media->filePath(QStringLiteral("elsewhere")))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 chosen.isEmpty() ? QStringList() : QStringList{QStringLiteral("Clean.m4v")});
    }

    void output_names_data()
    {
        QTest::addColumn<QString>("input_name");
        QTest::addColumn<QString>("output_name");
        // The suffix goes before the extension, whose case is kept: "Movie.MP4" gives
        // "Movie_no_chapters.MP4". Without an extension it goes at the end.
        QTest::newRow("capital extension") << "Movie.MP4" << "Movie_no_chapters.MP4";
        QTest::newRow("no extension") << "clip" << "clip_no_chapters";
        QTest::newRow("spaces") << "my holiday clip.mp4" << "my holiday clip_no_chapters.mp4";
    }

    void output_names()
    {
        QFETCH(QString, input_name);
        QFETCH(QString, output_name);
        const QString folder = media->filePath(QStringLiteral("some folder"));
        QVERIFY(QDir().mkpath(folder));
        const QString source = QDir(folder).filePath(input_name);
        const QString target = QDir(folder).filePath(output_name);
        // The source has its own name and folder, so cleanup() does not look at it. It is compared
        // with the same bytes at the end of this test.
        QVERIFY(testing::write_bytes(source, input_bytes));
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        dialogs.answer_file(source);
        QCoro::waitFor(tab->remove_chapters());
        // Written under the output's name in a hidden folder next to it.
        QCOMPARE(standin.invocations().size(), 1);
        // Arguments 0 to 4 are fixed and 5 is the file written. written_by() cannot be used here,
        // as it expects the name made from movie.mp4.
        const QStringList write = standin.invocations().value(0);
        QCOMPARE(write.mid(0, 5), (QStringList{QStringLiteral("-no-check"), QStringLiteral("-udta"),
                                               QStringLiteral("0:type=chpl"), source,
                                               QStringLiteral("-out")}));
        const QFileInfo written(write.value(5));
        QCOMPARE(written.fileName(), output_name);
        const QFileInfo hidden(written.absolutePath());
        QCOMPARE(hidden.absolutePath(), QFileInfo(target).absolutePath());
        // For "clip" the hidden folder's name starts with ".clip_no_chapters.", and what follows
        // is left open.
        QVERIFY2(hidden.fileName().startsWith(QLatin1Char('.') + output_name + QLatin1Char('.')),
                 qPrintable(hidden.fileName()));
        // The folder existed only for the run. It is gone once the finished file stands at the
        // target.
        QVERIFY(!hidden.exists());
        QCOMPARE(status(),
                 QStringLiteral("Success - chapters removed, created: ") + output_name);
        QVERIFY(QFileInfo::exists(target));
        QCOMPARE(testing::read_bytes(source), input_bytes);
    }
};

// Supplies main() with the application object that widgets need, and runs the private slots as
// tests, apart from init(), cleanup() and the _data functions.
QTEST_MAIN(TestRemoverTab)
#include "test_remover_tab.moc"
