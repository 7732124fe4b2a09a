/*
 * Checks the command that writes the chapter list into a copy of an MP4 file, both as a chapter
 * list and as a chapter track. Before each test init() makes a media folder with an input movie
 * and a tab with two chapters. A test then queues the dialog answers in order, runs the command to
 * its end and compares the dialogs, the status, the recorded MP4Box runs and the files. After each
 * test cleanup() compares the input with input_bytes, so a test that writes another input must set
 * both.
 */
#include "core/document/chapter_document.h"
#include "core/files/files.h"
#include "gui/creator/chapter_creator_tab.h"
#include "gui/creator/creator_mp4_commands.h"
#include "core/chapters/chapter_time.h"
#include "core/mp4/mp4_chapter_rules.h"
#include "core/mp4/chapter_track.h"
#include "core/mp4/mp4_chapter_reader.h"
#include "core/mp4/mp4box_runner.h"
#include "scripted_dialogs.h"
#include "tab_fixture.h"
#include "standin.h"

#include <QCoreApplication>
#include <QDir>
#include <QPushButton>
#include <QFileInfo>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>


#include <memory>

using namespace sorvane;
using sorvane::testing::Mp4BoxStandIn;
using sorvane::testing::ScriptedDialogs;

// QObject has to be the first base for moc. The tab, its status text and the calls that make and
// close it come from TabFixture.
class TestAddToMp4 : public QObject, testing::TabFixture<ChapterCreatorTab> {
    Q_OBJECT

    std::unique_ptr<testing::PrivateTempFolder> temp; // the system's temporary folder
    // Not reset in cleanup(): it stays until the next init() replaces it.
    std::unique_ptr<QTemporaryDir> media; // where the MP4 files lie
    QString input;
    // What the input must still hold at the end of the test. It has to be changed together with
    // the file.
    QByteArray input_bytes;

    // The default output name puts "_with_chapters" between the base name and the extension.
    QString output() const { return media->filePath(QStringLiteral("movie_with_chapters.mp4")); }
    // The write's arguments for the test input (chapter track ID 3, tags
    // without "tool") and chapters whose last starts at last_start_ms, but
    // for the temporary file MP4Box writes, which is checked on its own.
    QStringList add_arguments(qint64 last_start_ms, const QStringList &removed = {QStringLiteral("3")}) const
    {
        // At timescale 1000 the last chapter's duration counts milliseconds and reaches to 1000
        // hours after the start. For a last start of 312250 that is 3600000000 - 312250 =
        // 3599687750, too large for a 32-bit int, hence the qint64.
        QStringList args{QStringLiteral("-no-check"), QStringLiteral("-no-iod"),
                         QStringLiteral("-timescale"), QStringLiteral("1000"), QStringLiteral("-add"),
                         QStringLiteral("chapters.ttxt:chap:lastsampdur=%1")
                             .arg(qint64(1000) * 3600000 - last_start_ms),
                         QStringLiteral("-udta"), QStringLiteral("0:type=chpl:box=chapters.chpl")};
        // One "-rem" pair for each old chapter track. With an empty list the arguments hold none,
        // and those after them move forward.
        for (const QString &id : removed)
            args << QStringLiteral("-rem") << id;
        // Ends with "-out" and without its value, as the callers cut the last argument off a
        // recorded run before they compare.
        return args << QStringLiteral("-itags") << QStringLiteral("tool") << QStringLiteral("-ab")
                    << QStringLiteral("isom") << input << QStringLiteral("-out");
    }
    // The runs of a write: only the write, into a hidden folder next to the
    // output (the input is read and the output checked in process).
    void check_runs(const QList<QStringList> &runs, const QStringList &write_arguments) const
    {
        // Comes first because QCOMPARE leaves the function on a failure, so runs[0] is not read
        // from an empty list.
        QCOMPARE(runs.size(), 1);
        QCOMPARE(runs[0].mid(0, runs[0].size() - 1), write_arguments);
        // Written in a hidden folder of its own next to the output.
        const QString written = runs[0].last();
        // The folder is itself taken as a QFileInfo: its absolutePath() is then the parent folder
        // and its fileName() the hidden folder's own name.
        const QFileInfo folder(QFileInfo(written).absolutePath());
        QCOMPARE(folder.absolutePath(), QFileInfo(output()).absolutePath());
        // Only the beginning of the name is fixed here; what follows it is left open.
        QVERIFY2(folder.fileName().startsWith(QStringLiteral(".movie_with_chapters.mp4.")),
                 qPrintable(written));
        // Inside the hidden folder the file has its final name already.
        QCOMPARE(QFileInfo(written).fileName(), QStringLiteral("movie_with_chapters.mp4"));
    }
    // The chapters of the file at path: its chapter list, and its one
    // chapter track (empty when it has not exactly one).
    static QPair<ChapterList, ChapterList> both_kinds(const QString &path)
    {
        // A file that cannot be read, or has no chapter list, gives two empty lists, which fail a
        // comparison with the chapters a test expects.
        const Result<Mp4ChapterFile> file = read_mp4_chapters(path);
        if (!file || !file->chapter_list)
            return {};
        // No track and several tracks look the same to the caller; a test that cares about the
        // number reads the file itself.
        if (file->chapter_tracks.size() != 1)
            return {*file->chapter_list, {}};
        return {*file->chapter_list, file->chapter_tracks.first().chapters};
    }
    // What the media folder holds besides the input: no temporary file is left.
    QStringList media_files() const
    {
        // Hidden entries and folders are asked for as well, or a hidden folder left behind by a
        // write would go unnoticed.
        QStringList names = QDir(media->path()).entryList(QDir::Files | QDir::Hidden | QDir::System
                                                          | QDir::Dirs | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral("movie.mp4"));
        return names;
    }
    // count chapters a second apart, named "Chapter 1" on.
    static ChapterList numbered(int count)
    {
        // Chapter i + 1 starts at i seconds, so the last of 100 starts at 99000 ms.
        ChapterList chapters;
        for (int i = 0; i < count; ++i)
            chapters.append({ms_to_time(i * 1000), QStringLiteral("Chapter %1").arg(i + 1)});
        return chapters;
    }

private slots:
    void init()
    {
        media = std::make_unique<QTemporaryDir>();
        // Made after the media folder, which is not to lie inside it.
        temp = std::make_unique<testing::PrivateTempFolder>();
        QVERIFY(temp->isValid() && media->isValid());
        make_tab();
        input = media->filePath(QStringLiteral("movie.mp4"));
        // The input has a chapter of each kind, both named "Old ...", so what is left of either
        // can be found by that word. Because of them the command asks whether to go on, and the
        // tests that use this input have to answer.
        input_bytes = testing::make_test_mp4({{0, "Old one"}}, {{0, "Old track"}},
                                             {{"title", "My Holiday"}, {"artist", "Ann"}});
        QVERIFY(testing::write_bytes(input, input_bytes));
        // The last chapter starts at 5 * 60000 + 12250 = 312250 ms, the number the failure test
        // passes to add_arguments().
        tab->set_chapters({{QStringLiteral("00:00:00.000"), QStringLiteral("Intro")},
                         {QStringLiteral("00:05:12.250"), QStringLiteral("Part one")}});
    }

