/*
 * Checks how MP4Box is searched for, how a failed search is worded, and how a version line is
 * picked out of a program's output. A fixture builds a small tree of folders and hands
 * locate_mp4box a search over it, so those results depend on the order of folders and names and
 * not on what the machine has installed. The searches for the platforms are compared as plain
 * values, made from an environment put together by hand. One test goes through the real PATH,
 * which it changes for a single search and puts back before it looks at the result.
 */
#include "core/mp4/mp4box_locator.h"
#include "test_helpers.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

using namespace sorvane;

namespace {

// A name as the system's programs carry it.
QString program_name(const QString &name)
{
#ifdef Q_OS_WIN
    // The expected paths are built with this function too, so the same data rows hold on Windows,
    // where mp4box becomes mp4box.exe.
    return name + QStringLiteral(".exe");
#else
    return name;
#endif
}

// Two folders of the search path and two install folders, in a temporary
// folder; the search looks for mp4box, then MP4Box.
class SearchFixture {
public:
    // The lists are filled in the body and not in an initialiser: search is declared before dir_,
    // so dir_ would not exist yet while search was being built, and at() needs it.
    SearchFixture()
    {
        for (const char *folder : {"path1", "path2", "folder1", "folder2"})
            QDir(dir_.path()).mkdir(QString::fromLatin1(folder));
        search.search_path = {at(QStringLiteral("path1")), at(QStringLiteral("path2"))};
        search.folders = {at(QStringLiteral("folder1")), at(QStringLiteral("folder2"))};
        search.names = {program_name(QStringLiteral("mp4box")), program_name(QStringLiteral("MP4Box"))};
        search.install_advice = QStringLiteral("Install it.");
    }

    bool isValid() const { return dir_.isValid(); }
    QString at(const QString &relative) const { return dir_.filePath(relative); }

    // "path1/mp4box": a program; "…:plain" a file that is no program;
    // "…:folder" a folder.
    bool make(const QString &entry)
    {
        // "path1/mp4box:plain" splits into the place path1/mp4box and the kind plain, and the
        // place splits again into folder and name. An entry must hold a slash, because where[1] is
        // read without a check.
        const QStringList parts = entry.split(QLatin1Char(':'));
        const QStringList where = parts[0].split(QLatin1Char('/'));
        const QString path = at(where[0] + QLatin1Char('/') + program_name(where[1]));
        // value(1) gives an empty string when the entry has no colon, and that case falls through
        // to the copied program at the end.
        const QString kind = parts.value(1);
        if (kind == QLatin1String("folder"))
            return QDir().mkdir(path);
        // The permissions leave out execution, so on Unix the file has the right name but cannot
        // be run.
        if (kind == QLatin1String("plain"))
            return testing::write_bytes(path, "#!/bin/sh\nexit 0\n")
                   && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        // QFile::copy carries the permissions over, so the copy can be run like its source. It
        // returns false when the target exists, so an entry listed twice fails the test.
        return QFile::copy(QStringLiteral(MP4BOX_STANDIN_BINARY), path);
    }

    Mp4BoxSearch search;

private:
    QTemporaryDir dir_;
};

} // namespace

// Qt Test calls the private slots one after another. A slot whose name ends in _data fills the
// table for the slot it is named after, which then runs once per row and reads that row with
// QFETCH or QTEST.
class TestMp4BoxLocator : public QObject {
    Q_OBJECT

private slots:
    void finds_the_first_program_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("expected"); // empty: nothing found
        // Spelling out the parameter types lets a row pass its entries as a plain braced list.
        const auto row = [](const char *name, QStringList entries, const char *expected) {
            QTest::newRow(name) << entries << QString::fromLatin1(expected);
        };
        row("lower-case name on the search path", {"path2/mp4box"}, "path2/mp4box");
        row("GPAC's own name", {"path2/MP4Box"}, "path2/MP4Box");
        row("both names in one folder: the first name", {"path1/MP4Box", "path1/mp4box"},
            "path1/mp4box");
        // Folders count before names: path1 is tried with both names before path2 is looked at, so
        // the second name in path1 beats the first name in path2.
        row("the search path in its order, whatever the name", {"path2/mp4box", "path1/MP4Box"},
            "path1/MP4Box");
        row("the search path before the folders", {"folder1/mp4box", "path2/MP4Box"},
            "path2/MP4Box");
        row("the folders in their order", {"folder2/mp4box", "folder1/MP4Box"}, "folder1/MP4Box");
        row("the last folder", {"folder2/MP4Box"}, "folder2/MP4Box");
        // A match by name that cannot be run does not end the search; it goes on through the
        // remaining folders until folder2.
        row("a file that is no program is passed over", {"path1/mp4box:plain", "folder2/mp4box"},
            "folder2/mp4box");
        row("a folder of that name is passed over", {"path1/MP4Box:folder", "path2/MP4Box"},
            "path2/MP4Box");
        row("nothing anywhere", {}, "");
        row("nothing that runs", {"path1/mp4box:plain", "folder1/MP4Box:folder"}, "");
    }

    void finds_the_first_program()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, expected);
