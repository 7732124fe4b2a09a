#include "gui/widgets/chapter_file_filters.h"
#include "core/files/files.h"
#include "core/text/text_codec.h"
#include "core/chapters/chapter_text_file.h"
#include "gui/extractor/chapter_extractor_tab.h"
#include "core/mp4/mp4_jobs.h"
#include "core/mp4/mp4box_runner.h"
#include "scripted_dialogs.h"
#include "tab_fixture.h"
#include "command_page_check.h"
#include "standin.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <memory>
#include <optional>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

using namespace sorvane;
using sorvane::testing::Mp4BoxStandIn;
using sorvane::testing::ScriptedDialogs;

namespace {

// Expected file contents are built with the platform's own line end, so the byte comparisons hold
// wherever the tests run.
QString eol()
{
    return platform_line_end();
}

} // namespace

class TestExtractorTab : public QObject, testing::TabFixture<ChapterExtractorTab> {
    Q_OBJECT

    std::unique_ptr<testing::PrivateTempFolder> temp; // the system's temporary folder
    std::unique_ptr<QTemporaryDir> media; // where the MP4 and text files lie
    QString input;
    QByteArray input_bytes;

    // Lies beside the input, in the media folder and not in the temporary one, so a saved file
    // does not count as a leftover in cleanup.
    QString saved() const { return media->filePath(QStringLiteral("saved.txt")); }
    void use_input(const QByteArray &bytes)
    {
        // The bytes are remembered as well as written, because cleanup compares the file with
        // them. Writing to the input in another way would make cleanup fail.
        input_bytes = bytes;
        QVERIFY(testing::write_bytes(input, input_bytes));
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
        // The default input has two chapters, at 0 and 5250 milliseconds. The second is expected
        // in the saved text as 00:00:05.250.
        use_input(testing::make_test_mp4({{0, "Intro"}, {5250, "Part one"}}));
    }

    void cleanup()
    {
        // Whatever happened: the input is unchanged and no temporary file is left.
        QCOMPARE(testing::read_bytes(input), input_bytes);
        // The names of leftover files become the failure message, which tells more than a bare
        // count.
        QVERIFY2(temp->entries().isEmpty(), qPrintable(temp->entries().join(',')));
        close_tab();
        // The private folder is given up here, not in the next init, because init makes the media
        // folder first and that one must not land inside it. The media folder stays until init
        // replaces it.
        temp.reset();
    }

    void page_layout()
    {
        testing::check_command_page(
            tab,
            {QStringLiteral("Extract Chapters from MP4"),
             QStringLiteral("Select an MP4 file with chapters.\n"
                            "Chapters will be extracted and saved as a text file\n"
                            "in the format compatible with Chapter Creator."),
             QStringLiteral("Select MP4 and Extract Chapters"), QStringLiteral("Select MP4 file with chapters")});
    }