    void cleanup()
    {
        // Whatever happened: the input is unchanged and no chapter file is left.
        QCOMPARE(testing::read_bytes(input), input_bytes);
        // The write's helper files, such as chapters.ttxt, must be gone after success, failure and
        // refusal alike. The entries are joined into the message to name what is left.
        QVERIFY2(temp->entries().isEmpty(), qPrintable(temp->entries().join(',')));
        // The tab is closed while its temporary folder still exists.
        close_tab();
        temp.reset();
    }

    // Both kinds in one write, replacing the input's chapters of either kind;
    // each kind read back on its own holds exactly the list.
    void success_writes_a_copy_with_both_kinds()
    {
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        // The answers are queued in the order of the questions: first the input file, then whether
        // to go on.
        dialogs.answer_file(input);
        dialogs.answer_yes_no(true); // the input has chapters already
        // With 100 chapters, numbers of one, two and three digits occur in the names.
        ChapterList list = numbered(100);
        // MP4Box dumps a character outside the BMP as two references.
        list[9].name = QStringLiteral("a=b = \"c\" <Grüße> & 日本 \U0001F3AC");
        tab->set_chapters(list);
        // The command is a coroutine; waitFor() keeps the event loop running until it ends, so the
        // results can be checked on the next line.
        QCoro::waitFor(tab->mp4_commands().add_chapters_to_mp4());

        QCOMPARE(dialogs.calls().size(), 2);
        QCOMPARE(dialogs.calls()[0].kind, QStringLiteral("open"));
        QCOMPARE(dialogs.calls()[0].title, QStringLiteral("Select input MP4 file"));
        QCOMPARE(dialogs.calls()[0].filters, MP4_FILTERS);
        QCOMPARE(dialogs.calls()[1].title, QStringLiteral("Existing Chapters Found"));
        QCOMPARE(dialogs.calls()[1].text,
                 QStringLiteral("This file contains chapter information.\n\nDo you want to create "
                                "a new file with new chapters?"));
        QCOMPARE(status(),
                 QStringLiteral("Success - 100 chapters added to movie_with_chapters.mp4"));
        // The hundredth chapter starts at 99000 ms. The default for removed tracks fits, as the
        // input's old chapter track has to go.
        check_runs(standin.invocations(), add_arguments(99000));

        const auto [chapter_list, chapter_track] = both_kinds(output());
        QCOMPARE(chapter_list, list);
        QCOMPARE(chapter_track, list);
        // Asked for only after check_runs(), so that this run is not among the ones counted there.
        const auto report = testing::wait_for(run_mp4box_info(QStringLiteral("mp4box"), output()));
        // Both old names begin with "Old ", so one search covers the chapter list and the chapter
        // track.
        QVERIFY2(!report->contains(QStringLiteral("Old ")), qPrintable(report.value()));
        // The movie's tags as they were: no "tool" tag of MP4Box's own.
        QVERIFY2(report->contains(QStringLiteral("Meta-Data Tags:\n\ttitle: My Holiday\n\tartist: Ann\n\n")),
                 qPrintable(report.value()));
        QCOMPARE(media_files(), QStringList{QStringLiteral("movie_with_chapters.mp4")});
    }

