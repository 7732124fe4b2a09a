/*
 * Exercises the reading of chapter lists from "time name" text, their writing back to text, and
 * the file operations around both. Bytes go through read_chapter_text, whose result separates a
 * failure (the bytes could not be had or decoded) from a refusal (a decoded line is no chapter),
 * and ok() has to agree with them. The file tests work in a temporary folder of their own and tell
 * failures apart by kind and mostly by errno message too. No state passes from one test to the
 * next, so they can run alone or in any order.
 */
#include "test_helpers.h"
#include "core/files/files.h"
#include "core/chapters/chapter_text_file.h"
#include "system_conditions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace sorvane;
using sorvane::testing::PermissionsRestorer;
using sorvane::testing::ScopedFileSizeLimit;

using namespace sorvane::testing;

namespace {

// Builds the expected message from an errno value, so the tests pin down which system error was
// reported without spelling out its wording, which differs between platforms.
QString error_text(int error_number)
{
    return failure_from_errno(error_number).message;
}

// Owner and User flags are set together. On Unix both map to the owner's bits, so this comes to
// mode 0400.
constexpr auto READ_ONLY = QFileDevice::ReadOwner | QFileDevice::ReadUser;
// On a folder, read permission lists the entries and execute permission reaches the files in it.
// With write permission absent, no entry can be created, renamed or removed there.
constexpr auto READ_AND_ENTER = QFileDevice::ReadOwner | QFileDevice::ReadUser
                                | QFileDevice::ExeOwner | QFileDevice::ExeUser;

} // namespace

// Qt Test runs the private slots as tests. A slot whose name ends in _data fills the table for the
// slot of the same name, which then runs once per row.
class TestChapterTextFile : public QObject {
    Q_OBJECT

private slots:
    // Each row holds the input bytes, the chapters expected as "time|name" and, for a refusal, its
    // title and text. A refused input is expected to yield an empty list, even when good lines
    // come before the bad one.
    void reading_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("refusal_title"); // empty: no refusal
        QTest::addColumn<QString>("refusal_text");

        // Shared by the three line-end rows: LF, CR LF and CR alone must give the very same
        // chapters.
        const QStringList intro_part{"00:00:00.000|Intro", "00:05:30.250|Part two"};
        QTest::newRow("LF") << QByteArray("00:00:00.000 Intro\n00:05:30.250 Part two\n")
                            << intro_part << "" << "";
        QTest::newRow("CR LF") << QByteArray("00:00:00.000 Intro\r\n00:05:30.250 Part two\r\n")
                               << intro_part << "" << "";
        // The last line has no line end here and must still count as a chapter.
        QTest::newRow("lone CR") << QByteArray("00:00:00.000 Intro\r00:05:30.250 Part two")
                                 << intro_part << "" << "";
        // 5:30.250 becomes 00:05:30.250 and 0:00 becomes 00:00:00.000. The zero time stays last,
        // which shows that the reader does not sort.
        QTest::newRow("short and long forms normalised, file order kept")
            << QByteArray("5:30.250 Intro\n1:02:03 Scene\n0:00 Start\n")
            << QStringList{"00:05:30.250|Intro", "01:02:03.000|Scene", "00:00:00.000|Start"}
            << "" << "";
        // The first run of white space after the time is the separator, taken whole: in the second
        // line that is space, tab, space, space. The tab inside "Tabbed name" belongs to the name,
        // while the space at the line's end is trimmed.
        QTest::newRow("tab separator, inner spaces kept")
            << QByteArray("1:00\tName  with   spaces\n 2:00 \t  Tabbed\tname \n")
            << QStringList{"00:01:00.000|Name  with   spaces", "00:02:00.000|Tabbed\tname"}
            << "" << "";
        // A no-break space stands before the time, an em space after it and an ideographic space
        // at the end. The literals are broken after some escapes because a hex escape swallows
        // every hex digit that follows: without the break, the "1" of the time and the "C" of the
        // name would be read as part of the escape.
        QTest::newRow("Unicode white space trimmed and splitting")
            << QByteArray("\xc2\xa0" "1:00\xe2\x80\x83" "Caf\xc3\xa9 \xe2\x98\x95\xe3\x80\x80\n")
            << QStringList{QString::fromUtf8("00:01:00.000|Caf\xc3\xa9 \xe2\x98\x95")} << "" << "";
        // No chapters is a valid result: the list is empty, yet ok() is expected to be true.
        QTest::newRow("empty file") << QByteArray() << QStringList() << "" << "";
        QTest::newRow("blank lines only") << QByteArray("\n  \r\n\t\r\n") << QStringList() << ""
                                          << "";

