// The ffmetadata Sorvane writes, as the real ffmpeg reads it into an MP4 file
// and ffprobe reports it back.

#include "test_helpers.h"

#include "core/chapters/chapter_time.h"
#include "core/formats/chapter_writing.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace sorvane;
using namespace sorvane::testing;

namespace {

// Runs program: its standard output, or nothing (and what it said) when it fails.
std::optional<QByteArray> run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished is false both after the 60 seconds and when the program could not be
    // started. The exit status comes before the exit code because the code means nothing after a
    // crash.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

} // namespace

// initTestCase runs first and leaves the two program paths and in.mp4 for the other tests, which
// write their own files beside it. The names differ (meta.txt and meta_open.txt, out.mp4 and
// out_open.mp4), so neither test depends on the other.
class TestFfmetadataWithFfmpeg : public QObject {
    Q_OBJECT

    QString ffmpeg_;
    QString ffprobe_;
    QTemporaryDir dir_;

private slots:
    void initTestCase()
    {
        // findExecutable gives an empty string when nothing is found. A skip in initTestCase skips
        // the whole class, so the tests can rely on both paths.
        ffmpeg_ = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        ffprobe_ = QStandardPaths::findExecutable(QStringLiteral("ffprobe"));
        if (ffmpeg_.isEmpty() || ffprobe_.isEmpty())
            QSKIP("ffmpeg and ffprobe are not on the search path: the written ffmetadata is not "
                  "tried on the real ffmpeg");
        QVERIFY(dir_.isValid());
        // Twenty seconds of a tiny video, with an encoder every ffmpeg has.
        QVERIFY(run(ffmpeg_, {"-v", "error", "-y", "-f", "lavfi", "-i",
                              "color=c=black:s=64x64:d=20:r=5", "-c:v", "mpeg4",
                              dir_.filePath("in.mp4")}));
    }

    void ffmpeg_puts_the_chapters_into_an_mp4_file()
    {
        // The names hold what ffmetadata gives a meaning to (=, ;, #, the backslash, a line
        // break), a text that looks like a section header, and a character outside the 16-bit
        // range.
        const ChapterList chapters{{"00:00:00.000", "Intro"},
                                   {"00:00:01.234", "a = b; c # d \\ e [CHAPTER] ;x #y"},
                                   {"00:00:07.001", "Line one\nLine two"},
                                   {"00:00:15.000", "Café ☕ 日本語 𝄞"}};
        ChapterWriteOptions options;
        // The last chapter has no next one to end at, so its END comes from this length: 20000, as
        // long as the video made in initTestCase.
        options.media_length_ms = 20000;
        const QString meta = dir_.filePath("meta.txt");
        QVERIFY(write_bytes(meta, write_chapters_as(ChapterFormat::FfMetadata, chapters, options)));
        const QString out = dir_.filePath("out.mp4");
        // The video is input 0 and the metadata text input 1: streams and global tags come from
        // the first, chapters from the second. Copying the streams avoids encoding them again.
        QVERIFY(run(ffmpeg_, {"-v", "error", "-y", "-i", dir_.filePath("in.mp4"), "-i", meta,
                              "-map", "0", "-map_metadata", "0", "-map_chapters", "1", "-c",
                              "copy", out}));

        const auto json = run(ffprobe_, {"-v", "error", "-show_chapters", "-of", "json", out});
        QVERIFY(json);
        const QJsonArray found = QJsonDocument::fromJson(*json).object().value("chapters").toArray();
        QStringList rows;
        QList<qint64> ends;
        for (const QJsonValue &value : found) {
            const QJsonObject chapter = value.toObject();
            const QStringList base = chapter.value("time_base").toString().split('/');
            QCOMPARE(base.size(), 2);
            // Turns ticks into milliseconds by the chapter's own time base. With "1/1000" a start
            // of 1234 gives 1234 * 1000 * 1 / 1000 = 1234. The multiplication comes first, as
            // dividing whole numbers first would lose the fraction.
            const auto ms = [&](const char *key) {
                return qint64(chapter.value(key).toDouble()) * 1000 * base[0].toLongLong()
                       / base[1].toLongLong();
            };
            rows << ms_to_time(ms("start")) + '|'
                        + chapter.value("tags").toObject().value("title").toString();
            ends << ms("end");
        }
        QCOMPARE(rows, chapter_rows(chapters));
        // Each ends where the next starts, the last at the media's end.
        QCOMPARE(ends, (QList<qint64>{1234, 7001, 15000, 20000}));
    }

    // Without the media's length the last END is left out, and ffmpeg ends
    // the last chapter at the media's end (not a second after its start).
    void without_a_length_the_last_ends_with_the_media()
    {
        const ChapterList chapters{{"00:00:00.000", "Intro"}, {"00:00:12.000", "Last"}};
        const QByteArray written = write_chapters_as(ChapterFormat::FfMetadata, chapters);
        // Two chapters but one END: "Intro" ends at 12000, where "Last" starts, and "Last" has
        // none.
        QCOMPARE(written.count("END="), 1);
        const QString meta = dir_.filePath("meta_open.txt");
        QVERIFY(write_bytes(meta, written));
        const QString out = dir_.filePath("out_open.mp4");
        QVERIFY(run(ffmpeg_, {"-v", "error", "-y", "-i", dir_.filePath("in.mp4"), "-i", meta,
                              "-map", "0", "-map_metadata", "0", "-map_chapters", "1", "-c",
                              "copy", out}));
        const auto json = run(ffprobe_, {"-v", "error", "-show_chapters", "-of", "json", out});
        QVERIFY(json);
        const QJsonArray found = QJsonDocument::fromJson(*json).object().value("chapters").toArray();
        QCOMPARE(found.size(), 2);
        // ffprobe gives end_time as a string of seconds, so it goes through toString before it
        // becomes a number.
        QCOMPARE(found.last().toObject().value("end_time").toString().toDouble(), 20.0);
    }
};

QTEST_GUILESS_MAIN(TestFfmetadataWithFfmpeg)
#include "test_ffmetadata_with_ffmpeg.moc"