    // The input's "tool" tag comes back as it was, whatever it holds.
    void tool_tag_kept()
    {
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        // No chapters of either kind, so the command asks nothing beyond the input. The tag's
        // value holds a colon and an equals sign, to show that such characters come through
        // unchanged.
        input_bytes = testing::make_test_mp4({}, {}, {{"title", "T"}, {"tool", "Lavf: 60 = x"}});
        QVERIFY(testing::write_bytes(input, input_bytes));
        dialogs.answer_file(input);
        QCoro::waitFor(tab->mp4_commands().add_chapters_to_mp4());
        QCOMPARE(status(), QStringLiteral("Success - 2 chapters added to movie_with_chapters.mp4"));
        // Without a "-rem" pair "-itags" is at index 8, after "-no-check", "-no-iod" and three
        // options with a value each. Its value is now the file tags.txt instead of the bare word
        // "tool". value(0) gives an empty list if nothing ran, so the comparison fails without a
        // crash.
        QCOMPARE(standin.invocations().value(0).mid(8, 2),
                 (QStringList{QStringLiteral("-itags"), QStringLiteral("tags.txt")}));
        const auto report = testing::wait_for(run_mp4box_info(QStringLiteral("mp4box"), output()));
        QVERIFY2(report->contains(QStringLiteral("Meta-Data Tags:\n\ttitle: T\n\ttool: Lavf: 60 = x\n")),
                 qPrintable(report.value()));
    }

    // The input of a run is the list's media from then on, and the next
    // "Add to MP4" offers it first: used, another file chosen, or cancelled.
    void the_lists_media_is_offered_first_data()
    {
        // 0 and 1 are the positions of the two choices in the question, "Use movie.mp4" and
        // "Choose Another File…".
        QTest::addColumn<int>("choice"); // -1: the question closed
        QTest::addColumn<bool>("other"); // another file picked in the file dialog
        QTest::newRow("the media") << 0 << false;
        QTest::newRow("another file") << 1 << true;
        QTest::newRow("closed") << -1 << false;
    }
    void the_lists_media_is_offered_first()
    {
        QFETCH(int, choice);
        QFETCH(bool, other);
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        // The first run only sets things up: it makes the input the list's media.
        dialogs.answer_file(input);
        dialogs.answer_yes_no(true); // the input has chapters already
        QCoro::waitFor(tab->mp4_commands().add_chapters_to_mp4());
        QCOMPARE(tab->document()->media()->path, input);
        // The older output is removed so that the second run asks no question about overwriting,
        // and so that a file found there later is the second run's.
        QVERIFY(QFile::remove(output()));

        const QString another = media->filePath(QStringLiteral("another.mp4"));
        // The same bytes as the input, so this file has chapters too and brings up the same
        // question about them.
        QVERIFY(testing::write_bytes(another, input_bytes));
        dialogs.answer_choice(choice);
        if (other)
            dialogs.answer_file(another);
        // Only a run that gets a file goes on to ask about existing chapters; a closed question
        // ends the command.
        if (choice >= 0)
            dialogs.answer_yes_no(true);
        QCoro::waitFor(tab->mp4_commands().add_chapters_to_mp4());
        // Calls 0 and 1 belong to the first run, its open dialog and its question, so the second
        // run starts at index 2.
        QCOMPARE(dialogs.calls()[2].kind, QStringLiteral("choose"));
        QCOMPARE(dialogs.calls()[2].text,
                 QStringLiteral("Add the chapters to a copy of movie.mp4, the media of this list?"));
        QCOMPARE(dialogs.calls()[2].choices,
                 (QStringList{QStringLiteral("Use movie.mp4"), QStringLiteral("Choose Another File…")}));
        // Three calls up to the choice, then one for the file dialog and one for the existing
        // chapters: 4 for the media, 5 for another file, 3 when closed.
        QCOMPARE(dialogs.calls().size(), 3 + (other ? 1 : 0) + (choice >= 0 ? 1 : 0));
        QCOMPARE(QFileInfo::exists(output()), choice == 0);
        QCOMPARE(QFileInfo::exists(media->filePath(QStringLiteral("another_with_chapters.mp4"))), other);
        // Closing the question keeps the media of the first run; another file takes its place.
        QCOMPARE(tab->document()->media()->path, other ? another : input);
        QCOMPARE(dialogs.unexpected(), 0);
    }

    void names_are_written_as_mp4_files_keep_them()
    {
        // MP4 files keep no spaces and tabs at the end of a chapter name; a
        // name that ends with them is not a difference found after writing.
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        dialogs.answer_yes_no(true);
        // The first name has spaces at both ends and a tab at its end. Only the end is cut, so the
        // two leading spaces have to come back.
        tab->set_chapters({{QStringLiteral("00:00:00.000"), QStringLiteral("  Intro \t ")},
                         {QStringLiteral("00:00:01.500"), QStringLiteral("Two\t")}});
        QCoro::waitFor(tab->mp4_commands().add_chapters_to_mp4());
        // Success shows that the check after writing compares with the names as stored, not as
        // typed.
        QCOMPARE(status(),
                 QStringLiteral("Success - 2 chapters added to movie_with_chapters.mp4"));
        // What both kinds must hold: times unchanged, names without the spaces and tabs at their
        // end.
        const ChapterList stored{{QStringLiteral("00:00:00.000"), QStringLiteral("  Intro")},
                                 {QStringLiteral("00:00:01.500"), QStringLiteral("Two")}};
        QCOMPARE(both_kinds(output()), qMakePair(stored, stored));
    }

