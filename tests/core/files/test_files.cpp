/*
 * Checks naming, saving, placing, reading and cleaning up of files, plus text decoding, against
 * real files in temporary folders. A test of an output asks create_temporary_output for a path,
 * writes the bytes there itself and hands the path to put_in_place, with the identity of the file
 * agreed on earlier or with nothing. Slots ending in _data only fill tables, and the slot of the
 * same name fetches one row per run. Where a call returns a MaybeFailure, a true value means it
 * failed, so a negated call is the one that worked. The tests share no state; each makes its own
 * folder, which goes when the test returns.
 */
#include "test_helpers.h"
#include "core/files/failure_messages.h"
#include "core/files/files.h"
#include "system_conditions.h"
#include "core/text/text_codec.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

using namespace sorvane;

using namespace sorvane::testing;

namespace {

} // namespace

// Qt Test runs the private slots in turn and pairs each _data slot with its test by name, so the
// two have to be renamed together. As Q_OBJECT stands in a .cpp file, the moc output is included
// at the end.
class TestCommonFiles : public QObject {
    Q_OBJECT

private slots:
    // The suffix goes before the last dot of the file name, so "/v/a.b.mp4" becomes
    // "/v/a.b_x.mp4". A name with no dot, or with dots only at its start, has no extension and
    // takes the suffix at its end.
    void output_paths_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("plain") << "/v/movie.mp4" << "/v/movie_x.mp4";
        QTest::newRow("capital extension") << "/v/Movie.MP4" << "/v/Movie_x.MP4";
        QTest::newRow("no extension") << "/v/clip" << "/v/clip_x";
        QTest::newRow("last dot counts") << "/v/a.b.mp4" << "/v/a.b_x.mp4";
        // The search for the dot has to stop at the last slash; over the whole path it would split
        // the folder's name and give "/v_x.d/clip".
        QTest::newRow("dot in folder only") << "/v.d/clip" << "/v.d/clip_x";
        QTest::newRow("leading dot only") << "/v/.hidden" << "/v/.hidden_x";
        // The last dot here is the second character, so a check for a dot in first place alone
        // would take "x" for an extension.
        QTest::newRow("leading dots only") << "/v/..x" << "/v/..x_x";
        QTest::newRow("leading dot and extension") << "/v/.a.mp4" << "/v/.a_x.mp4";
        // A dot at the very end counts as an empty extension and stays last.
        QTest::newRow("trailing dot") << "/v/clip." << "/v/clip_x.";
        QTest::newRow("spaces") << "/my videos/a b.mp4" << "/my videos/a b_x.mp4";
        QTest::newRow("relative") << "movie.mp4" << "movie_x.mp4";
    }

    void output_paths()
    {
        QFETCH(QString, input);
        QFETCH(QString, output);
        QCOMPARE(output_path_for(input, QStringLiteral("_x")), output);
    }

    // A path without a slash is its own file name and comes back whole.
    void file_names()
    {
        QCOMPARE(path_file_name(QStringLiteral("/a/b/c.txt")), QStringLiteral("c.txt"));
        QCOMPARE(path_file_name(QStringLiteral("c.txt")), QStringLiteral("c.txt"));
    }

    // MP4Box's output goes into a hidden folder of its own next to the
    // output, held while its object lives; the file then takes the output's
    // place in one step and gets the access rules of a file it replaces.
    // The emptied folder goes with the object, which leaves the placed
    // output alone.
    void temporary_output_put_in_place()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString output = dir.filePath(QStringLiteral("movie_x.mp4"));
        // Two temporaries for one output exist at the same time, as two runs on the same file
        // would have them. The second is kept unused until the output exists, for the replacement
        // further down.
        Result<TemporaryOutput> first = create_temporary_output(output);
        Result<TemporaryOutput> second = create_temporary_output(output);
        QVERIFY(first && second);
        QVERIFY(first->path() != second->path());
        const QFileInfo made(first->path());
        // The file keeps the output's own name; what tells two temporaries apart is the folder
        // around it.
        QCOMPARE(made.fileName(), QStringLiteral("movie_x.mp4"));
        QVERIFY(!made.exists()); // MP4Box makes the file
        const QFileInfo folder(made.absolutePath());
        QVERIFY(folder.isDir());
        // The folder is a sibling of the output, so the final move stays within one file system,
        // where a rename can take the place in a single step.
        QCOMPARE(folder.absolutePath(), QFileInfo(output).absolutePath());
        QVERIFY2(folder.fileName().startsWith(QStringLiteral(".movie_x.mp4.")), qPrintable(folder.fileName()));

        QVERIFY(write_bytes(first->path(), "new"));
        // No agreement is passed, which is enough while nothing stands at the output.
        QCOMPARE(put_in_place(first->path(), output, std::nullopt).value(), Placement::Placed);
        QCOMPARE(read_bytes(output), QByteArray("new"));
        QVERIFY(!QFileInfo::exists(first->path()));
        { const TemporaryOutput gone = std::move(first.value()); }
        // The static exists() asks the disk again, while a QFileInfo object may answer from what
        // it cached before the folder went.
        QVERIFY(!QFileInfo::exists(folder.filePath()));
        QCOMPARE(read_bytes(output), QByteArray("new"));