    void extracts_chapters_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("one chapter") << testing::make_test_mp4({{1000, "Intro"}})
                                     << QStringList{"00:00:01.000 Intro"};
        // The times are milliseconds: 65250 is 1 minute 5.250 seconds, 3599999 is one millisecond
        // short of an hour, and 360000000 is 100 hours, where the hours grow to three digits. The
        // names check that quotes, an equals sign, non-ASCII letters, double spaces and a tab come
        // through unchanged.
        QTest::newRow("many chapters")
            << testing::make_test_mp4({{0, "Intro"},
                                       {65250, "Say \"hi\" = Grüße 日本"},
                                       {3599999, "Two  spaces\tand a tab"},
                                       {360000000, "Hundred hours"}})
            << QStringList{"00:00:00.000 Intro", "00:01:05.250 Say \"hi\" = Grüße 日本",
                           "00:59:59.999 Two  spaces\tand a tab", "100:00:00.000 Hundred hours"};
        // The first argument is the chapter list, left empty here, and the second the chapter
        // track, so the chapters can come from the track alone.
        QTest::newRow("chapter track only")
            << testing::make_test_mp4({}, {{0, "Track A"}, {2500, "Track <B> & é"}})
            << QStringList{"00:00:00.000 Track A", "00:00:02.500 Track <B> & é"};
        // A starts at 1000 in the list but at 0 in the track, and the two still count as the same.
        // The list's time is written, and the status line carries no note about a difference.
        QTest::newRow("both kinds, the same chapters (list and track)")
            << testing::make_test_mp4({{1000, "A"}, {2500, "B"}}, {{0, "A"}, {2500, "B"}})
            << QStringList{"00:00:01.000 A", "00:00:02.500 B"};
    }

    void extracts_chapters()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, lines);
        use_input(content);
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        // Answers are taken in the order in which they are queued: first the file to open, then
        // the place to save.
        dialogs.answer_file(input);
        dialogs.answer_file(saved());
        // The extraction is a coroutine. waitFor keeps the event loop running until it has
        // finished, so the checks below see the final state.
        QCoro::waitFor(tab->extract_chapters());

        QVERIFY2(dialogs.calls().size() == 2, qPrintable(dialogs.summary()));
        QCOMPARE(dialogs.calls()[0].filters, MP4_FILTERS);
        const auto &save = dialogs.calls()[1];
        QCOMPARE(save.kind, QStringLiteral("save"));
        QCOMPARE(save.title, QString());
        // Compared as QDir objects, so that two spellings of the same folder count as equal.
        QCOMPARE(QDir(save.initial_dir), QDir(media->path()));
        QCOMPARE(save.initial_name, QStringLiteral("movie_chapters.txt"));
        QCOMPARE(save.default_extension, QStringLiteral(".txt"));
        QCOMPARE(save.filters, sorvane::chapter_save_filters());
        // Both kinds are read in process: no MP4Box run.
        QCOMPARE(standin.invocations(), QList<QStringList>());

        // The last line has a line end too, and the text is UTF-8.
        QCOMPARE(testing::read_bytes(saved()), (lines.join(eol()) + eol()).toUtf8());
        QCOMPARE(status(),
                 QStringLiteral("Success - extracted %1 chapters to saved.txt").arg(lines.size()));

        // The Creator reads the file back as the same chapters.
        ChapterList expected;
        for (const QString &line : lines) {
            // Split at the first space alone: the time holds none, while a name may, as in "Two
            // spaces", whose double space must survive.
            const qsizetype space = line.indexOf(QLatin1Char(' '));
            expected.append({line.left(space), line.mid(space + 1)});
        }
        const ChapterTextRead loaded = read_chapter_text_file(saved());
        QVERIFY(loaded.ok());
        QCOMPARE(loaded.entries, expected);
    }

    void replaces_an_existing_file()
    {
        // The old content is longer than one new line, so a write that failed to truncate the file
        // could leave some of it behind the new text.
        QVERIFY(testing::write_bytes(saved(), "a much longer old content than the new one\n"));
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        dialogs.answer_file(saved());
        QCoro::waitFor(tab->extract_chapters());
        QCOMPARE(testing::read_bytes(saved()),
                 ("00:00:00.000 Intro" + eol() + "00:00:05.250 Part one" + eol()).toUtf8());
        QCOMPARE(status(), QStringLiteral("Success - extracted 2 chapters to saved.txt"));
    }

    // A file whose chapter list and chapter track differ: the list is
    // extracted, and the status line says so.
    void both_kinds_that_differ()
    {
        // The times agree and just the names differ, which is enough for the two to count as
        // different.
        use_input(testing::make_test_mp4({{0, "List A"}, {2500, "List B"}},
                                         {{0, "Track A"}, {2500, "Track B"}}));
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        dialogs.answer_file(saved());
        QCoro::waitFor(tab->extract_chapters());
        QCOMPARE(testing::read_bytes(saved()),
                 ("00:00:00.000 List A" + eol() + "00:00:02.500 List B" + eol()).toUtf8());
        QCOMPARE(status(), QStringLiteral("Success - extracted 2 chapters to saved.txt (The chapter "
                                          "track differs from the chapter list; the chapter list "
                                          "was extracted)"));
    }

    void no_chapters_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("lying_report"); // MP4Box's report shows chapters
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("status");
        QTest::newRow("MP4 without chapters")
            << testing::make_test_mp4() << false << "info"
            << "This file does not contain any chapter information.\n\nFile: movie.mp4\n\n"
               "Note: Neither a chapter list nor a chapter track was found."
            << "No chapters found";
        // A file that is no MP4 file is not a file without chapters.
        QTest::newRow("not an MP4")
            << QByteArray("just text\n") << false << "error"
            << "movie.mp4 is not a media file.\n\nSorvane works on MP4 files only (.mp4, .m4a, .m4b, .m4v, .mov)."
            << "Not an MP4 file";
        // MP4Box's report decides nothing.
        QTest::newRow("report that shows chapters")
            << testing::make_test_mp4() << true << "info"
            << "This file does not contain any chapter information.\n\nFile: movie.mp4\n\n"
               "Note: Neither a chapter list nor a chapter track was found."
            << "No chapters found";
        // An MP4 file the reader cannot read: its chapter track's sample
        // sizes run past their box.
        QByteArray unread = testing::make_test_mp4({{0, "x"}}, {{0, "x"}});
        // Counted from the first letter of the box type, 12 bytes skip the type, the version and
        // flags, and the common sample size, 4 bytes each, and reach the sample count. It is
        // written big-endian, as MP4 stores its numbers. The box keeps its real length, so a count
        // of 1000 runs past its end.
        qToBigEndian(quint32(1000), unread.data() + unread.lastIndexOf("stsz") + 12);
        QTest::newRow("unreadable MP4")
            << unread << false << "error"
            << "Sorvane cannot read this MP4 file:\nmovie.mp4\n\n"
               "Box \"stsz\" counts 1000 entries, more than it holds."
            << "Error";
    }

    void no_chapters()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, lying_report);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QString, status);
        use_input(content);
        Mp4BoxStandIn standin;
        if (lying_report)
            standin.report_fixture(QStringLiteral(SORVANE_FIXTURES "/mp4box-reports/info_chpl_and_qt_track.stderr"));
        ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        QCoro::waitFor(tab->extract_chapters());
        // Two dialogs, the open dialog and the message: without chapters the user is not asked
        // where to save.
        QVERIFY2(dialogs.calls().size() == 2, qPrintable(dialogs.summary()));
        QCOMPARE(dialogs.calls()[1].kind, kind);
        QCOMPARE(dialogs.calls()[1].text, text);
        // The fetched column hides the fixture's method of the same name, hence this->.
        QCOMPARE(this->status(), status);
        // The input is the folder's sole entry, so no empty or partial text file was left behind.
        QCOMPARE(QDir(media->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{QStringLiteral("movie.mp4")});
    }

    void cancelled_save_as_data()
    {
        QTest::addColumn<QString>("input_name");
        QTest::addColumn<QString>("suggested_name");
        QTest::newRow("plain") << "movie.mp4" << "movie_chapters.txt";
        // The extension is removed whatever its case, and of two dots just the last one begins it:
        // a.b.mp4 gives a.b_chapters.txt.
        QTest::newRow("capital extension, spaces") << "My Holiday.MP4" << "My Holiday_chapters.txt";
        QTest::newRow("no extension") << "clip" << "clip_chapters.txt";
        QTest::newRow("two dots") << "a.b.mp4" << "a.b_chapters.txt";
    }

    void cancelled_save_as()
    {
        QFETCH(QString, input_name);
        QFETCH(QString, suggested_name);
        // A subfolder with a space in its name. The save dialog has to start in the folder of the
        // chosen file, not in the one above it, where the default input lies.
        const QString folder = media->filePath(QStringLiteral("my videos"));
        QVERIFY(QDir().mkpath(folder));
        const QString source = QDir(folder).filePath(input_name);
        QVERIFY(testing::write_bytes(source, input_bytes));
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        dialogs.answer_file(source);
        // An empty path stands for a dialog that was cancelled.
        dialogs.answer_file(QString());
        QCoro::waitFor(tab->extract_chapters());
        QCOMPARE(standin.invocations(), QList<QStringList>());
        QVERIFY2(dialogs.calls().size() == 2, qPrintable(dialogs.summary()));
        QCOMPARE(QDir(dialogs.calls()[1].initial_dir), QDir(folder));
        QCOMPARE(dialogs.calls()[1].initial_name, suggested_name);
        // Cancelling sets no message of its own, so the one shown before the save dialog stays.
        QCOMPARE(status(), QStringLiteral("Parsing chapters from MP4 info..."));
        QCOMPARE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
                 QStringList{input_name});
    }

    void save_failures_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("reason");
        QTest::newRow("missing folder") << "no such folder/out.txt" << "No such file or directory";
        QTest::newRow("a folder chosen") << "folder.txt" << "Is a directory";
    }

    void save_failures()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, reason);
        // This folder has the name of a text file, so choosing it gets as far as the attempt to
        // write and fails there.
        QVERIFY(QDir(media->path()).mkdir(QStringLiteral("folder.txt")));
        const QString path = media->filePath(chosen);
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        dialogs.answer_file(path);
        QCoro::waitFor(tab->extract_chapters());
        // Open, save and then the error: the failure is reported after the path was chosen.
        QVERIFY2(dialogs.calls().size() == 3, qPrintable(dialogs.summary()));
        const auto &error = dialogs.calls()[2];
        QCOMPARE(error.kind, QStringLiteral("error"));
        QCOMPARE(error.title, QStringLiteral("Error"));
        QVERIFY2(error.text.startsWith(QStringLiteral("File system error:\n")), qPrintable(error.text));
        QVERIFY2(error.text.contains(reason), qPrintable(error.text));
        QCOMPARE(status(), QStringLiteral("Error saving chapters"));
    }

    // Saved as a YouTube description, the chapters found say first what the
    // description changes; No writes nothing.
    // Saved in a format that writes ends, the last chapter ends with the
    // file the chapters were found in.
    void the_last_chapter_ends_with_the_file_data()
    {
        QTest::addColumn<ChapterFormat>("format");
        QTest::addColumn<QByteArray>("end");
        // The file lasts 187500 milliseconds, which is 3 minutes 7.500 seconds. The last chapter
        // starts at 60000 and has no successor to end it, so its end is the file's length:
        // 00:03:07.500 in WebVTT, and END=187500 in ffmpeg metadata.
        QTest::newRow("WebVTT") << ChapterFormat::WebVtt << QByteArray("00:01:00.000 --> 00:03:07.500");
        QTest::newRow("ffmpeg metadata") << ChapterFormat::FfMetadata << QByteArray("START=60000\nEND=187500");
    }
    void the_last_chapter_ends_with_the_file()
    {
        QFETCH(ChapterFormat, format);
        QFETCH(QByteArray, end);
        use_input(testing::make_test_mp4({{0, "Intro"}, {60000, "Talk"}}, {}, {}, 187500));
        Mp4BoxStandIn standin;
        ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        // The chosen filter decides the format, although the path ends in .txt for both rows.
        dialogs.answer_save(saved(), save_filter_of(format));
        QCoro::waitFor(tab->extract_chapters());
        // Line ends are made alike first, because the expected ffmpeg text runs over two lines.
        const QByteArray written = testing::read_bytes(saved()).replace("\r\n", "\n");
        QVERIFY2(written.contains(end), written.constData());
    }

    void youtube_save_says_what_changes()
    {
        // The first chapter starts at 4 seconds, but a YouTube description has to begin at 0:00,
        // so saving moves it and must say so.
        const ChapterList found{{"00:00:04.000", "A"}, {"00:01:00.000", "B"}, {"00:02:00.000", "C"}};
        const QString path = media->filePath(QStringLiteral("found.txt"));
        // No comes first, while the file does not exist yet. In the other order, the file written
        // after Yes would still be there and the check after No would fail.
        for (const bool yes : {false, true}) {
            ScriptedDialogs dialogs;
            dialogs.answer_save(path, save_filter_of(ChapterFormat::YouTube));
            dialogs.answer_yes_no(yes);
            tab->save_chapters(found, path, QString());
            QVERIFY2(dialogs.calls().size() == 2, qPrintable(dialogs.summary()));
            QVERIFY2(dialogs.calls()[1].text.contains(
                         QStringLiteral("The first chapter moved from 0:04 to 0:00.")),
                     qPrintable(dialogs.calls()[1].text));
            QCOMPARE(QFileInfo::exists(path), yes);
        }
        QCOMPARE(testing::read_bytes(path), QByteArray("0:00 - A\n1:00 - B\n2:00 - C\n"));
    }

    void save_path_without_write_access()
    {
#ifdef Q_OS_WIN
        QSKIP("Permissions are POSIX modes here");
#else
        // Permission bits do not stop root, so as root the test would find nothing refused. It
        // runs again as another user, whose result stands for this one.
        if (::geteuid() == 0)
            return run_as_unprivileged_user(QStringLiteral("save_path_without_write_access"));

        const QString locked = media->filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkdir(locked));
        const QString read_only = media->filePath(QStringLiteral("read-only.txt"));
        QVERIFY(testing::write_bytes(read_only, "old"));
        QVERIFY(QFile::setPermissions(read_only, QFile::ReadOwner));
        // Read and execute without write: the folder can be entered and listed, but no file can be
        // created in it.
        QVERIFY(QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner));
        // Asks the system whether writing is really refused. Without this, a user or file system
        // that ignores the modes would show up as a confusing failure further down.
        const bool bites = ::access(QFile::encodeName(locked).constData(), W_OK) != 0
                           && ::access(QFile::encodeName(read_only).constData(), W_OK) != 0;
        if (!bites)
            QFAIL("The permissions do not bite for this user");

        // Two ways to be refused: creating a file in a locked folder, and overwriting a read-only
        // file. The second lies in a writable folder, where putting a new file in its place would
        // be possible, so the file's own mode has to be respected.
        for (const QString &path : {QDir(locked).filePath(QStringLiteral("out.txt")), read_only}) {
            ScriptedDialogs dialogs;
            dialogs.answer_file(path);
            tab->save_chapters({{QStringLiteral("00:00:01.000"), QStringLiteral("A")}},
                               media->filePath(QStringLiteral("movie_chapters.txt")));
            QVERIFY2(dialogs.calls().size() == 2, qPrintable(dialogs.summary()));
            QCOMPARE(dialogs.calls()[1].kind, QStringLiteral("error"));
            QCOMPARE(dialogs.calls()[1].title, QStringLiteral("Error"));
            QCOMPARE(dialogs.calls()[1].text,
                     QStringLiteral("Permission denied. Cannot write to:\n") + path);
            QCOMPARE(status(), QStringLiteral("Error saving chapters"));
        }
        // A refused save leaves the old content as it was, not truncated, and puts nothing into
        // the locked folder.
        QCOMPARE(testing::read_bytes(read_only), QByteArray("old"));
        QVERIFY(QDir(locked).isEmpty());
        QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