    // A chapter track covers the whole movie: a list that starts after 0
    // keeps its time, the track's first chapter starts at 0, and there is no
    // empty chapter before it.
    void first_chapter_after_the_start()
    {
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        dialogs.answer_yes_no(true);
        // The first chapter starts at 5 seconds, so the two kinds have to differ: 00:00:05.000 in
        // the chapter list, 00:00:00.000 in the track.
        const ChapterList list{{QStringLiteral("00:00:05.000"), QStringLiteral("Late start")},
                               {QStringLiteral("00:00:09.000"), QStringLiteral("Next")}};
        tab->set_chapters(list);
        QCoro::waitFor(tab->mp4_commands().add_chapters_to_mp4());
        QCOMPARE(status(), QStringLiteral("Success - 2 chapters added to movie_with_chapters.mp4"));
        QCOMPARE(both_kinds(output()), qMakePair(list, chapters_in_track(list)));
        // The comparison above takes its expected track from chapters_in_track(). This line fixes
        // the start on its own, so a mistake in that function cannot hide.
        QCOMPARE(chapters_in_track(list).first().time, QStringLiteral("00:00:00.000"));
    }

    void chapters_past_the_end_data()
    {
        // The test's chapters start at 0, 1, 4 and 60 seconds. A duration of 3000 ms leaves two
        // past the end, and so does 4000, since a chapter exactly at the end counts as past it.
        // With 0 all four are, the one at 0 included.
        QTest::addColumn<bool>("drop");
        QTest::addColumn<qint64>("duration");
        QTest::addColumn<QString>("status");
        QTest::newRow("dropped") << true << qint64(3000) << "Success - 2 chapters added to movie_with_chapters.mp4";
        QTest::newRow("kept: cancelled") << false << qint64(3000) << "Cancelled";
        QTest::newRow("one at the very end") << true << qint64(4000) << "Success - 2 chapters added to movie_with_chapters.mp4";
        QTest::newRow("all of them") << true << qint64(0) << "Failed to add chapters";
    }

    // Chapters at or after the file's end are listed in a question: dropped,
    // or nothing is written.
    void chapters_past_the_end()
    {
        QFETCH(bool, drop);
        QFETCH(qint64, duration);
        QFETCH(QString, status);
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        // An input without chapters, so the only question can be the one about the end of the
        // file.
        input_bytes = testing::make_test_mp4({}, {}, {}, duration);
        QVERIFY(testing::write_bytes(input, input_bytes));
        // Two chapters that stay for the durations above 0, followed by the two the question has
        // to list.
        const ChapterList list = numbered(2) + ChapterList{{QStringLiteral("00:00:04.000"), QStringLiteral("Late")},
                                                          {QStringLiteral("00:01:00.000"), QStringLiteral("Later")}};
        tab->set_chapters(list);
        dialogs.answer_file(input);
        // With no chapter left to write there is nothing to choose, so an error is shown instead
        // of a question.
        if (duration > 0)
            dialogs.answer_yes_no(drop);
        QCoro::waitFor(tab->mp4_commands().add_chapters_to_mp4());
        QCOMPARE(dialogs.unexpected(), 0);
        // The fetched column hides the fixture's status(), hence this->.
        QCOMPARE(this->status(), status);
        if (duration == 0) {
            QCOMPARE(dialogs.calls().last().kind, QStringLiteral("error"));
            QVERIFY2(dialogs.calls().last().text.startsWith(
                         QStringLiteral("Every chapter starts at or after the end of the file")),
                     qPrintable(dialogs.calls().last().text));
            QCOMPARE(standin.invocations().size(), 0);
            return;
        }
        // Call 0 is the open dialog. The question follows it directly and is asked before MP4Box
        // runs.
        QCOMPARE(dialogs.calls()[1].title, QStringLiteral("Chapters Past the End"));
        QCOMPARE(dialogs.calls()[1].text,
                 QStringLiteral("2 of the chapters start at or after the end of the file (%1):\n"
                                "\n00:00:04.000 Late\n00:01:00.000 Later\n\nDrop them and add "
                                "the other 2?")
                     .arg(ms_to_time(duration)));
        if (!drop) {
            // Declining ends the command before the write: no run and no output.
            QCOMPARE(standin.invocations().size(), 0);
            QVERIFY(!QFileInfo::exists(output()));
            return;
        }
        // Both kinds hold only the two chapters that start before the end.
        QCOMPARE(both_kinds(output()), qMakePair(numbered(2), numbered(2)));
        QCOMPARE(tab->chapters(), list); // the list itself stays as it is
    }

