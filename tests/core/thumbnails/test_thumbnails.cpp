// The chapters' thumbnails against videos made with ffmpeg: one solid colour
// a second, a keyframe every two seconds, so that a frame is right only when
// it is the one shown at its time (the last that starts at or before it,
// decoded on from the keyframe before). Made once, they come from the cache
// folder without a frame decoded; a damaged file gives one note.

#include "core/thumbnails/frame_reader.h"
#include "core/thumbnails/thumbnailer.h"

#include "system_conditions.h"

#include <QColor>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

using namespace sorvane;

namespace {

// The colour of each second of the video.
const QList<QColor> SECONDS{Qt::red, Qt::green, Qt::blue, Qt::yellow, Qt::magenta, Qt::cyan};

QColor mean_colour(const QImage &image)
{
    qint64 red = 0, green = 0, blue = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            red += qRed(pixel);
            green += qGreen(pixel);
            blue += qBlue(pixel);
        }
    const qint64 count = qint64(image.width()) * image.height();
    return QColor(int(red / count), int(green / count), int(blue / count));
}

// Within what YUV 4:2:0 leaves of a solid colour.
bool near(const QColor &a, const QColor &b)
{
    return std::abs(a.red() - b.red()) <= 24 && std::abs(a.green() - b.green()) <= 24
           && std::abs(a.blue() - b.blue()) <= 24;
}

} // namespace