#endif
    }

    void extracts_without_mp4box_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::newRow("missing MP4Box") << "mp4box";
        QTest::newRow("MP4Box not runnable") << "not runnable";
    }

    // The Extractor reads the file itself: it needs no MP4Box. A file it
    // cannot read is named so, without MP4Box's words when MP4Box cannot
    // give them.
    void extracts_without_mp4box()
    {
        QFETCH(QString, cause);
        Mp4BoxStandIn standin;
        // One row points to a path in a folder that does not exist, the other to a file that is
        // there but was not made executable.
        if (cause == QLatin1String("mp4box")) {
            tab->set_mp4box_path(media->filePath(QStringLiteral("no such folder/mp4box")));
        } else {
            const QString not_executable = media->filePath(QStringLiteral("mp4box"));
            tab->set_mp4box_path(not_executable);
            QVERIFY(testing::write_bytes(not_executable, "#!/bin/sh\n"));
        }
        ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        dialogs.answer_file(saved());
        QCoro::waitFor(tab->extract_chapters());
        QVERIFY2(dialogs.calls().size() == 2, qPrintable(dialogs.summary()));
        QCOMPARE(dialogs.calls()[1].kind, QStringLiteral("save"));
        QVERIFY(testing::read_bytes(saved()).contains("Part one"));

        // The same tab then gets a file it must refuse. use_input also renews the remembered
        // bytes, so cleanup still compares with the right content.
        use_input("just text\n");
        ScriptedDialogs refused;
        refused.answer_file(input);
        QCoro::waitFor(tab->extract_chapters());
        QVERIFY2(refused.calls().size() == 2, qPrintable(refused.summary()));
        QCOMPARE(refused.calls()[1].kind, QStringLiteral("error"));
        QVERIFY2(refused.calls()[1].text.startsWith(QStringLiteral("movie.mp4 is not a media file.")),
                 qPrintable(refused.calls()[1].text));
        // No details go with the message, which is where MP4Box's own words would otherwise stand.
        QCOMPARE(refused.calls()[1].details, QString());
        QCOMPARE(status(), QStringLiteral("Not an MP4 file"));
        QCOMPARE(standin.invocations(), QList<QStringList>());
    }