    // A file that MP4Box reads no movie from is refused before anything is
    // written (a Matroska file, a text file named .mp4).
    void input_that_is_no_mp4_file()
    {
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        // Plain text under the name movie.mp4: the contents decide, not the extension.
        input_bytes = "hello, I am no movie\n";
        QVERIFY(testing::write_bytes(input, input_bytes));
        dialogs.answer_file(input);
        QCoro::waitFor(tab->mp4_commands().add_chapters_to_mp4());
        QCOMPARE(dialogs.calls().size(), 2);
        QCOMPARE(dialogs.calls()[1].kind, QStringLiteral("error"));
        QCOMPARE(dialogs.calls()[1].title, QStringLiteral("Error"));
        QCOMPARE(dialogs.calls()[1].text,
                 QStringLiteral("movie.mp4 is not a media file.\n\nSorvane works on MP4 files only (.mp4, .m4a, .m4b, .m4v, .mov)."));
        // MP4Box's own words, under "Details".
        QVERIFY2(dialogs.calls()[1].details.contains(QStringLiteral("File has no movie (moov)")),
                 qPrintable(dialogs.calls()[1].details));
        QCOMPARE(status(), QStringLiteral("Not an MP4 file"));
        // The one run is not a write, as the media folder gets no new file.
        QCOMPARE(standin.invocations().size(), 1);
        QVERIFY(media_files().isEmpty());
    }

    // The new chapter track is checked whatever ID MP4Box gave it (one
    // above the highest, or another), in process: no run after the write.
    void chapter_track_of_another_id()
    {
        Mp4BoxStandIn standin;
        standin.script_tamper(QStringLiteral("renumbered track"));
        ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        dialogs.answer_yes_no(true);
        QCoro::waitFor(tab->mp4_commands().add_chapters_to_mp4());
        QCOMPARE(status(), QStringLiteral("Success - 2 chapters added to movie_with_chapters.mp4"));
        QCOMPARE(standin.invocations().size(), 1);
        const Result<Mp4ChapterFile> file = read_mp4_chapters(output());
        QVERIFY(file && file->chapter_tracks.size() == 1);
        // Shows that the change of ID took place; without this the test would also pass on an
        // ordinary file.
        QCOMPARE(file->chapter_tracks.first().id, 5u);
    }

    void written_file_that_differs_data()
    {
        QTest::addColumn<QString>("tamper");
        QTest::addColumn<QString>("difference");
        // Only the name differs, by one character, and the message still gives the times of both
        // sides.
        QTest::newRow("chapter list") << "list"
                                      << "The output file does not hold the chapters that were "
                                         "written.\n\nChapter 2:\nwritten: 00:05:12.250 \"Part "
                                         "one\"\nfound: 00:05:12.250 \"Part one!\"";
        // Here the second chapter is missing altogether. The message says "of the chapter track",
        // so the user can tell which kind is wrong.
        QTest::newRow("chapter track") << "track"
                                       << "The output file does not hold the chapters that were "
                                          "written.\n\nChapter 2 of the chapter track:\nwritten: "
                                          "00:05:12.250 \"Part one\"\nfound: no chapter";
        QTest::newRow("a second chapter track") << "second track"
                                                << "The output file holds 2 chapter tracks instead of one.";
    }

    // Each kind is read back on its own; a difference in either fails the
    // command, and the older output the user agreed to replace stays as it was.
    void written_file_that_differs()
    {
        QFETCH(QString, tamper);
        QFETCH(QString, difference);
        Mp4BoxStandIn standin;
        standin.script_tamper(tamper);
        // An older output is there before the run, so the command asks a second question, and its
        // bytes show whether a bad file ever replaced it.
        QVERIFY(testing::write_bytes(output(), "older output"));
        ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        dialogs.answer_yes_no(true); // the input has chapters already
        dialogs.answer_yes_no(true); // replace the older output
        QCoro::waitFor(tab->mp4_commands().add_chapters_to_mp4());
        QCOMPARE(dialogs.unexpected(), 0);
        QCOMPARE(dialogs.calls().last().kind, QStringLiteral("error"));
        QCOMPARE(dialogs.calls().last().title, QStringLiteral("Error"));
        QCOMPARE(dialogs.calls().last().text, difference);
        QCOMPARE(status(), QStringLiteral("Failed to add chapters"));
        // The new file is checked in its hidden folder and takes the output's place only if it
        // passes, so here the older one remains.
        QCOMPARE(testing::read_bytes(output()), QByteArray("older output"));
        // The rejected file and its hidden folder are gone as well.
        QCOMPARE(media_files(), QStringList{QStringLiteral("movie_with_chapters.mp4")});
    }

    // "Add to MP4 As…": the save dialog starts at the default name; the new
    // file goes where the user chose (another folder, another name), and a
    // cancelled dialog runs nothing.
    void output_saved_as_data()
    {
        QTest::addColumn<QString>("chosen"); // in the media folder; empty: cancelled
        QTest::newRow("another name and folder") << "elsewhere/Holiday.m4v";
        QTest::newRow("cancelled") << "";
    }

