// The operating system's side of saving and placing files, as each platform
// does it: the Windows build runs it under Wine (ctest -L wine). It links the
// chapter library and Qt Test alone.

#include "core/chapters/chapter_text_file.h"
#include "core/files/files.h"
#include "core/files/output_placement.h"
#include "core/files/text_save.h"
#include "core/text/text_codec.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace sorvane;

namespace {

QByteArray contents(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return file.readAll();
}

bool write(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class TestPlatformFiles : public QObject {
    Q_OBJECT

private slots:
    // The final step of an MP4 command: the new file takes the output's
    // place only over the very file the user agreed to replace.
    void final_placement_data()
    {
        QTest::addColumn<QString>("standing");  // what is at the target when placing
        QTest::addColumn<bool>("agreed");       // the user agreed to replace what was there when asked
        QTest::addColumn<bool>("placed");
        QTest::newRow("nothing there") << "" << false << true;
        QTest::newRow("a file appeared") << "appeared" << false << false;
        QTest::newRow("the agreed file") << "agreed" << true << true;
        QTest::newRow("agreed file replaced meanwhile") << "other" << true << false;
    }
    void final_placement()
    {
        QFETCH(QString, standing);
        QFETCH(bool, agreed);
        QFETCH(bool, placed);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath(QStringLiteral("movie_with_chapters.mp4"));
        const QString temporary = dir.filePath(QStringLiteral("new.mp4"));
        QVERIFY(write(temporary, "new output"));

        std::optional<FileIdentity> agreed_identity;
        if (agreed) {
            QVERIFY(write(target, "the file the user saw"));
            agreed_identity = file_identity(target);
            QVERIFY(agreed_identity->exists);
        }
        QByteArray standing_bytes;
        if (standing == QLatin1String("appeared") || standing == QLatin1String("other")) {
            // Another program writes a file of its own there (a new file,
            // not the one the user saw).
            QFile::remove(target);
            standing_bytes = "written by another program, longer than the first";
            QVERIFY(write(target, standing_bytes));
        }

        const Result<Placement> result = put_in_place(temporary, target, agreed_identity);
        QVERIFY2(result, qPrintable(result ? QString() : result.failure().message));
        QCOMPARE(*result == Placement::Placed, placed);
        if (placed) {
            QCOMPARE(contents(target), QByteArray("new output"));
            QVERIFY(!QFile::exists(temporary));
        } else {
            QCOMPARE(contents(target), standing_bytes);
            QCOMPARE(contents(temporary), QByteArray("new output"));
        }
    }

    // A chapter file saved where the whole path is longer than the 260
    // characters of the old Windows limit, read back, and an MP4 output put
    // in place there.
    void paths_past_260_characters()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QString folder = dir.path();
        while (folder.size() < 300)
            folder += QStringLiteral("/a-folder-with-a-long-name-%1").arg(folder.size());
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/chapters.txt");
        QVERIFY(path.size() > 260);

        const QByteArray text = format_chapter_text({{"00:00:00.000", "Intro"}}, QStringLiteral("\n"));
        const MaybeFailure failure = write_text_file_atomically(path, text);
        QVERIFY2(!failure, qPrintable(failure ? failure->message : QString()));
        QByteArray read;
        QVERIFY(!read_file_bytes(path, read));
        QCOMPARE(read, text);

        const QString temporary = folder + QStringLiteral("/t.mp4");
        QVERIFY(write(temporary, "mp4"));
        const Result<Placement> placed =
            put_in_place(temporary, folder + QStringLiteral("/out.mp4"), std::nullopt);
        QVERIFY(placed && *placed == Placement::Placed);
        QVERIFY(!delete_file(path));
        QVERIFY(!QFile::exists(path));
    }

    // Chapter files are written with the platform's line ends: CR LF on
    // Windows (as Notepad and the Windows players' chapter readers expect),
    // LF elsewhere; the bytes on the disk are exactly those (no CR added
    // by a text-mode write).
    void chapter_files_end_lines_as_the_platform_does()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("chapters.txt"));
        const ChapterList chapters{{"00:00:00.000", "Intro"}, {"00:01:00.000", "Talk"}};
        QVERIFY(!write_text_file_atomically(path, format_chapter_text(chapters, platform_line_end())));
#ifdef Q_OS_WIN
        QCOMPARE(contents(path), QByteArray("00:00:00.000 Intro\r\n00:01:00.000 Talk\r\n"));
#else
        QCOMPARE(contents(path), QByteArray("00:00:00.000 Intro\n00:01:00.000 Talk\n"));
#endif
        const ChapterTextRead read = read_chapter_text_file(path);
        QVERIFY(read.ok());
        QCOMPARE(read.entries, chapters);
    }
};

QTEST_GUILESS_MAIN(TestPlatformFiles)
#include "test_platform_files.moc"
