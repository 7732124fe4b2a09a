#include "core/files/files.h"
#include "gui/creator/chapter_creator_tab.h"
#include "core/chapters/chapter_time.h"
#include "core/mp4/mp4box_chapter_file.h"
#include "core/mp4/mp4box_runner.h"
#include "scripted_dialogs.h"
#include "tab_fixture.h"
#include "standin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>


#include <memory>

using namespace sorvane;
using sorvane::testing::Mp4BoxStandIn;
using sorvane::testing::ScriptedDialogs;

class TestAddToMp4 : public QObject, testing::TabFixture<ChapterCreatorTab> {
    Q_OBJECT

    std::unique_ptr<testing::PrivateTempFolder> temp; // the system's temporary folder
    std::unique_ptr<QTemporaryDir> media; // where the MP4 files lie
    QString input;
    QByteArray input_bytes;

    QString output() const { return media->filePath(QStringLiteral("movie_with_chapters.mp4")); }
    QString chapter_file() const
    {
        return temp->filePath(QStringLiteral("temp_chapters_%1.txt")
                                  .arg(QCoreApplication::applicationPid()));
    }
    QStringList add_arguments() const
    {
        return {QStringLiteral("-no-check"), QStringLiteral("-chap"), chapter_file(), input,
                QStringLiteral("-out"), output()};
    }
    // count chapters a second apart, named "Chapter 1" on.
    static ChapterList numbered(int count)
    {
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
        input_bytes = testing::make_test_mp4({{0, "Old one"}}, {{0, "Old track"}},
                                             {{"title", "My Holiday"}, {"artist", "Ann"}});
        QVERIFY(testing::write_bytes(input, input_bytes));
        tab->set_chapters({{QStringLiteral("00:00:00.000"), QStringLiteral("Intro")},
                         {QStringLiteral("00:05:12.250"), QStringLiteral("Part one")}});
    }

    void cleanup()
    {
        // Whatever happened: the input is unchanged and no chapter file is left.
        QCOMPARE(testing::read_bytes(input), input_bytes);
        QVERIFY2(temp->entries().isEmpty(), qPrintable(temp->entries().join(',')));
        close_tab();
        temp.reset();
    }

    void chapter_file_format_data()
    {
        QTest::addColumn<QString>("line_end");
        QTest::newRow("LF") << "\n";
        QTest::newRow("CR LF") << "\r\n";
    }

    void chapter_file_format()
    {
        QFETCH(QString, line_end);
        const QByteArray eol = line_end.toUtf8();
        QCOMPARE(format_mp4box_chapter_file(tab->chapters(), line_end),
                 "CHAPTER01=00:00:00.000" + eol + "CHAPTER01NAME=Intro" + eol
                     + "CHAPTER02=00:05:12.250" + eol + "CHAPTER02NAME=Part one" + eol);
        QCOMPARE(format_mp4box_chapter_file({}, line_end), QByteArray());
    }

    void success_writes_a_copy_with_the_chapters()
    {
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        dialogs.answer_yes_no(true); // the input has chapters already
        ChapterList list = numbered(100);
        list[9].name = QStringLiteral("a=b = \"c\" Grüße 日本");
        tab->set_chapters(list);
        QCoro::waitFor(tab->add_chapters_to_mp4());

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
        const auto runs = standin.invocations();
        QCOMPARE(runs.size(), 3);
        QCOMPARE(runs[0], (QStringList{QStringLiteral("-info"), input}));
        QCOMPARE(runs[1], add_arguments());
        QCOMPARE(runs[2], (QStringList{QStringLiteral("-info"), output()}));

        const QByteArray chapter_text = standin.last_chapter_file();
        QVERIFY(chapter_text.startsWith("CHAPTER01=00:00:00.000\nCHAPTER01NAME=Chapter 1\n"));
        QVERIFY(chapter_text.contains("\nCHAPTER09=00:00:08.000\nCHAPTER09NAME=Chapter 9\n"));
        QVERIFY(chapter_text.contains(
            QStringLiteral("\nCHAPTER10NAME=a=b = \"c\" Grüße 日本\n").toUtf8()));
        QVERIFY(chapter_text.endsWith("\nCHAPTER100=00:01:39.000\nCHAPTER100NAME=Chapter 100\n"));
        QCOMPARE(chapter_text.count('\n'), 200);

        // The copy carries the new chapters, and only those, and the movie's tags.
        const auto report = testing::wait_for(run_mp4box_info(QStringLiteral("mp4box"), output()));
        QVERIFY(report);
        QVERIFY(report->contains(QStringLiteral("\t#1 - 00:00:00.000 - \"Chapter 1\"\n")));
        QVERIFY(report->contains(QStringLiteral("\t#100 - 00:01:39.000 - \"Chapter 100\"\n")));
        QVERIFY2(!report->contains(QStringLiteral("Old ")), qPrintable(report.value()));
        QVERIFY2(report->contains(QStringLiteral("Meta-Data Tags:\n\ttitle: My Holiday\n\tartist: Ann\n")),
                 qPrintable(report.value()));
    }