    void output_saved_as()
    {
        QFETCH(QString, chosen);
        // Made in both rows, so the expected contents of the media folder are the same whether a
        // file is written or not.
        QVERIFY(QDir(media->path()).mkpath(QStringLiteral("elsewhere")));
        const QString path = chosen.isEmpty() ? QString() : media->filePath(chosen);
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        // The second file answer is for the save dialog; an empty path cancels it. The yes after
        // it is then left unused, which this test does not check.
        dialogs.answer_file(path);
        dialogs.answer_yes_no(true); // the input has chapters already
        auto *button = tab->findChild<QPushButton *>(QStringLiteral("add_to_mp4_as"));
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Add to MP4 As…"));
        // Unlike the other tests, this one starts the command by its button. The click returns
        // before the command has ended, so the checks below have to wait for its results.
        button->click();
        QTRY_VERIFY(dialogs.calls().size() >= 2);
        QCOMPARE(dialogs.calls()[1].kind, QStringLiteral("save"));
        // The dialog opens in the input's folder with the default output name, which the user may
        // change.
        QCOMPARE(dialogs.calls()[1].initial_dir, media->path());
        QCOMPARE(dialogs.calls()[1].initial_name, QStringLiteral("movie_with_chapters.mp4"));
        const QStringList elsewhere{QStringLiteral("elsewhere")};
        if (chosen.isEmpty()) {
            // Gives a command that wrongly went on after the cancelled dialog time to show itself
            // by a run or a question.
            QTest::qWait(50);
            QCOMPARE(dialogs.calls().size(), 2);
            QVERIFY(standin.invocations().isEmpty());
            QCOMPARE(media_files(), elsewhere);
            return;
        }
        QTRY_COMPARE(status(), QStringLiteral("Success - 2 chapters added to Holiday.m4v"));
        QCOMPARE(both_kinds(path).first, tab->chapters());
        QCOMPARE(media_files(), elsewhere);
        // Hidden entries are listed too: the chosen folder must hold the new file and no temporary
        // folder.
        QCOMPARE(QDir(media->filePath(elsewhere[0]))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Holiday.m4v")});
    }

    void input_without_extension_and_with_spaces()
    {
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        const QString spaced = media->filePath(QStringLiteral("my clip"));
        // Made without chapters. movie.mp4 is not used here and stays as init() wrote it, so
        // cleanup() still finds what it expects.
        QVERIFY(testing::write_bytes(spaced, testing::make_test_mp4()));
        dialogs.answer_file(spaced);
        QCoro::waitFor(tab->mp4_commands().add_chapters_to_mp4());
        QCOMPARE(dialogs.calls().size(), 1); // no chapters yet: no question
        QCOMPARE(status(),
                 QStringLiteral("Success - 2 chapters added to my clip_with_chapters"));
        // The path is one argument, spaces included. Without a "-rem" pair it is at index 12:
        // eight arguments up to "-udta" and its value, then "-itags", "tool", "-ab" and "isom".
        QCOMPARE(standin.invocations().value(0).value(12), spaced);
        // With no extension to keep, the suffix simply goes at the end of the name.
        QVERIFY(QFileInfo::exists(spaced + QStringLiteral("_with_chapters")));
    }

    void nothing_to_add_or_too_much_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("long_name");
        QTest::addColumn<int>("moved"); // -1, or a chapter given the time of the next but one
        QTest::addColumn<QString>("box_text");
        QTest::newRow("empty list") << 0 << QString() << -1 << QString();
        // One more than the limit. The limit itself is covered by
        // limits_themselves_are_accepted().
        QTest::newRow("256 chapters") << 256 << QString() << -1
                                      << "Too many chapters for an MP4 file: 256\n\nAn MP4 file "
                                         "holds at most 255 chapters.";
        // Each of these characters takes two bytes, so the name is within the limit in characters
        // and over it only in bytes.
        const QString long_name = QString(128, QChar(0xE9)); // 256 bytes in UTF-8
        QTest::newRow("256-byte name") << 3 << long_name << -1
                                       << "Chapter name too long for an MP4 file (at most 255 "
                                          "bytes in UTF-8):\n" + long_name;
        // Chapter 2 gets the time of chapter 4, 00:00:03.000. Chapter 3 stands between them in the
        // numbering, so the two are not neighbours there.
        QTest::newRow("two chapters at one time")
            << 5 << QString() << 1
            << "Two chapters at the same time for an MP4 file, which keeps only one chapter per "
               "time:\n00:00:03.000\n\"Chapter 2\"\n\"Chapter 4\"";
    }

    void nothing_to_add_or_too_much()
    {
        QFETCH(int, count);
        QFETCH(QString, long_name);
        QFETCH(int, moved);
        QFETCH(QString, box_text);
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        ChapterList list = numbered(count);
        if (!long_name.isEmpty())
            list[1].name = long_name;
        // Reads two places further on, so moved + 2 must be less than count: 1 + 2 = 3 in a list
        // of 5.
        if (moved >= 0)
            list[moved].time = list[moved + 2].time;
        tab->set_chapters(list);
        // A known text, so that a command which leaves the status alone can be told from one that
        // sets it.
        set_status(QStringLiteral("before"));
        QCoro::waitFor(tab->mp4_commands().add_chapters_to_mp4());
        // An empty list gives only a status text. The other rows give an error box and leave the
        // status as it was.
        if (box_text.isEmpty()) {
            QCOMPARE(dialogs.calls().size(), 0);
            QCOMPARE(status(), QStringLiteral("No chapters to add"));
        } else {
            // The error is the only call: the list is checked before the user is asked for an
            // input.
            QCOMPARE(dialogs.calls().size(), 1);
            QCOMPARE(dialogs.calls()[0].kind, QStringLiteral("error"));
            QCOMPARE(dialogs.calls()[0].title, QStringLiteral("Error"));
            QCOMPARE(dialogs.calls()[0].text, box_text);
            QCOMPARE(status(), QStringLiteral("before"));
        }
        QVERIFY(standin.invocations().isEmpty());
    }

