#include "test_helpers.h"
#include "core/files/files.h"
#include "core/text/text_codec.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace sorvane;

using namespace sorvane::testing;

namespace {

} // namespace

class TestCommonFiles : public QObject {
    Q_OBJECT

private slots:
    void output_paths_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("output");
        QTest::newRow("plain") << "/v/movie.mp4" << "/v/movie_x.mp4";
        QTest::newRow("capital extension") << "/v/Movie.MP4" << "/v/Movie_x.MP4";
        QTest::newRow("no extension") << "/v/clip" << "/v/clip_x";
        QTest::newRow("last dot counts") << "/v/a.b.mp4" << "/v/a.b_x.mp4";
        QTest::newRow("dot in folder only") << "/v.d/clip" << "/v.d/clip_x";
        QTest::newRow("leading dot only") << "/v/.hidden" << "/v/.hidden_x";
        QTest::newRow("leading dots only") << "/v/..x" << "/v/..x_x";
        QTest::newRow("leading dot and extension") << "/v/.a.mp4" << "/v/.a_x.mp4";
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

    void file_names()
    {
        QCOMPARE(path_file_name(QStringLiteral("/a/b/c.txt")), QStringLiteral("c.txt"));
        QCOMPARE(path_file_name(QStringLiteral("c.txt")), QStringLiteral("c.txt"));
    }

    // MP4Box's output goes into a hidden folder of its own next to the
    // output; the file then takes the output's place in one step: the entry
    // is replaced (a link itself, never its target) and the new file gets the
    // access rules of the one it replaces. The emptied folder stays until it
    // is discarded, which leaves the placed output alone.
    void temporary_output_put_in_place()
    {
        SORVANE_REQUIRE_LINKS();
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString output = dir.filePath(QStringLiteral("movie_x.mp4"));
        const Result<QString> first = create_temporary_output(output);
        const Result<QString> second = create_temporary_output(output);
        QVERIFY(first && second);
        QVERIFY(first.value() != second.value());
        const QFileInfo made(first.value());
        QCOMPARE(made.fileName(), QStringLiteral("movie_x.mp4"));
        QVERIFY(!made.exists()); // MP4Box makes the file
        const QFileInfo folder(made.absolutePath());
        QVERIFY(folder.isDir());
        QCOMPARE(folder.absolutePath(), QFileInfo(output).absolutePath());
        QVERIFY2(folder.fileName().startsWith(QStringLiteral(".movie_x.mp4.")), qPrintable(folder.fileName()));

        const QString victim = dir.filePath(QStringLiteral("victim.mp4"));
        QVERIFY(write_bytes(victim, "precious"));
        QVERIFY(QFile::setPermissions(victim, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QVERIFY(make_link(victim, output, false));
        QVERIFY(write_bytes(first.value(), "new"));
        QVERIFY(!put_in_place(first.value(), output));
        QVERIFY(!QFileInfo(output).isSymLink());
        QCOMPARE(read_bytes(output), QByteArray("new"));
        QCOMPARE(read_bytes(victim), QByteArray("precious"));
        QVERIFY(!QFileInfo::exists(first.value()));
        QVERIFY(QDir(folder.filePath()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System
                                                 | QDir::NoDotAndDotDot));
        discard_temporary_output(first.value());
        QVERIFY(!QFileInfo::exists(folder.filePath()));
        QCOMPARE(read_bytes(output), QByteArray("new"));

#ifdef Q_OS_UNIX
        // A plain older file: its access rules pass to the new one.
        QVERIFY(QFile::setPermissions(output, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
        QVERIFY(write_bytes(second.value(), "newer"));
        QVERIFY(!put_in_place(second.value(), output));
        QCOMPARE(read_bytes(output), QByteArray("newer"));
        QCOMPARE(QFileInfo(output).permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther),
                 QFile::ReadGroup);
#endif
        discard_temporary_output(second.value());
        // A discarded one leaves nothing.
        const Result<QString> third = create_temporary_output(output);
        QVERIFY(third && write_bytes(third.value(), "partial"));
        discard_temporary_output(third.value());
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("movie_x.mp4"), QStringLiteral("victim.mp4")}));

        const Result<QString> nowhere = create_temporary_output(dir.filePath(QStringLiteral("gone/x.mp4")));
        QVERIFY(!nowhere);
        QCOMPARE(nowhere.failure().kind, FailureKind::NotFound);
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
        QVERIFY(QFile::remove(path));
        QVERIFY(make_link(victim, path, false));
        QVERIFY(!write_new_file_exclusively(path, "mine"));
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(read_bytes(path), QByteArray("mine"));
        QCOMPARE(read_bytes(victim), QByteArray("precious"));

        // A dangling link is replaced too.
        QVERIFY(QFile::remove(path));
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
        const auto folder = write_new_file_exclusively(dir.filePath(QStringLiteral("folder")), "x");
        QVERIFY(folder);
        QCOMPARE(folder->kind, FailureKind::SystemError);
    }

    void utf8_decoding()
    {
        QCOMPARE(decode_utf8_lossy(QByteArray("a\xff" "b")), QStringLiteral("a\uFFFDb"));
        QCOMPARE(decode_utf8_strict(QByteArray("a\xff" "b")), std::nullopt);
        QCOMPARE(decode_utf8_strict(QByteArray("ab\xc3")), std::nullopt); // cut off mid-character
        QCOMPARE(decode_utf8_strict(QByteArray("\xef\xbb\xbfx")), QStringLiteral("\uFEFFx"));
        QCOMPARE(normalize_line_ends(QStringLiteral("a\r\nb\rc\n")), QStringLiteral("a\nb\nc\n"));
    }

    // Texts of several megabytes take another way into memory: the same text.
    void utf8_decoding_of_large_texts()
    {
        const QByteArray line = QByteArray("Caf\xc3\xa9 \xe6\x97\xa5\xf0\x9d\x84\x9e ascii\n");
        const QByteArray body = line.repeated(5 * 1024 * 1024 / line.size());
        QByteArray bytes = QByteArray("\xef\xbb\xbf") + body;
        const QString expected = QChar(0xFEFF) + QString::fromUtf8(body); // the mark is kept
        QCOMPARE(decode_utf8_strict(bytes), expected);
        QCOMPARE(decode_utf8_lossy(bytes), expected);
        bytes.append("\xff");
        QCOMPARE(decode_utf8_strict(bytes), std::nullopt);
        QCOMPARE(decode_utf8_lossy(bytes), expected + QChar(0xFFFD));
        bytes.chop(1);
        bytes.append("\xf0\x9d"); // cut off mid-character
        QCOMPARE(decode_utf8_strict(bytes), std::nullopt);
    }
};

QTEST_GUILESS_MAIN(TestCommonFiles)
#include "test_files.moc"
