// The MP4Box stand-in's files are real MP4 files: ffprobe (and the real
// MP4Box, when it is on the search path) read them as MP4 with the chapters
// the stand-in wrote, before and after its edits. Skips visibly without
// ffprobe.
#include "core/chapters/chapter_time.h"
#include "core/mp4/chapter_track.h"
#include "core/mp4/mp4box_runner.h"
#include "mp4box_report_reading.h"
#include "standin.h"
#include "test_helpers.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace sorvane;

namespace {

// ffprobe's chapters of a file as "time|name" rows, and its format name.
struct Probed {
    // ffprobe names a format by a comma-separated list of aliases, for MP4 one that starts with
    // mov,mp4, so the test looks for "mp4" inside this text instead of comparing the whole.
    QString format;
    QStringList chapters;
};

// Yields nothing when ffprobe cannot start, takes over 30 seconds or exits with an error. A file
// that it reads but that has no chapters gives a value with an empty list, which the row that
// deletes the chapters relies on.
std::optional<Probed> probe(const QString &file)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_chapters"),
                   QStringLiteral("-show_entries"), QStringLiteral("format=format_name"),
                   QStringLiteral("-of"), QStringLiteral("json"), file});
    if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0)
        return std::nullopt;
    // Output that is not JSON parses to an empty object, so the format stays empty and the
    // caller's check for "mp4" fails.
    const QJsonObject json = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    Probed probed{json.value(QStringLiteral("format")).toObject().value(QStringLiteral("format_name")).toString(), {}};
    for (const QJsonValue &chapter : json.value(QStringLiteral("chapters")).toArray()) {
        const QJsonObject object = chapter.toObject();
        // start_time is a string of decimal seconds: "5.250000" becomes 5250 ms, then
        // "00:00:05.250". Rounding keeps a product that lands just under a whole millisecond from
        // losing one.
        const qint64 ms = qRound64(object.value(QStringLiteral("start_time")).toString().toDouble() * 1000);
        probed.chapters << ms_to_time(ms) + QLatin1Char('|')
                               + object.value(QStringLiteral("tags")).toObject().value(QStringLiteral("title")).toString();
    }
    return probed;
}

} // namespace

class TestStandinMp4 : public QObject {
    Q_OBJECT

    QTemporaryDir folder;

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips the test functions of the whole class, so no row runs
        // without ffprobe.
        if (QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
            QSKIP("No ffprobe on the PATH to read the stand-in's files with");
        // The second start fits the edit row that uses it: 4500 ms plus its lastsampdur of 5500
        // makes 10000, the length passed to make_test_mp4(). The é shows whether a name beyond
        // ASCII survives the way into the file and back.
        const ChapterList chapters{{QStringLiteral("00:00:00.000"), QStringLiteral("Alpha")},
                                   {QStringLiteral("00:00:04.500"), QStringLiteral("Beta é")}};
        QVERIFY(testing::write_bytes(folder.filePath(QStringLiteral("c.ttxt")), chapter_track_ttxt(chapters)));
        QVERIFY(testing::write_bytes(folder.filePath(QStringLiteral("c.chpl")), chapter_list_box(chapters)));
        QVERIFY(testing::write_bytes(folder.filePath(QStringLiteral("c.txt")),
                                     "CHAPTER01=00:00:00.000\nCHAPTER01NAME=One\n"
                                     "CHAPTER02=00:00:02.000\nCHAPTER02NAME=Two\n"));
    }

    void read_by_ffprobe_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QStringList>("edit"); // the stand-in's options; empty: the input itself
        QTest::addColumn<QStringList>("chapters");
        QTest::addColumn<int>("tracks"); // of the real MP4Box's report
        const QByteArray list = testing::make_test_mp4({{0, "Intro"}, {5250, "Part one"}}, {},
                                                       {{"title", "T"}}, 10000);
        const QByteArray track = testing::make_test_mp4({}, {{0, "Track A"}, {2500, "Track B"}}, {}, 10000);
        // The list and the track carry different names, so a leftover of either shows up in the
        // expected rows of the edits below.
        const QByteArray both = testing::make_test_mp4({{0, "List"}}, {{0, "Track"}}, {}, 10000);
        QTest::newRow("chapter list") << list << QStringList()
                                      << QStringList{"00:00:00.000|Intro", "00:00:05.250|Part one"} << 1;
        QTest::newRow("chapter track") << track << QStringList()
                                       << QStringList{"00:00:00.000|Track A", "00:00:02.500|Track B"} << 2;
        QTest::newRow("-chap") << both << QStringList{"-chap", "c.txt"}
                               << QStringList{"00:00:00.000|One", "00:00:02.000|Two"} << 1;
        // The new track and the new list hold the same two chapters, so the expected rows hold
        // whichever of them ffprobe reports. Two tracks remain because one is added and one
        // removed.
        QTest::newRow("-add and -udta box, old track removed")
            << both
            << QStringList{"-no-check", "-no-iod", "-timescale", "1000", "-add",
                           "c.ttxt:chap:lastsampdur=5500", "-udta", "0:type=chpl:box=c.chpl",
                           "-rem", "3", "-itags", "tool"}
            << QStringList{"00:00:00.000|Alpha", "00:00:04.500|Beta é"} << 2;
        // Without a box= part the option names no file to put in: the list goes, -rem takes the
        // track, and no chapters are left.
        QTest::newRow("-udta 0:type=chpl -rem 3") << both
            << QStringList{"-no-check", "-udta", "0:type=chpl", "-rem", "3"} << QStringList() << 1;
    }

    void read_by_ffprobe()
    {
        QFETCH(QByteArray, input);
        QFETCH(QStringList, edit);
        QFETCH(QStringList, chapters);
        QFETCH(int, tracks);
        const QString in = folder.filePath(QStringLiteral("in.mp4"));
        QString file = in;
        QVERIFY(testing::write_bytes(in, input));
        if (!edit.isEmpty()) {
            testing::Mp4BoxStandIn standin;
            file = folder.filePath(QStringLiteral("out.mp4"));
            // The rows share one output name. Removing the last row's file keeps it from passing
            // for the result of an edit that wrote nothing.
            QFile::remove(file);
            QProcess process;
            process.setWorkingDirectory(folder.path());
            process.start(standin.program(), edit + QStringList{in, QStringLiteral("-out"), file});
            QVERIFY(process.waitForFinished(30000));
            QCOMPARE(process.exitCode(), 0);
        }
        const std::optional<Probed> probed = probe(file);
        QVERIFY(probed);
        QVERIFY2(probed->format.contains(QStringLiteral("mp4")), qPrintable(probed->format));
        QCOMPARE(probed->chapters, chapters);

        // The real MP4Box reads it too, with as many tracks.
        const QString real = QStandardPaths::findExecutable(QStringLiteral("mp4box"));
        // Without the real program the row still passes on what ffprobe read.
        if (real.isEmpty())
            return;
        const auto report = testing::wait_for(run_mp4box_info(real, file));
        QVERIFY(report);
        // The text stops at "track", so it matches both "1 track" and "2 tracks".
        QVERIFY2(report->contains(QStringLiteral("# Movie Info - %1 track").arg(tracks)), qPrintable(report.value()));
        QVERIFY2(!report->contains(QStringLiteral("[iso file]")), qPrintable(report.value()));
    }
};

QTEST_GUILESS_MAIN(TestStandinMp4)
#include "test_standin_mp4.moc"