    void limits_themselves_are_accepted()
    {
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        // Both limits at once: 255 chapters, and a first name of 127 * 2 + 1 = 255 bytes.
        ChapterList list = numbered(255);
        list[0].name = QString(127, QChar(0xE9)) + QLatin1Char('x'); // 255 bytes
        tab->set_chapters(list);
        dialogs.answer_file(input);
        dialogs.answer_yes_no(true);
        QCoro::waitFor(tab->mp4_commands().add_chapters_to_mp4());
        QCOMPARE(status(),
                 QStringLiteral("Success - 255 chapters added to movie_with_chapters.mp4"));
    }

    void declining_changes_nothing_data()
    {
        // The step at which the user says no; the steps before it are answered so that the command
        // gets there.
        QTest::addColumn<int>("step"); // 0: open dialog, 1: existing chapters, 2: file exists
        QTest::addColumn<QString>("status");
        QTest::newRow("open dialog cancelled") << 0 << "before";
        QTest::newRow("existing chapters declined") << 1 << "Cancelled";
        QTest::newRow("file exists declined") << 2 << "Checking file...";
    }

    void declining_changes_nothing()
    {
        QFETCH(int, step);
        QFETCH(QString, status);
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        // The older output is there in every row, so the last question comes up and each row can
        // show that the file is kept.
        QVERIFY(testing::write_bytes(output(), "old output"));
        set_status(QStringLiteral("before"));
        dialogs.answer_file(step == 0 ? QString() : input);
        // Only step 2 says yes to the existing chapters; step 1 declines there. Step 0 queues no
        // answer, as the cancelled open dialog ends the command.
        if (step >= 1)
            dialogs.answer_yes_no(step > 1);
        if (step >= 2)
            dialogs.answer_yes_no(false);
        QCoro::waitFor(tab->mp4_commands().add_chapters_to_mp4());
        // Together these two checks show that exactly the scripted questions were asked, none
        // after the one declined.
        QCOMPARE(dialogs.unexpected(), 0);
        QCOMPARE(dialogs.unused_answers(), 0);
        if (step == 2) {
            QCOMPARE(dialogs.calls().last().title, QStringLiteral("File Exists"));
            QCOMPARE(dialogs.calls().last().text,
                     QStringLiteral("Output file already exists:\n%1\n\nOverwrite?").arg(output()));
        }
        QCOMPARE(this->status(), status);
        QCOMPARE(standin.invocations().size(), 0); // the input read in process, nothing written
        QCOMPARE(testing::read_bytes(output()), QByteArray("old output"));
        QCOMPARE(tab->chapters().size(), 2);
        QCOMPARE(media_files(), QStringList{QStringLiteral("movie_with_chapters.mp4")});
    }

    void output_linked_to_the_input_leaves_the_input_alone_data()
    {
        QTest::addColumn<bool>("hard_link");
        QTest::newRow("symbolic link") << false;
        QTest::newRow("hard link") << true;
    }

    void output_linked_to_the_input_leaves_the_input_alone()
    {
        SORVANE_REQUIRE_LINKS();
        QFETCH(bool, hard_link);
        // The output name leads to the input itself, so writing into the existing file would
        // change the input.
        QVERIFY(testing::make_link(input, output(), hard_link));
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        dialogs.answer_yes_no(true); // existing chapters
        dialogs.answer_yes_no(true); // file exists
        QCoro::waitFor(tab->mp4_commands().add_chapters_to_mp4());
        QCOMPARE(status(),
                 QStringLiteral("Success - 2 chapters added to movie_with_chapters.mp4"));
        // The link has been replaced by a file of its own. For a hard link this holds in either
        // case, so there the proof is the comparison in cleanup().
        QVERIFY(!QFileInfo(output()).isSymLink());
        const auto report = testing::wait_for(run_mp4box_info(QStringLiteral("mp4box"), output()));
        QVERIFY(report && report->contains(QStringLiteral("\"Part one\"")));
        // cleanup checks that the input kept every byte
    }

    void mp4box_failure_keeps_the_older_output_data()
    {
        // What MP4Box prints, whether an older output exists, then the text of the error box and
        // the text under its details.
        QTest::addColumn<QByteArray>("standard_error");
        QTest::addColumn<bool>("existing_output");
        QTest::addColumn<QString>("box_text");
        QTest::addColumn<QString>("details");
        // The colour codes around the message must not reach the user: neither expected text has
        // them.
        QTest::newRow("coloured message, partial output")
            << QByteArray("\x1b[31mError: I/O Error\n\x1b[0m") << false
            << "MP4Box failed:\nError: I/O Error\n" << "Error: I/O Error\n";
        // With nothing printed the box shows only its heading and the details stay empty.
        QTest::newRow("no message, replaced output") << QByteArray() << true << "MP4Box failed:\n"
                                                     << QString();
        // A thousand progress pieces would make a box taller than the screen.
        QByteArray progress;
        QString progress_lines;
        for (int i = 0; i < 1000; ++i) {
            // i / 10 gives ten pieces for each number from 00 to 99; i = 57, for example, gives
            // "(05/100)".
            const QByteArray piece = "ISO File Writing: |=====               | ("
                                     + QByteArray::number(i / 10).rightJustified(2, '0') + "/100)";
            // The pieces are separated by carriage returns, as a progress line that overwrites
            // itself is. In the details each becomes a line of its own.
            progress += piece + '\r';
            progress_lines += QString::fromLatin1(piece) + QLatin1Char('\n');
        }
        // The progress stands between two real messages. The box must keep both and leave out the
        // thousand pieces, while the details hold everything in order.
        QTest::newRow("progress pieces only in the details")
            << "\x1b[37m[Chapter import] Guessed video frame rate 12800/512\n\x1b[0m" + progress
                   + "\x1b[31m[Core] system failure for file opening\n\x1b[0m"
            << false
            << "MP4Box failed:\n[Chapter import] Guessed video frame rate 12800/512\n"
               "[Core] system failure for file opening\n"
            << "[Chapter import] Guessed video frame rate 12800/512\n" + progress_lines
                   + "[Core] system failure for file opening\n";
    }