        // A single field is enough if it reads as a time; the name is then empty, hence nothing
        // after the bar in "00:05:00.000|".
        QTest::newRow("a time alone: a chapter without a name")
            << QByteArray("\n  \n00:00:00.000 A\n\n   00:05:00   \n1:00 B\n")
            << QStringList{"00:00:00.000|A", "00:05:00.000|", "00:01:00.000|B"} << "" << "";
        QTest::newRow("single field, blank lines counted")
            << QByteArray("\n  \n00:00:00.000 A\n\n   Alone   \n1:00 B\n") << QStringList()
            << "Warning" << "Invalid format on line 5:\nAlone";
        QTest::newRow("CR LF counts once per line")
            << QByteArray("\r\n\r\nAlone\r\n") << QStringList() << "Warning"
            << "Invalid format on line 3:\nAlone";
        QTest::newRow("LF then CR are two line ends")
            << QByteArray("1:00 A\n\rAlone") << QStringList() << "Warning"
            << "Invalid format on line 3:\nAlone";
        // With a second field present, a first field that is no time is an "Error" about the time;
        // a lone field that is no time is a "Warning" about the format. Only the first field is
        // quoted.
        QTest::newRow("bad time shown as read")
            << QByteArray("1:00 A\n\t1h20m  Scene\n") << QStringList() << "Error"
            << "Invalid time format on line 2:\n1h20m";
        QTest::newRow("signed time") << QByteArray("-1:00 Before\n") << QStringList() << "Error"
                                     << "Invalid time format on line 1:\n-1:00";
        // Left in place, the mark would become part of the first field, and the time would no
        // longer read.
        QTest::newRow("a byte-order mark is dropped")
            << QByteArray("\xef\xbb\xbf" "00:00:00.000 Intro\n") << QStringList{"00:00:00.000|Intro"}
            << "" << "";
        QTest::newRow("a byte-order mark before a blank line")
            << QByteArray("\xef\xbb\xbf\n1:00 A\n") << QStringList{"00:01:00.000|A"} << "" << "";
    }

    void reading()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, expected);
        QFETCH(QString, refusal_title);
        QFETCH(QString, refusal_text);

        const ChapterTextRead read = read_chapter_text(bytes);
        QVERIFY(!read.failure);
        QCOMPARE(chapter_rows(read.entries), expected);
        // An empty title column means the row expects success.
        if (refusal_title.isEmpty()) {
            // The message expression may be evaluated even when the check passes, so it tests
            // refusal before reading through it.
            QVERIFY2(!read.refusal, qPrintable(read.refusal ? read.refusal->text() : QString()));
            QVERIFY(read.ok());
        } else {
            QVERIFY(read.refusal);
            QVERIFY(!read.ok());
            QCOMPARE(read.refusal->title(), refusal_title);
            QCOMPARE(read.refusal->text(), refusal_text);
        }
    }

    void invalid_utf8_is_a_decoding_failure_data()
    {
        // The second row ends after the first byte of a two-byte sequence. In the third, 0xE9
        // announces a three-byte sequence but a line feed follows.
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("bad byte") << QByteArray("1:00 A\n1:00 B\xff\n");
        QTest::newRow("cut-off sequence") << QByteArray("1:00 Caf\xc3");
        QTest::newRow("Latin-1 text") << QByteArray("1:00 Caf\xe9\n");
        // The whole file is decoded before any line is looked at.
        QTest::newRow("after a refused line") << QByteArray("Alone\n1:00 \xff\n");
    }

    void invalid_utf8_is_a_decoding_failure()
    {
        QFETCH(QByteArray, bytes);
        const ChapterTextRead read = read_chapter_text(bytes);
        // Decoding is all or nothing: "1:00 A" before the bad byte is not returned, and the
        // failure takes the place of any refusal an earlier line would have earned.
        QVERIFY(read.failure);
        QCOMPARE(read.failure->kind, FailureKind::Decoding);
        QVERIFY(!read.refusal);
        QVERIFY(read.entries.isEmpty());
    }

    void writing_data()
    {
        QTest::addColumn<QString>("line_end");
        QTest::newRow("LF") << "\n";
        QTest::newRow("CR LF") << "\r\n";
    }

    void writing()
    {
        QFETCH(QString, line_end);
        // The times are already in the form the reader produces, which the comparison after
        // reading back depends on. The double space must survive, and the hours field may grow
        // past two digits.
        const ChapterList chapters{{"00:00:00.000", "Intro"},
                                   {"01:02:03.004", "Two  words"},
                                   {"100:00:00.000", QString::fromUtf8("Caf\xc3\xa9 \xe2\x98\x95")}};
        const QByteArray end = line_end.toLatin1();
        const QByteArray expected = "00:00:00.000 Intro" + end + "01:02:03.004 Two  words" + end
                                    + "100:00:00.000 Caf\xc3\xa9 \xe2\x98\x95" + end;
        const QByteArray bytes = format_chapter_text(chapters, line_end);
        QCOMPARE(bytes, expected); // no byte-order mark, every line ended
        // An empty list gives no bytes at all, not a lone line end.
        QCOMPARE(format_chapter_text({}, line_end), QByteArray());

        // What is written reads back as the same list.
        const ChapterTextRead read = read_chapter_text(bytes);
        QVERIFY(read.ok());
        QCOMPARE(read.entries, chapters);
    }

    void reading_files_by_kind()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("list.txt"));
        QVERIFY(write_bytes(path, "0:10 Ten\n"));
        ChapterTextRead read = read_chapter_text_file(path);
        QVERIFY(read.ok());
        QCOMPARE(chapter_rows(read.entries), QStringList{"00:00:10.000|Ten"});

        read = read_chapter_text_file(dir.filePath(QStringLiteral("missing.txt")));
        QVERIFY(read.failure);
        QCOMPARE(read.failure->kind, FailureKind::NotFound);
        QCOMPARE(read.failure->message, error_text(ENOENT));

        // The path runs through a regular file as if it were a folder. Unix reports this as
        // ENOTDIR rather than ENOENT, and it still has to count as NotFound.
        read = read_chapter_text_file(dir.filePath(QStringLiteral("list.txt/x")));
        QVERIFY(read.failure);
        QCOMPARE(read.failure->kind, FailureKind::NotFound);

        // A folder exists but cannot be read as a file, so this is a SystemError and not NotFound.
        read = read_chapter_text_file(dir.path());
        QVERIFY(read.failure);
        QCOMPARE(read.failure->kind, FailureKind::SystemError);
        QCOMPARE(read.failure->message, error_text(EISDIR));
    }

    void atomic_write_replaces_whole_file()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.txt"));
        // The call returns a failure or nothing, so the negation means that the write succeeded.
        QVERIFY(!write_text_file_atomically(path, "a long first content\n"));
        QCOMPARE(read_bytes(path), QByteArray("a long first content\n"));
        // Shorter than the first content: a write over the old bytes without truncation would
        // leave a tail behind.
        QVERIFY(!write_text_file_atomically(path, "short\n"));
        QCOMPARE(read_bytes(path), QByteArray("short\n"));
        // Empty content must leave an empty file, not remove it; the folder listing below confirms
        // that the file is still there.
        QVERIFY(!write_text_file_atomically(path, QByteArray()));
        QCOMPARE(read_bytes(path), QByteArray());
        // Nothing else is left in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{"list.txt"});
    }

    void atomic_write_failures_by_kind()
    {
        QTemporaryDir dir;
        // The parent folder is missing, and the write reports that instead of creating it.
        auto failure = write_text_file_atomically(dir.filePath(QStringLiteral("gone/list.txt")), "x");
        QVERIFY(failure);
        QCOMPARE(failure->kind, FailureKind::NotFound);
        QCOMPARE(failure->message, error_text(ENOENT));

        // The target is a folder with a file in it. The write must fail with EISDIR and leave the
        // contents alone.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        QVERIFY(write_bytes(dir.filePath(QStringLiteral("folder/inside")), "kept"));
        failure = write_text_file_atomically(dir.filePath(QStringLiteral("folder")), "x");
        QVERIFY(failure);
        QCOMPARE(failure->kind, FailureKind::SystemError);
        QCOMPARE(failure->message, error_text(EISDIR));
        QCOMPARE(read_bytes(dir.filePath(QStringLiteral("folder/inside"))), QByteArray("kept"));
    }

    void failed_write_leaves_old_file()
    {
#ifndef Q_OS_UNIX
        QSKIP("needs a file size limit");
#else
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("list.txt"));
        // These 17 bytes are written before the limit applies. The new content has 4096 bytes
        // against a limit of 100, so the write breaks off partway.
        QVERIFY(write_bytes(path, "00:00:00.000 Old\n"));
        const QByteArray content(4096, 'x');
        // Declared outside the block so that the result can be checked once the limit's scope has
        // ended.
        MaybeFailure failure;
        {
            ScopedFileSizeLimit limit(100);
            QVERIFY(limit.active());
            failure = write_text_file_atomically(path, content);
        }
        QVERIFY(failure);
        QCOMPARE(failure->kind, FailureKind::SystemError);
        QCOMPARE(failure->message, error_text(EFBIG));
        QCOMPARE(read_bytes(path), QByteArray("00:00:00.000 Old\n"));
        // The partly written data must not stay behind as a second file either.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{"list.txt"});