    void names_are_written_as_mp4box_keeps_them()
    {
        // MP4Box drops the spaces and tabs at the end of a name; a name that
        // ends with them is not a difference found after writing.
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        dialogs.answer_yes_no(true);
        tab->set_chapters({{QStringLiteral("00:00:00.000"), QStringLiteral("  Intro \t ")},
                         {QStringLiteral("00:00:01.500"), QStringLiteral("Two\t")}});
        QCoro::waitFor(tab->add_chapters_to_mp4());
        QCOMPARE(status(),
                 QStringLiteral("Success - 2 chapters added to movie_with_chapters.mp4"));
        QCOMPARE(standin.last_chapter_file(),
                 QByteArray("CHAPTER01=00:00:00.000\nCHAPTER01NAME=  Intro\n"
                            "CHAPTER02=00:00:01.500\nCHAPTER02NAME=Two\n"));
    }

    void chapters_found_after_writing_data()
    {
        // Every report shows the chapters 00:00:00.000 "Intro" and
        // 00:00:05.250 "Part one", the written file's too.
        QTest::addColumn<QStringList>("written"); // "time|name"
        QTest::addColumn<QString>("difference");  // empty: none
        QTest::newRow("same chapters") << QStringList{"00:00:00.000|Intro", "00:00:05.250|Part one"}
                                       << QString();
        QTest::newRow("same chapters, listed out of time order")
            << QStringList{"00:00:05.250|Part one", "00:00:00.000|Intro"} << QString();
        QTest::newRow("time differs")
            << QStringList{"00:00:00.000|Intro", "00:05:12.250|Part one"}
            << "Chapter 2:\nwritten: 00:05:12.250 \"Part one\"\nfound: 00:00:05.250 \"Part one\"";
        QTest::newRow("name written with a trailing space")
            << QStringList{"00:00:00.000|Intro", "00:00:05.250|Part one "}
            << QString(); // a trailing space is not a difference
        QTest::newRow("name differs in case")
            << QStringList{"00:00:00.000|intro", "00:00:05.250|Part one"}
            << "Chapter 1:\nwritten: 00:00:00.000 \"intro\"\nfound: 00:00:00.000 \"Intro\"";
        QTest::newRow("one missing")
            << QStringList{"00:00:00.000|Intro", "00:00:05.250|Part one", "00:00:09.000|End"}
            << "Chapter 3:\nwritten: 00:00:09.000 \"End\"\nfound: no chapter";
        QTest::newRow("one more in the file")
            << QStringList{"00:00:00.000|Intro"}
            << "Chapter 2:\nwritten: no chapter\nfound: 00:00:05.250 \"Part one\"";
    }

    void chapters_found_after_writing()
    {
        QFETCH(QStringList, written);
        QFETCH(QString, difference);
        Mp4BoxStandIn standin;
        standin.report_fixture(QStringLiteral(SORVANE_FIXTURES "/mp4box-reports/info_with_chapters.stderr"));
        ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        dialogs.answer_yes_no(true); // the input has chapters already
        ChapterList chapters;
        for (const QString &row : written)
            chapters.append({row.section(QLatin1Char('|'), 0, 0), row.section(QLatin1Char('|'), 1)});
        tab->set_chapters(chapters);
        QCoro::waitFor(tab->add_chapters_to_mp4());

        QCOMPARE(dialogs.unexpected(), 0);
        const auto runs = standin.invocations();
        QCOMPARE(runs.size(), 3);
        QCOMPARE(runs[2], (QStringList{QStringLiteral("-info"), output()}));
        if (difference.isEmpty()) {
            QVERIFY2(dialogs.calls().size() == 2, qPrintable(dialogs.summary()));
            QCOMPARE(status(),
                     QStringLiteral("Success - %1 chapters added to movie_with_chapters.mp4")
                         .arg(written.size()));
            QVERIFY(QFileInfo::exists(output()));
            return;
        }
        QCOMPARE(dialogs.calls().size(), 3);
        QCOMPARE(dialogs.calls()[2].kind, QStringLiteral("error"));
        QCOMPARE(dialogs.calls()[2].title, QStringLiteral("Error"));
        QCOMPARE(dialogs.calls()[2].text,
                 QStringLiteral("The output file does not hold the chapters that were written.\n\n")
                     + difference);
        QCOMPARE(status(), QStringLiteral("Failed to add chapters"));
        QVERIFY(!QFileInfo::exists(output()));
    }