class TestThumbnails : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString video;
    QString audio;

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        set_frame_source_maker([](const QString &path) { return std::make_unique<FrameReader>(path); });
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            QSKIP("ffmpeg is not installed");
        // 160x120 shown as 4:3 from 25 frames a second; a keyframe every 50.
        QStringList arguments;
        QString inputs;
        for (int i = 0; i < SECONDS.size(); ++i) {
            arguments << "-f" << "lavfi" << "-i"
                      << QStringLiteral("color=c=%1:s=160x120:r=25:d=1").arg(SECONDS[i].name());
            inputs += QStringLiteral("[%1:v]").arg(i);
        }
        video = dir.filePath(QStringLiteral("colours.mp4"));
        arguments << "-filter_complex" << inputs + QStringLiteral("concat=n=%1:v=1:a=0").arg(SECONDS.size())
                  << "-c:v" << "libx264" << "-g" << "50" << "-bf" << "2" << "-pix_fmt" << "yuv420p" << video;
        const QString failed = testing::ffmpeg_failure(arguments);
        QVERIFY2(failed.isEmpty(), qPrintable(failed));
        audio = dir.filePath(QStringLiteral("tone.m4a"));
        const QString no_audio = testing::ffmpeg_failure({"-f", "lavfi", "-i", "sine=d=2", "-c:a", "aac", audio});
        QVERIFY2(no_audio.isEmpty(), qPrintable(no_audio));
    }

    // The frame shown at a time: the last one that starts at or before it.
    void frame_at_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<int>("second"); // whose colour it shows
        QTest::newRow("the start") << qint64(0) << 0;
        QTest::newRow("the last frame of a second") << qint64(999) << 0;
        QTest::newRow("a second's first frame") << qint64(1000) << 1;
        QTest::newRow("between frames, after a keyframe") << qint64(2019) << 2;
        QTest::newRow("decoded on from the keyframe before") << qint64(3999) << 3;
        QTest::newRow("a keyframe") << qint64(4000) << 4;
        QTest::newRow("past the end: the last frame") << qint64(60000) << 5;
        QTest::newRow("before the start: the first frame") << qint64(-500) << 0;
    }

    void frame_at()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(int, second);
        FrameReader reader(video);
        QVERIFY2(reader.is_open(), qPrintable(reader.error()));
        // Asked after a later frame too: each time is found afresh.
        QVERIFY(reader.frame_at(5500, THUMBNAIL_HEIGHT));
        const std::optional<QImage> frame = reader.frame_at(milliseconds, THUMBNAIL_HEIGHT);
        QVERIFY(frame);
        QCOMPARE(frame->height(), THUMBNAIL_HEIGHT);
        QCOMPARE(frame->width(), 85); // 4:3 kept
        const QColor mean = mean_colour(*frame);
        QVERIFY2(near(mean, SECONDS[second]),
                 qPrintable(QStringLiteral("%1 ms: %2, not %3")
                                .arg(milliseconds)
                                .arg(mean.name(), SECONDS[second].name())));
    }

    // Made once on the thumbnailer's thread, then read back from the cache
    // folder by another thumbnailer (another run) with no frame decoded.
    void second_open_reads_the_cache()
    {
        const QString cache = dir.filePath(QStringLiteral("cache"));
        const QList<qint64> times{0, 1500, 3999, 5000};
        QHash<qint64, QColor> first;
        {
            Thumbnailer thumbnails;
            thumbnails.set_cache_folder(cache);
            QSignalSpy ready(&thumbnails, &Thumbnailer::thumbnail_ready);
            thumbnails.set_media(video);
            const quint64 before = FrameReader::frames_decoded();
            const quint64 made = Thumbnailer::frames_decoded();
            for (qint64 time : times)
                QVERIFY(!thumbnails.thumbnail(time)); // asked, made elsewhere
            QTRY_COMPARE_WITH_TIMEOUT(ready.count(), times.size(), 20000);
            QCOMPARE(thumbnails.media_state(), Thumbnailer::Media::Video);
            QVERIFY(FrameReader::frames_decoded() > before);
            QCOMPARE(Thumbnailer::frames_decoded(), made + times.size());
            for (qint64 time : times) {
                const std::optional<QImage> image = thumbnails.thumbnail(time);
                QVERIFY(image);
                first.insert(time, mean_colour(*image));
                QVERIFY(near(first[time], SECONDS[int(time / 1000)]));
            }
        }
        Thumbnailer again;
        again.set_cache_folder(cache);
        QSignalSpy ready(&again, &Thumbnailer::thumbnail_ready);
        again.set_media(video);
        const quint64 before = FrameReader::frames_decoded();
        const quint64 made = Thumbnailer::frames_decoded();
        for (qint64 time : times)
            again.thumbnail(time);
        QTRY_COMPARE_WITH_TIMEOUT(ready.count(), times.size(), 20000);
        QCOMPARE(FrameReader::frames_decoded(), before);
        QCOMPARE(Thumbnailer::frames_decoded(), made);
        for (qint64 time : times)
            QVERIFY(near(mean_colour(*again.thumbnail(time)), first[time]));
    }

    // A file FFmpeg cannot read: no thumbnails, one note however often
    // asked. Audio alone: no thumbnails, and nothing to tell.
    void damaged_and_audio_only()
    {
        QFile source(video);
        QVERIFY(source.open(QIODevice::ReadOnly));
        QByteArray bytes = source.readAll();
        // The head of the file overwritten: no box of it reads.
        bytes.replace(0, 4096, QByteArray(4096, '\x5a'));
        const QString damaged = dir.filePath(QStringLiteral("damaged.mp4"));
        QFile out(damaged);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();

        Thumbnailer thumbnails;
        thumbnails.set_cache_folder(dir.filePath(QStringLiteral("cache-damaged")));
        QSignalSpy notes(&thumbnails, &Thumbnailer::note);
        QSignalSpy ready(&thumbnails, &Thumbnailer::thumbnail_ready);
        thumbnails.set_media(damaged);
        thumbnails.thumbnail(1000);
        QTRY_COMPARE_WITH_TIMEOUT(thumbnails.media_state(), Thumbnailer::Media::Unreadable, 10000);
        QVERIFY(!thumbnails.thumbnail(2000));
        QTest::qWait(200);
        QCOMPARE(notes.count(), 1);
        QVERIFY2(notes.first().first().toString().startsWith(
                     QStringLiteral("No frames of damaged.mp4 for the chapter list: FFmpeg cannot read it")),
                 qPrintable(notes.first().first().toString()));
        QCOMPARE(ready.count(), 0);

        thumbnails.set_media(audio);
        QTRY_COMPARE_WITH_TIMEOUT(thumbnails.media_state(), Thumbnailer::Media::NoVideo, 10000);
        QVERIFY(!thumbnails.thumbnail(500));
        QTest::qWait(200);
        QCOMPARE(notes.count(), 1);
        QCOMPARE(ready.count(), 0);
    }
};

QTEST_GUILESS_MAIN(TestThumbnails)
#include "test_thumbnails.moc"