#ifdef Q_OS_UNIX
        // A plain older file that the user agreed to replace: its access
        // rules pass to the new one.
        QVERIFY(QFile::setPermissions(output, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QVERIFY(write_bytes(second->path(), "newer"));
        // The identity is taken in the call itself, after the permissions were set, so nothing can
        // change between agreement and placement.
        QCOMPARE(put_in_place(second->path(), output, file_identity(output)).value(),
                 Placement::Placed);
        QCOMPARE(read_bytes(output), QByteArray("newer"));
        // The mask picks three bits, and only ReadGroup may be left of them: the group's read
        // access was carried over, with no write access for the group and no read access for
        // others.
        QCOMPARE(QFileInfo(output).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther),
                 QFile::ReadGroup);
#endif
        { const TemporaryOutput gone = std::move(second.value()); }
        // A discarded one leaves nothing.
        {
            // This one is destroyed at the closing brace without being placed, with a half-written
            // file still in its folder.
            const Result<TemporaryOutput> third = create_temporary_output(output);
            QVERIFY(third && write_bytes(third->path(), "partial"));
        }
        // Hidden entries are listed too, since the temporary folders start with a dot and a plain
        // listing would miss one left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("movie_x.mp4")});

        // The parent folder "gone" does not exist; it is reported as missing and not created on
        // the way.
        const Result<TemporaryOutput> nowhere =
            create_temporary_output(dir.filePath(QStringLiteral("gone/x.mp4")));
        QVERIFY(!nowhere);
        QCOMPARE(nowhere.failure().kind, FailureKind::NotFound);
    }

    // What stands at the output is replaced only when it is the file the
    // user agreed to replace, unchanged; anything else stays as it is and
    // the placement says so (the caller asks again).
    void placement_replaces_only_the_agreed_file_data()
    {
        QTest::addColumn<QString>("standing"); // what stands at the output when asked
        QTest::addColumn<bool>("agreed");      // the user agreed to replace it
        QTest::addColumn<QString>("then");     // what happens before the placement
        QTest::addColumn<bool>("placed");
        QTest::newRow("nothing there") << "" << false << "" << true;
        QTest::newRow("agreed file") << "old" << true << "" << true;
        // The agreement is for the link itself, so the link gives way to a regular file and the
        // file it pointed to keeps its bytes.
        QTest::newRow("agreed link, replaced itself") << "link" << true << "" << true;
        QTest::newRow("appeared during the write") << "" << false << "appear" << false;
        // The agreement dates from when nothing stood there, so it does not cover a file that came
        // later.
        QTest::newRow("appeared, an older agreement") << "" << true << "appear" << false;
        // The rewrite also changes the length, from 12 to 20 bytes, so the row does not depend on
        // how finely the file system keeps times.
        QTest::newRow("agreed file rewritten") << "old" << true << "rewrite" << false;
        // The other file has the same bytes and length, so comparing contents or sizes would not
        // notice the swap.
        QTest::newRow("agreed file swapped for another") << "old" << true << "swap" << false;
        QTest::newRow("existing file, never agreed") << "old" << false << "" << false;
    }

    // The order is that of a real run: something stands at the output, the agreement is taken, the
    // temporary is written, the output may change, and only then is the file placed. Taking the
    // agreement after the change would make the refused rows pass as placed.
    void placement_replaces_only_the_agreed_file()
    {
        QFETCH(QString, standing);
        QFETCH(bool, agreed);
        QFETCH(QString, then);
        QFETCH(bool, placed);
        if (standing == QLatin1String("link"))
            SORVANE_REQUIRE_LINKS();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The two names are those of an input and its output; the link row points the output at
        // the input, the file that must not be lost.
        const QString output = dir.filePath(QStringLiteral("a_no_chapters.m4a"));
        const QString victim = dir.filePath(QStringLiteral("a.m4a"));
        QVERIFY(write_bytes(victim, "the input"));
        if (standing == QLatin1String("old"))
            QVERIFY(write_bytes(output, "older output"));
        if (standing == QLatin1String("link"))
            QVERIFY(make_link(victim, output, false));
        std::optional<FileIdentity> agreement;
        if (agreed)
            agreement = file_identity(output);

        Result<TemporaryOutput> temporary = create_temporary_output(output);
        QVERIFY(temporary && write_bytes(temporary->path(), "new"));
        if (then == QLatin1String("appear"))
            QVERIFY(write_bytes(output, "appeared"));
        if (then == QLatin1String("rewrite"))
            QVERIFY(write_bytes(output, "older output, longer"));
        if (then == QLatin1String("swap")) {
            // The second file is written while the first still exists, so the file system cannot
            // give both the same file number. Removing first and writing again could reuse it and
            // make the swap invisible.
            QVERIFY(write_bytes(output + QStringLiteral(".other"), "older output"));
            QVERIFY(QFile::remove(output));
            QVERIFY(QFile::rename(output + QStringLiteral(".other"), output));
        }
        // Reading through a link would give the input's bytes. The link row ends as placed, where
        // this value is not used.
        const QByteArray before = QFileInfo(output).isSymLink() ? QByteArray() : read_bytes(output);

        const Result<Placement> result = put_in_place(temporary->path(), output, agreement);
        // A refused placement is still a successful Result; it is the Placement inside that says
        // the file was not moved.
        QVERIFY(result);
        QCOMPARE(result.value() == Placement::Placed, placed);
        QCOMPARE(read_bytes(victim), QByteArray("the input"));
        if (placed) {
            QVERIFY(!QFileInfo(output).isSymLink());
            QCOMPARE(read_bytes(output), QByteArray("new"));
        } else {
            QCOMPARE(read_bytes(output), before);
            QCOMPARE(read_bytes(temporary->path()), QByteArray("new")); // for another question
        }
    }

    // Temporary names fit wherever the final name fits: the part taken from
    // the user's name is shortened, never the user's name itself.
    void names_near_the_limit_data()
    {
        // The count is for the whole name with its four-byte extension: 250 means 246 letters and
        // ".mp4", and 254 with two-byte characters means 125 of them and the extension.
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("multibyte"); // a name of two-byte characters, cut between them
        QTest::newRow("250 bytes") << 250 << false;
        QTest::newRow("255 bytes") << 255 << false;
        QTest::newRow("254 bytes of two-byte characters") << 254 << true;
    }

    void names_near_the_limit()
    {
        QFETCH(int, bytes);
        QFETCH(bool, multibyte);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString unit = multibyte ? QStringLiteral("\u00e9") : QStringLiteral("n");
        const int unit_bytes = multibyte ? 2 : 1;
        // The two extensions take the two ways of writing: ".txt" is saved atomically, ".mp4" goes
        // through a temporary output and a placement.
        for (const QString &extension : {QStringLiteral(".mp4"), QStringLiteral(".txt")}) {
            const QString name = QString(unit).repeated((bytes - 4) / unit_bytes) + extension;
            // Guards the test's own arithmetic. The remainder is taken off because an odd number
            // of bytes cannot be filled with two-byte characters; for 254 it is 250 % 2 = 0.
            QCOMPARE(QFile::encodeName(name).size(), bytes - (bytes - 4) % unit_bytes);
            const QString path = dir.filePath(name);
            if (extension == QLatin1String(".txt")) {
                const MaybeFailure failure = write_text_file_atomically(path, "text");
                QVERIFY2(!failure, failure ? qPrintable(failure->message) : "");
                QVERIFY2(!write_text_file_atomically(path, "again"), "a second save replaces the first");
                QCOMPARE(read_bytes(path), QByteArray("again"));
            } else {
                Result<TemporaryOutput> temporary = create_temporary_output(path);
                QVERIFY2(temporary, temporary ? "" : qPrintable(temporary.failure().message));
                QVERIFY(write_bytes(temporary->path(), "mp4"));
                QCOMPARE(put_in_place(temporary->path(), path, std::nullopt).value(), Placement::Placed);
                QCOMPARE(read_bytes(path), QByteArray("mp4"));
            }
        }
        // Just the two final files may remain. Each temporary is destroyed at the end of its turn
        // of the loop, before this count.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(), 2);
    }

    // A name past the limit fails with the system's own error number.
    void name_too_long_keeps_its_error()
    {
        QTemporaryDir dir;
        // 256 letters and the extension make 260 bytes, past the 255 that common file systems
        // allow for one name.
        const QString path = dir.filePath(QString(256, QLatin1Char('n')) + QStringLiteral(".txt"));
        const MaybeFailure failure = write_text_file_atomically(path, "text");
        QVERIFY(failure);
        QCOMPARE(failure->message, QStringLiteral("File name too long"));
        // The wording for the user puts its own first line before the system's message, which
        // stays unchanged on the second.
        QCOMPARE(failure_message(FailedAction::SaveChapterFile, *failure),
                 QStringLiteral("File system error (disk full?):\nFile name too long"));
    }

    // A folder that takes no new files: the failure keeps its error number
    // and names the folder, once.
    void read_only_output_folder()
    {
        // Root is not held back by a folder's permission bits, so with its rights the creation
        // below would succeed.
        SORVANE_RUN_WITHOUT_PRIVILEGES();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.filePath(QStringLiteral("locked"));
        QVERIFY(QDir().mkdir(folder));
        // It is made before the permissions change and declared after dir, so it is destroyed
        // first, before QTemporaryDir removes the tree.
        PermissionsRestorer restorer(folder);
        // Read and execute without write: the folder can be entered and listed, but no entry can
        // be made in it.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
        const Result<TemporaryOutput> temporary =
            create_temporary_output(QDir(folder).filePath(QStringLiteral("x.mp4")));
        QVERIFY(!temporary);
        QCOMPARE(temporary.failure().kind, FailureKind::PermissionDenied);
        // The path is that of the folder which refused, not of the temporary entry that was to be
        // made inside.
        QCOMPARE(temporary.failure().path, QDir::toNativeSeparators(folder));
        QCOMPARE(temporary.failure().message, QStringLiteral("Permission denied"));
    }

    // Reading refuses anything but a regular file before it reads, so that
    // a FIFO never holds the caller.
    void reading_refuses_what_is_not_a_file()
    {
#ifndef Q_OS_UNIX
        QSKIP("FIFOs are made on POSIX systems");
#else
        QTemporaryDir dir;
        const QString fifo = dir.filePath(QStringLiteral("x.txt"));
        // Nothing ever writes to this FIFO, so a plain blocking open for reading would wait for
        // good.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QElapsedTimer timer;
        timer.start();
        QByteArray content;
        const MaybeFailure failure = read_file_bytes(fifo, content);
        QVERIFY(failure);
        QCOMPARE(failure->message, QStringLiteral("Not a regular file"));
        QVERIFY(timer.elapsed() < 1000);
        const MaybeFailure folder = read_file_bytes(dir.path(), content);
        QVERIFY(folder);
#endif
    }

    // Leftovers: a folder of the program whose lock no living run holds is
    // removed; a held one, one just being made, and anything that is not
    // the program's stay.
    void leftovers_are_removed_and_nothing_else()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDir folder(dir.path());
        // A null array means no lock file at all, while "" is not null and makes an empty one; the
        // rows below rely on that difference. A failing QVERIFY in here returns from the lambda
        // only, not from the test.
        const auto make = [&](const QString &name, const QByteArray &lock) {
            QVERIFY(folder.mkdir(name));
            if (!lock.isNull())
                QVERIFY(write_bytes(folder.filePath(name + QStringLiteral("/.sorvane-lock")), lock));
            QVERIFY(write_bytes(folder.filePath(name + QStringLiteral("/partial.mp4")), "partial"));
        };
        make(QStringLiteral(".movie.mp4.Ab3dE9"), "sorvane\n");  // a killed run's output folder
        make(QStringLiteral("sorvane-xY12zq"), "sorvane\n");     // a killed run's private folder
        make(QStringLiteral(".movie.mp4.Qw3eR4"), "");           // being made right now
        make(QStringLiteral(".photos.abcdef"), QByteArray());   // not the program's: no lock
        // It has the lock with the right content, yet the part after the dash is four characters
        // long, where the folder that is removed has six.
        make(QStringLiteral("sorvane-data"), "sorvane\n");       // not the program's name
        // It stays in scope to the end of the test, so its lock is held during both sweeps.
        const Result<HeldFolder> held = make_held_folder(dir.path(), QStringLiteral(".held.mp4."));
        QVERIFY(held);
        QVERIFY(write_bytes(QDir(held->path()).filePath(QStringLiteral("held.mp4")), "writing"));

        // The two are the folders of the killed runs. Their lock files are there, but no process
        // holds them.
        QCOMPARE(remove_leftovers(dir.path()), 2);
        QStringList left = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        left.sort();
        QStringList expected{QStringLiteral(".movie.mp4.Qw3eR4"), QStringLiteral(".photos.abcdef"),
                             QStringLiteral("sorvane-data"), QFileInfo(held->path()).fileName()};
        // Both lists are sorted because the held folder's name is known only at run time, and with
        // it its place among the others.
        expected.sort();
        QCOMPARE(left, expected);
        QCOMPARE(remove_leftovers(dir.path()), 0);
        QCOMPARE(leftovers_removed_status(2),
                 QStringLiteral("Removed 2 temporary folders left by an earlier run"));
    }

    void exclusive_write_replaces_a_file_and_never_follows_a_link()
    {
        SORVANE_REQUIRE_LINKS();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("t.txt"));
        QVERIFY(!write_new_file_exclusively(path, "first"));
        QVERIFY(!write_new_file_exclusively(path, "second"));
        QCOMPARE(read_bytes(path), QByteArray("second"));

        const QString victim = dir.filePath(QStringLiteral("victim"));
        {
            QFile file(victim);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("precious");
        }
        // The old file is removed first, since a link cannot be made at a name already taken.
        QVERIFY(QFile::remove(path));
        QVERIFY(make_link(victim, path, false));
        QVERIFY(!write_new_file_exclusively(path, "mine"));
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(read_bytes(path), QByteArray("mine"));
        QCOMPARE(read_bytes(victim), QByteArray("precious"));

        // A dangling link is replaced too.
        QVERIFY(QFile::remove(path));
        // A write that followed this link would create "nowhere"; its absence at the end shows
        // that the link itself was replaced.
        QVERIFY(make_link(dir.filePath(QStringLiteral("nowhere")), path, false));
        QVERIFY(!write_new_file_exclusively(path, "again"));
        QCOMPARE(read_bytes(path), QByteArray("again"));
        QVERIFY(!QFileInfo::exists(dir.filePath(QStringLiteral("nowhere"))));
    }

    void exclusive_write_failures_by_kind()
    {
        QTemporaryDir dir;
        const auto missing = write_new_file_exclusively(dir.filePath(QStringLiteral("no/t.txt")), "x");
        QVERIFY(missing);
        QCOMPARE(missing->kind, FailureKind::NotFound);
        QVERIFY(!missing->message.isEmpty());

        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        // A folder already has this name. A file can be replaced, a folder cannot, and the failure
        // is told apart from a missing path.
        const auto folder = write_new_file_exclusively(dir.filePath(QStringLiteral("folder")), "x");
        QVERIFY(folder);
        QCOMPARE(folder->kind, FailureKind::SystemError);
    }

    void utf8_decoding()
    {
        // The literal is in two pieces because "\xffb" would be read as one longer hex escape. The
        // lossy reader puts U+FFFD for the bad byte and goes on, while the strict one returns
        // nothing.
        QCOMPARE(decode_utf8_lossy(QByteArray("a\xff" "b")), QStringLiteral("a\uFFFDb"));
        QCOMPARE(decode_utf8_strict(QByteArray("a\xff" "b")), std::nullopt);
        QCOMPARE(decode_utf8_strict(QByteArray("ab\xc3")), std::nullopt); // cut off mid-character
        QCOMPARE(decode_utf8_strict(QByteArray("\xef\xbb\xbfx")), QStringLiteral("\uFEFFx"));
        // CR LF counts as one line end, so "a\r\nb" does not gain an empty line; a lone CR counts
        // as one too.
        QCOMPARE(normalize_line_ends(QStringLiteral("a\r\nb\rc\n")), QStringLiteral("a\nb\nc\n"));
    }

    // Texts of several megabytes take another way into memory: the same text.
    void utf8_decoding_of_large_texts()
    {
        // The line mixes characters of one, two, three and four bytes and is 20 bytes long, so
        // 262144 repeats make exactly 5 MB.
        const QByteArray line = QByteArray("Caf\xc3\xa9 \xe6\x97\xa5\xf0\x9d\x84\x9e ascii\n");
        const QByteArray body = line.repeated(5 * 1024 * 1024 / line.size());
        QByteArray bytes = QByteArray("\xef\xbb\xbf") + body;
        const QString expected = QChar(0xFEFF) + QString::fromUtf8(body); // the mark is kept
        QCOMPARE(decode_utf8_strict(bytes), expected);
        QCOMPARE(decode_utf8_lossy(bytes), expected);
        // The one bad byte is the very last, so the strict reader has to check the whole text
        // before it accepts it.
        bytes.append("\xff");
        QCOMPARE(decode_utf8_strict(bytes), std::nullopt);
        QCOMPARE(decode_utf8_lossy(bytes), expected + QChar(0xFFFD));
        // Takes off the bad byte again, so that the cut-off character is the only fault left.
        bytes.chop(1);
        bytes.append("\xf0\x9d"); // cut off mid-character
        QCOMPARE(decode_utf8_strict(bytes), std::nullopt);
    }
};

// Makes a main() with a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestCommonFiles)
#include "test_files.moc"