    void input_without_extension_and_with_spaces()
    {
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        const QString spaced = media->filePath(QStringLiteral("my clip"));
        QVERIFY(testing::write_bytes(spaced, testing::make_test_mp4()));
        dialogs.answer_file(spaced);
        QCoro::waitFor(tab->add_chapters_to_mp4());
        QCOMPARE(dialogs.calls().size(), 1); // no chapters yet: no question
        QCOMPARE(status(),
                 QStringLiteral("Success - 2 chapters added to my clip_with_chapters"));
        QCOMPARE(standin.invocations().value(1).value(5), spaced + QStringLiteral("_with_chapters"));
        QVERIFY(QFileInfo::exists(spaced + QStringLiteral("_with_chapters")));
    }

    void nothing_to_add_or_too_much_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("long_name");
        QTest::addColumn<int>("moved"); // -1, or a chapter given the time of the next but one
        QTest::addColumn<QString>("box_text");
        QTest::newRow("empty list") << 0 << QString() << -1 << QString();
        QTest::newRow("256 chapters") << 256 << QString() << -1
                                      << "Too many chapters for an MP4 file: 256\n\nAn MP4 file "
                                         "holds at most 255 chapters.";
        const QString long_name = QString(128, QChar(0xE9)); // 256 bytes in UTF-8
        QTest::newRow("256-byte name") << 3 << long_name << -1
                                       << "Chapter name too long for an MP4 file (at most 255 "
                                          "bytes in UTF-8):\n" + long_name;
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
        if (moved >= 0)
            list[moved].time = list[moved + 2].time;
        tab->set_chapters(list);
        set_status(QStringLiteral("before"));
        QCoro::waitFor(tab->add_chapters_to_mp4());
        if (box_text.isEmpty()) {
            QCOMPARE(dialogs.calls().size(), 0);
            QCOMPARE(status(), QStringLiteral("No chapters to add"));
        } else {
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
        ChapterList list = numbered(255);
        list[0].name = QString(127, QChar(0xE9)) + QLatin1Char('x'); // 255 bytes
        tab->set_chapters(list);
        dialogs.answer_file(input);
        dialogs.answer_yes_no(true);
        QCoro::waitFor(tab->add_chapters_to_mp4());
        QCOMPARE(status(),
                 QStringLiteral("Success - 255 chapters added to movie_with_chapters.mp4"));
    }

    void declining_changes_nothing_data()
    {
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
        QVERIFY(testing::write_bytes(output(), "old output"));
        // A folder where the chapter file would go: writing one would fail loudly.
        QVERIFY(QDir().mkdir(chapter_file()));
        set_status(QStringLiteral("before"));
        dialogs.answer_file(step == 0 ? QString() : input);
        if (step >= 1)
            dialogs.answer_yes_no(step > 1);
        if (step >= 2)
            dialogs.answer_yes_no(false);
        QCoro::waitFor(tab->add_chapters_to_mp4());
        QCOMPARE(dialogs.unexpected(), 0);
        QCOMPARE(dialogs.unused_answers(), 0);
        if (step == 2) {
            QCOMPARE(dialogs.calls().last().title, QStringLiteral("File Exists"));
            QCOMPARE(dialogs.calls().last().text,
                     QStringLiteral("Output file already exists:\n%1\n\nOverwrite?").arg(output()));
        }
        QCOMPARE(this->status(), status);
        QCOMPARE(standin.invocations().size(), step == 0 ? 0 : 1);
        QCOMPARE(testing::read_bytes(output()), QByteArray("old output"));
        QCOMPARE(tab->chapters().size(), 2);
        QVERIFY(QDir().rmdir(chapter_file()));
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
        QVERIFY(testing::make_link(input, output(), hard_link));
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        dialogs.answer_yes_no(true); // existing chapters
        dialogs.answer_yes_no(true); // file exists
        QCoro::waitFor(tab->add_chapters_to_mp4());
        QCOMPARE(status(),
                 QStringLiteral("Success - 2 chapters added to movie_with_chapters.mp4"));
        QVERIFY(!QFileInfo(output()).isSymLink());
        const auto report = testing::wait_for(run_mp4box_info(QStringLiteral("mp4box"), output()));
        QVERIFY(report && report->contains(QStringLiteral("\"Part one\"")));
        // cleanup checks that the input kept every byte
    }