#endif
    }

    void permission_failures()
    {
        // On Unix a privileged user passes permission checks, so the EACCES cases below need a
        // process without such rights.
        SORVANE_RUN_WITHOUT_PRIVILEGES();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());

        // Unreadable file.
        const QString secret = dir.filePath(QStringLiteral("secret.txt"));
        QVERIFY(write_bytes(secret, "1:00 A\n"));
        QVERIFY(QFile::setPermissions(secret, QFileDevice::WriteOwner));
        ChapterTextRead read = read_chapter_text_file(secret);
        QVERIFY(read.failure);
        QCOMPARE(read.failure->kind, FailureKind::PermissionDenied);
        QCOMPARE(read.failure->message, error_text(EACCES));

        // Read-only file in a writable folder: not replaced.
        const QString locked = dir.filePath(QStringLiteral("locked.txt"));
        QVERIFY(write_bytes(locked, "old\n"));
        // Renaming a new file over an old one needs write permission on the folder only, so a bare
        // rename would replace this file. The write has to respect the file's own permissions as
        // well.
        QVERIFY(QFile::setPermissions(locked, READ_ONLY));
        auto failure = write_text_file_atomically(locked, "new\n");
        QVERIFY(failure);
        QCOMPARE(failure->kind, FailureKind::PermissionDenied);
        QCOMPARE(failure->message, error_text(EACCES));
        QCOMPARE(read_bytes(locked), QByteArray("old\n"));

        // A folder that takes no new files.
        const QString closed = dir.filePath(QStringLiteral("closed"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("closed")));
        const QString writable = closed + QStringLiteral("/writable.txt");
        QVERIFY(write_bytes(writable, "a longer old content\n"));
        // Declared after dir and therefore destroyed before it, also when a check returns early:
        // the folder must be writable again by the time QTemporaryDir removes it.
        PermissionsRestorer restore_closed(closed);
        QVERIFY(QFile::setPermissions(closed, READ_AND_ENTER));
        // Proves that the permissions really take effect here; otherwise the next cases would test
        // nothing.
        QVERIFY2(!write_bytes(closed + QStringLiteral("/probe"), "x"),
                 "the folder still takes new files");

        failure = write_text_file_atomically(closed + QStringLiteral("/new.txt"), "x");
        QVERIFY(failure);
        QCOMPARE(failure->kind, FailureKind::PermissionDenied);
        QCOMPARE(failure->message, error_text(EACCES));

        // ...but a writable file in it is written in place.
        QVERIFY(!write_text_file_atomically(writable, "new\n"));
        // Shorter than the old content, so writing in place must also truncate.
        QCOMPARE(read_bytes(writable), QByteArray("new\n"));

        // A folder that cannot be entered.
        QVERIFY(QFile::setPermissions(closed, QFileDevice::Permissions()));
        // Without execute permission on the folder, even a readable and writable file in it cannot
        // be reached. Both directions must report PermissionDenied, not NotFound.
        read = read_chapter_text_file(writable);
        QVERIFY(read.failure);
        QCOMPARE(read.failure->kind, FailureKind::PermissionDenied);
        failure = write_text_file_atomically(writable, "x");
        QVERIFY(failure);
        QCOMPARE(failure->kind, FailureKind::PermissionDenied);
    }
};

// Runs with a QCoreApplication and no GUI. The class is declared in a .cpp file, so its moc output
// has to be included below.
QTEST_GUILESS_MAIN(TestChapterTextFile)
#include "test_chapter_text_file.moc"