#ifndef Q_OS_UNIX
        if (entries.join(QString()).contains(QLatin1String(":plain")))
            QSKIP("a file with the program extension counts as a program on Windows");
#endif
        SearchFixture fixture;
        QVERIFY(fixture.isValid());
        for (const QString &entry : entries)
            QVERIFY2(fixture.make(entry), qPrintable(entry));
        const Result<QString> found = locate_mp4box(fixture.search);
        if (expected.isEmpty()) {
            // value() is asked for only when something was found, so that building the message
            // cannot itself ask a failure for its value.
            QVERIFY2(!found, qPrintable(found ? found.value() : QString()));
            QCOMPARE(found.failure().kind, FailureKind::ProgramNotFound);
            return;
        }
        QVERIFY2(found, qPrintable(found ? QString() : found.failure().message));
        const QStringList where = expected.split(QLatin1Char('/'));
        QCOMPARE(found.value(),
                 fixture.at(where[0] + QLatin1Char('/') + program_name(where[1])));
    }

    // Every folder once, in the order looked at; the names; what to do.
    void not_found_says_where_it_looked_and_how_to_install()
    {
        SearchFixture fixture;
        QVERIFY(fixture.isValid());
        // folder1 now stands in both lists and path1 appears twice, once with a trailing slash.
        // The message must still name four folders, with folder1 in third place, where the search
        // first meets it.
        fixture.search.search_path << fixture.at(QStringLiteral("folder1"))
                                   << fixture.at(QStringLiteral("path1/"));
        const Result<QString> found = locate_mp4box(fixture.search);
        QVERIFY(!found);
        const auto line = [&](const char *folder) {
            return QStringLiteral("  ") + QDir::toNativeSeparators(fixture.at(QString::fromLatin1(folder)))
                   + QLatin1Char('\n');
        };
        QCOMPARE(found.failure().message,
                 QStringLiteral("MP4Box was not found.\nLooked for %1 or %2 in:\n")
                         .arg(program_name(QStringLiteral("mp4box")),
                              program_name(QStringLiteral("MP4Box")))
                     + line("path1") + line("path2") + line("folder1") + line("folder2")
                     + QStringLiteral("Install it.\nOr choose the program under Settings."));

        // With both lists empty there is no folder to name, so the message has a wording of its
        // own instead of a heading with nothing under it.
        fixture.search.search_path.clear();
        fixture.search.folders.clear();
        QCOMPARE(locate_mp4box(fixture.search).failure().message,
                 QStringLiteral("MP4Box was not found.\nLooked for %1 or %2 on the search path, "
                                "which is empty.\nInstall it.\nOr choose the program under Settings.")
                     .arg(program_name(QStringLiteral("mp4box")),
                          program_name(QStringLiteral("MP4Box"))));

        // This failure is about one given path, not a search. Only its start and end are compared,
        // because the advice between them differs by platform.
        const Failure at = mp4box_not_found_at(fixture.at(QStringLiteral("gone/MP4Box")));
        QCOMPARE(at.kind, FailureKind::ProgramNotFound);
        QVERIFY2(at.message.startsWith(
                     QStringLiteral("MP4Box was not found.\nLooked for:\n  ")
                     + QDir::toNativeSeparators(fixture.at(QStringLiteral("gone/MP4Box"))) + '\n'),
                 qPrintable(at.message));
        QVERIFY2(at.message.endsWith(QStringLiteral("https://gpac.io.\nOr choose the program under Settings.")),
                 qPrintable(at.message));
    }

    void platform_searches_data()
    {
        QTest::addColumn<Mp4BoxPlatform>("platform");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("program_files"); // empty: not set
        QTest::addColumn<QStringList>("search_path");
        QTest::addColumn<QStringList>("folders");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("advice");
        const QStringList unix_names{QStringLiteral("mp4box"), QStringLiteral("MP4Box")};
        // The double colon and the final colon leave empty parts in PATH. These do not become
        // folders: of four parts, two remain.
        QTest::newRow("Linux and the like")
            << Mp4BoxPlatform::Other << "/usr/bin::/home/u/bin:" << ""
            << QStringList{"/usr/bin", "/home/u/bin"}
            << QStringList{"/usr/local/bin", "/opt/gpac/bin"} << unix_names
            << "To install it: the distribution's gpac package, or a build from https://gpac.io.";
        QTest::newRow("macOS")
            << Mp4BoxPlatform::MacOS << "/usr/bin:/bin" << ""
            << QStringList{"/usr/bin", "/bin"}
            << QStringList{"/Applications/GPAC.app/Contents/MacOS", "/opt/homebrew/bin",
                           "/usr/local/bin"}
            << unix_names
            << "To install it: brew install gpac, or the GPAC installer from https://gpac.io.";
        const QStringList windows_names{QStringLiteral("mp4box.exe"), QStringLiteral("MP4Box.exe")};
        const QString windows_advice =
            QStringLiteral("To install it, run the GPAC installer from https://gpac.io.");
        // The separator follows the platform asked for, not the system the test runs on; splitting
        // at colons would cut C:\Windows\system32 in two. The GPAC folder is joined on with a
        // forward slash.
        QTest::newRow("Windows")
            << Mp4BoxPlatform::Windows << "C:\\Windows\\system32;;D:\\Tools" << "E:\\Programs"
            << QStringList{"C:\\Windows\\system32", "D:\\Tools"} << QStringList{"E:\\Programs/GPAC"}
            << windows_names << windows_advice;
        // An empty PATH gives an empty list, not a list with one empty folder, and a missing
        // ProgramFiles falls back to C:\Program Files.
        QTest::newRow("Windows without ProgramFiles")
            << Mp4BoxPlatform::Windows << "" << "" << QStringList{}
            << QStringList{"C:\\Program Files/GPAC"} << windows_names << windows_advice;
    }

    void platform_searches()
    {
        QFETCH(Mp4BoxPlatform, platform);
        QFETCH(QString, path);
        QFETCH(QString, program_files);
        // Starts out empty, so the machine's own PATH and ProgramFiles cannot leak into the
        // result.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("PATH"), path);
        if (!program_files.isEmpty())
            environment.insert(QStringLiteral("ProgramFiles"), program_files);
        const Mp4BoxSearch search = mp4box_search_for(platform, environment);
        QTEST(search.search_path, "search_path");
        QTEST(search.folders, "folders");
        QTEST(search.names, "names");
        QTEST(search.install_advice, "advice");
    }

    // This system's search takes the search path as it is when it looks.
    void default_search_reads_the_path_when_it_looks()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = dir.filePath(program_name(QStringLiteral("MP4Box")));
        QVERIFY(QFile::copy(QStringLiteral(MP4BOX_STANDIN_BINARY), program));
        // Kept as raw bytes and not decoded, so that PATH is put back exactly as it was.
        const QByteArray old_path = qgetenv("PATH");
        // The folder goes in front, so its program wins over an MP4Box installed further along the
        // path.
        qputenv("PATH", QFile::encodeName(QDir::toNativeSeparators(dir.path()) + QDir::listSeparator())
                            + old_path);
        const Result<QString> found = locate_mp4box(default_mp4box_search());
        // Put back before the checks: a failing QVERIFY2 leaves the function at once, and the
        // slots that follow would run with the changed PATH.
        qputenv("PATH", old_path);
        QVERIFY2(found, qPrintable(found ? QString() : found.failure().message));
        QCOMPARE(found.value(), program);
    }

    void version_lines_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<QString>("line");
        QTest::newRow("GPAC 2.4") << "MP4Box - GPAC version 2.4-revrelease\n(c) 2000-2024 Telecom Paris\n"
                                  << "MP4Box - GPAC version 2.4-revrelease";
        QTest::newRow("after other lines") << "warning: something\nMP4Box - GPAC version 1.0.1\n"
                                           << "MP4Box - GPAC version 1.0.1";
        // The colour sequences on both sides are gone from the returned line.
        QTest::newRow("coloured") << "\x1b[32mMP4Box - GPAC version 2.2\x1b[0m\n"
                                  << "MP4Box - GPAC version 2.2";
        QTest::newRow("another program") << "ls: invalid option -- 'e'\n" << "";
        // The name has to end where MP4Box ends; a longer word that merely begins with it gives an
        // empty result, the sign for no version line.
        QTest::newRow("a word that starts with MP4Box") << "MP4Boxer version 3\n" << "";
        QTest::newRow("nothing") << "" << "";
    }

    void version_lines()
    {
        QFETCH(QString, output);
        QTEST(mp4box_version_line(output), "line");
    }
};

// Runs the slots under a QCoreApplication, without a display. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestMp4BoxLocator)
#include "test_mp4box_locator.moc"