    void mp4box_failure_deletes_the_output_data()
    {
        QTest::addColumn<QByteArray>("standard_error");
        QTest::addColumn<bool>("existing_output");
        QTest::addColumn<QString>("box_text");
        QTest::addColumn<QString>("details");
        QTest::newRow("coloured message, partial output")
            << QByteArray("\x1b[31mError: I/O Error\n\x1b[0m") << false
            << "MP4Box failed:\nError: I/O Error\n" << "Error: I/O Error\n";
        QTest::newRow("no message, replaced output") << QByteArray() << true << "MP4Box failed:\n"
                                                     << QString();
        // A thousand progress pieces would make a box taller than the screen.
        QByteArray progress;
        QString progress_lines;
        for (int i = 0; i < 1000; ++i) {
            const QByteArray piece = "ISO File Writing: |=====               | ("
                                     + QByteArray::number(i / 10).rightJustified(2, '0') + "/100)";
            progress += piece + '\r';
            progress_lines += QString::fromLatin1(piece) + QLatin1Char('\n');
        }
        QTest::newRow("progress pieces only in the details")
            << "\x1b[37m[Chapter import] Guessed video frame rate 12800/512\n\x1b[0m" + progress
                   + "\x1b[31m[Core] system failure for file opening\n\x1b[0m"
            << false
            << "MP4Box failed:\n[Chapter import] Guessed video frame rate 12800/512\n"
               "[Core] system failure for file opening\n"
            << "[Chapter import] Guessed video frame rate 12800/512\n" + progress_lines
                   + "[Core] system failure for file opening\n";
    }

    void mp4box_failure_deletes_the_output()
    {
        QFETCH(QByteArray, standard_error);
        QFETCH(bool, existing_output);
        QFETCH(QString, box_text);
        QFETCH(QString, details);
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        QVERIFY(testing::write_bytes(input, testing::make_test_mp4())); // no chapters: no question
        input_bytes = testing::read_bytes(input);
        if (existing_output) {
            QVERIFY(testing::write_bytes(output(), "old output"));
        }
        standin.script_failure(1, standard_error, /*leave_partial_output=*/true,
                               QStringLiteral("add"));
        dialogs.answer_file(input);
        if (existing_output)
            dialogs.answer_yes_no(true);
        QCoro::waitFor(tab->add_chapters_to_mp4());
        QCOMPARE(dialogs.unexpected(), 0);
        QCOMPARE(dialogs.calls().last().kind, QStringLiteral("error"));
        QCOMPARE(dialogs.calls().last().title, QStringLiteral("Error"));
        QCOMPARE(dialogs.calls().last().text, box_text);
        QCOMPARE(dialogs.calls().last().details, details);
        QCOMPARE(status(), QStringLiteral("Failed to add chapters"));
        QVERIFY(!QFileInfo::exists(output()));
        QCOMPARE(standin.invocations().value(1), add_arguments());
    }

    void missing_mp4box()
    {
        ScriptedDialogs dialogs;
        tab->set_mp4box_path(QStringLiteral("sorvane-missing-mp4box"));
        dialogs.answer_file(input);
        QCoro::waitFor(tab->add_chapters_to_mp4());
        QCOMPARE(dialogs.calls().size(), 2);
        QCOMPARE(dialogs.calls()[1].title, QStringLiteral("Error"));
        QVERIFY2(dialogs.calls()[1].text.startsWith(
                     QStringLiteral("MP4Box was not found.\nLooked for sorvane-missing-mp4box in:\n")),
                 qPrintable(dialogs.calls()[1].text));
        QCOMPARE(status(), QStringLiteral("Error"));
    }

    void unwritable_chapter_file_is_a_handled_failure()
    {
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        QVERIFY(testing::write_bytes(output(), "old output"));
        // A folder where the chapter file goes cannot be replaced.
        QVERIFY(QDir().mkdir(chapter_file()));
        dialogs.answer_file(input);
        dialogs.answer_yes_no(true);
        dialogs.answer_yes_no(true);
        QCoro::waitFor(tab->add_chapters_to_mp4());
        QVERIFY(QDir().rmdir(chapter_file()));
        QCOMPARE(dialogs.calls().last().title, QStringLiteral("Error"));
        QVERIFY2(dialogs.calls().last().text.startsWith(
                     QStringLiteral("File system error (disk full?):\n")),
                 qPrintable(dialogs.calls().last().text));
        QCOMPARE(status(), QStringLiteral("Error"));
        // The output the user agreed to replace is gone; MP4Box never ran to write it.
        QVERIFY(!QFileInfo::exists(output()));
        QCOMPARE(standin.invocations().size(), 1);
    }

    void missing_temporary_folder()
    {
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        qputenv("TMPDIR", QFile::encodeName(temp->filePath(QStringLiteral("gone"))));
        dialogs.answer_file(input);
        dialogs.answer_yes_no(true);
        QCoro::waitFor(tab->add_chapters_to_mp4());
        QVERIFY2(dialogs.calls().last().text.startsWith(QStringLiteral("Input file not found:\n")),
                 qPrintable(dialogs.calls().last().text));
        QCOMPARE(status(), QStringLiteral("Error"));
    }
};

QTEST_MAIN(TestAddToMp4)
#include "test_add_to_mp4.moc"