private:
    // Runs one test function of this program again as an unprivileged user,
    // from a copy that the user can reach; it must pass, not skip.
    void run_as_unprivileged_user(const QString &function)
    {
        // Placed directly under /tmp, because the redirected temporary folder may be closed to the
        // other user. QTemporaryDir gives access to its owner alone, so the folder has to be
        // opened explicitly below.
        QTemporaryDir area(QStringLiteral("/tmp/sorvane-unprivileged-XXXXXX"));
        QVERIFY(area.isValid());
        const QFileDevice::Permissions open_to_all =
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
            | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
        QVERIFY(QFile::setPermissions(area.path(), open_to_all));
        const QString program = area.filePath(QStringLiteral("test_program"));
        // The build folder may lie where the other user cannot go, so the program is copied to a
        // place that can be reached.
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        QVERIFY(QFile::setPermissions(program, open_to_all));
        const QString work = area.filePath(QStringLiteral("work"));
        QVERIFY(QDir().mkdir(work));
        // The child makes its own temporary folders in here, so this folder is writable for
        // everyone, unlike the rest of the area.
        QVERIFY(QFile::setPermissions(work, open_to_all | QFile::WriteGroup | QFile::WriteOther));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The temporary and home folders inherited from root would be out of the child's reach, so
        // both point to the work folder. The runtime folder belongs to the calling user and is
        // dropped.
        environment.insert(QStringLiteral("TMPDIR"), work);
        environment.insert(QStringLiteral("HOME"), work);
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setWorkingDirectory(work);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // setpriv changes the user and group and clears the additional groups, which could
        // otherwise still grant access. The function name as argument makes Qt Test run that one
        // function. The child is no longer root, so it takes the normal path and does not start
        // another copy.
        child.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                     QStringLiteral("--clear-groups"), program, function});
        QVERIFY2(child.waitForStarted(), "setpriv cannot be started");
        QVERIFY(child.waitForFinished(60000));
        const QString output = QString::fromLocal8Bit(child.readAll());
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(output));
        // A skipped test also exits with code 0, so the exit code alone would not prove that the
        // checks ran. The output has to hold the PASS line of this function and no SKIP.
        QVERIFY2(output.contains(QStringLiteral("PASS   : TestExtractorTab::%1()").arg(function))
                     && !output.contains(QStringLiteral("SKIP")),
                 qPrintable(output));
    }
};

// The generated main reads test function names from the command line, which
// run_as_unprivileged_user relies on to run a single test in the child.
QTEST_MAIN(TestExtractorTab)
#include "test_extractor_tab.moc"