    // A failed write leaves no file of its own; an older output the user
    // agreed to replace keeps every byte.
    void mp4box_failure_keeps_the_older_output()
    {
        QFETCH(QByteArray, standard_error);
        QFETCH(bool, existing_output);
        QFETCH(QString, box_text);
        QFETCH(QString, details);
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        QVERIFY(testing::write_bytes(input, testing::make_test_mp4())); // no chapters: no question
        // The input was replaced, so the bytes that cleanup() compares with have to follow.
        input_bytes = testing::read_bytes(input);
        if (existing_output) {
            QVERIFY(testing::write_bytes(output(), "old output"));
        }
        // The failing run leaves part of an output behind, so there is something for the command
        // to remove.
        standin.script_failure(1, standard_error, /*leave_partial_output=*/true,
                               QStringLiteral("add"));
        dialogs.answer_file(input);
        // The input has no chapters, so the only question is the one about the older output.
        if (existing_output)
            dialogs.answer_yes_no(true);
        QCoro::waitFor(tab->mp4_commands().add_chapters_to_mp4());
        QCOMPARE(dialogs.unexpected(), 0);
        QCOMPARE(dialogs.calls().last().kind, QStringLiteral("error"));
        QCOMPARE(dialogs.calls().last().title, QStringLiteral("Error"));
        QCOMPARE(dialogs.calls().last().text, box_text);
        QCOMPARE(dialogs.calls().last().details, details);
        QCOMPARE(status(), QStringLiteral("Failed to add chapters"));
        if (existing_output)
            QCOMPARE(testing::read_bytes(output()), QByteArray("old output"));
        // Without an older output nothing may be left beside the input, neither the partial file
        // nor its hidden folder.
        QCOMPARE(media_files(), existing_output ? QStringList{QStringLiteral("movie_with_chapters.mp4")}
                                                : QStringList());
        const QStringList write = standin.invocations().value(0);
        // 312250 ms is the start of the last chapter from init(), 00:05:12.250. The list of
        // removed tracks is empty because this input has no chapter track.
        QCOMPARE(write.mid(0, write.size() - 1), add_arguments(312250, {}));
    }

    void missing_mp4box()
    {
        ScriptedDialogs dialogs;
        tab->set_mp4box_path(QStringLiteral("sorvane-missing-mp4box"));
        dialogs.answer_file(input);
        QCoro::waitFor(tab->mp4_commands().add_chapters_to_mp4());
        // The open dialog and the error. The input has chapters, but the missing program is
        // reported before the question about them.
        QCOMPARE(dialogs.calls().size(), 2);
        QCOMPARE(dialogs.calls()[1].title, QStringLiteral("Error"));
        // Only the beginning is compared, since the folders searched differ from one machine to
        // another.
        QVERIFY2(dialogs.calls()[1].text.startsWith(
                     QStringLiteral("MP4Box was not found.\nLooked for sorvane-missing-mp4box in:\n")),
                 qPrintable(dialogs.calls()[1].text));
        QCOMPARE(status(), QStringLiteral("Error"));
    }

    // No private folder for the write's files: a handled failure before
    // MP4Box writes, the older output intact.
    void missing_temporary_folder()
    {
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        QVERIFY(testing::write_bytes(output(), "old output"));
        // A path inside the private folder that is never created.
        const QString gone = temp->filePath(QStringLiteral("gone"));
        // On Unix, Qt takes the place for temporary files from TMPDIR, so a temporary folder asked
        // for from here on cannot be made.
        qputenv("TMPDIR", QFile::encodeName(gone));
        dialogs.answer_file(input);
        // The existing chapters and the older output are both agreed to, so that neither question
        // ends the command early.
        dialogs.answer_yes_no(true);
        dialogs.answer_yes_no(true);
        QCoro::waitFor(tab->mp4_commands().add_chapters_to_mp4());
        QCOMPARE(dialogs.calls().last().text,
                 QStringLiteral("File system error (disk full?):\nCannot make a temporary folder in ")
                     + QDir::toNativeSeparators(gone));
        QCOMPARE(status(), QStringLiteral("Error"));
        QCOMPARE(testing::read_bytes(output()), QByteArray("old output"));
        QCOMPARE(media_files(), QStringList{QStringLiteral("movie_with_chapters.mp4")});
        // The helper files could not be written, so MP4Box was not started at all.
        QCOMPARE(standin.invocations().size(), 0);
    }
};

// Makes the application object that the widgets need and runs the private slots, with init() and
// cleanup() around each test and each data row.
QTEST_MAIN(TestAddToMp4)
#include "test_add_to_mp4.moc"
