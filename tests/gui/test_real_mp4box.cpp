// Runs against a real MP4Box when one is on the search path, with small MP4
// files made by ffmpeg; skips as a whole, visibly, when either is missing.

#include "gui/creator/chapter_creator_tab.h"
#include "core/chapters/chapter_text_file.h"
#include "core/mp4/mp4_chapter_rules.h"
#include "gui/extractor/chapter_extractor_tab.h"
#include "core/mp4/mp4box_report.h"
#include "core/mp4/mp4_command_lock.h"
#include "core/mp4/mp4box_runner.h"
#include "gui/remover/chapter_remover_tab.h"
#include "scripted_dialogs.h"
#include "standin.h"
#include "widget_helpers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace sorvane;

namespace {

const QString MP4BOX = QStringLiteral("mp4box");

// Runs a program to its end; its standard output, or nothing on failure.
std::optional<QByteArray> run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), process.readAllStandardError().constData());
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

QString info(const QString &file)
{
    const auto report = testing::wait_for(run_mp4box_info(MP4BOX, file));
    return report ? report.value() : QStringLiteral("<no report>");
}

// The lines of the report's "Meta-Data Tags:" section.
// The "Meta-Data Tags" lines of a report, sorted: MP4Box puts the "tool"
// tag it is given back last, and the order of tags means nothing.
QStringList tag_lines(const QString &report)
{
    QStringList lines;
    bool inside = false;
    for (const QString &line : strip_terminal_escapes(report).split(QLatin1Char('\n'))) {
        if (line == QLatin1String("Meta-Data Tags:")) {
            inside = true;
        } else if (inside) {
            if (!line.startsWith(QLatin1Char('\t')))
                break;
            lines << line.trimmed();
        }
    }
    lines.sort();
    return lines;
}

// What ffprobe sees: the format's tags and the chapters as "start_ms|title".
struct Probe {
    QJsonObject tags;
    QStringList chapters;
};

Probe probe(const QString &file)
{
    Probe result;
    const auto json = run(QStringLiteral("ffprobe"),
                          {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_chapters"),
                           QStringLiteral("-show_entries"), QStringLiteral("format_tags"),
                           QStringLiteral("-of"), QStringLiteral("json"), file});
    if (!json)
        return result;
    const QJsonObject root = QJsonDocument::fromJson(*json).object();
    result.tags = root.value(QStringLiteral("format")).toObject().value(QStringLiteral("tags")).toObject();
    for (const QJsonValue &chapter : root.value(QStringLiteral("chapters")).toArray()) {
        const QJsonObject object = chapter.toObject();
        const qint64 ms = qRound64(object.value(QStringLiteral("start_time")).toString().toDouble() * 1000);
        result.chapters << QStringLiteral("%1|%2").arg(ms).arg(
            object.value(QStringLiteral("tags")).toObject().value(QStringLiteral("title")).toString());
    }
    return result;
}

QByteArray file_hash(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QByteArray("<unreadable>");
    return hash.result();
}

} // namespace

class TestRealMp4Box : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString tagged_mp4;     // tags, no chapters
    QString both_kinds_mp4; // tags, a chapter list and a chapter track

    // A copy of one of the made files under a new name, for one test.
    QString copy_of(const QString &source, const QString &name)
    {
        const QString path = dir.filePath(name);
        QFile::remove(path);
        return QFile::copy(source, path) ? path : QString();
    }

private slots:
    void initTestCase()
    {
        if (QStandardPaths::findExecutable(MP4BOX).isEmpty())
            QSKIP("No MP4Box on the PATH: the tests against a real MP4Box are skipped");
        const auto version = testing::wait_for(run_mp4box_command(MP4BOX, {QStringLiteral("-version")}));
        if (!version
            || !(version->standard_output + version->standard_error).contains(QStringLiteral("GPAC")))
            QSKIP("The mp4box on the PATH is not GPAC's MP4Box: the tests against it are skipped");
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
            QSKIP("No ffmpeg and ffprobe on the PATH to make test files: the tests against a real "
                  "MP4Box are skipped");

        QVERIFY(dir.isValid());
        const QStringList source{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                                 QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("testsrc=duration=3:size=160x120:rate=25")};
        const QStringList tags{QStringLiteral("-metadata"), QStringLiteral("title=My Holiday"),
                               QStringLiteral("-metadata"), QStringLiteral("artist=Ann"),
                               QStringLiteral("-metadata"), QStringLiteral("comment=keep me")};
        tagged_mp4 = dir.filePath(QStringLiteral("tagged clip.mp4"));
        QVERIFY(run(QStringLiteral("ffmpeg"), source + tags + QStringList{tagged_mp4}));

        // ffmpeg writes chapters both as a chapter list and as a chapter track.
        const QString metadata = dir.filePath(QStringLiteral("metadata.txt"));
        QVERIFY(testing::write_bytes(metadata, ";FFMETADATA1\n"
                                               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=Old one\n"
                                               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=3000\ntitle=Old two\n"));
        both_kinds_mp4 = dir.filePath(QStringLiteral("both kinds.mp4"));
        QVERIFY(run(QStringLiteral("ffmpeg"),
                    source + QStringList{QStringLiteral("-i"), metadata, QStringLiteral("-map"),
                                         QStringLiteral("0"), QStringLiteral("-map_chapters"),
                                         QStringLiteral("1")}
                        + tags + QStringList{both_kinds_mp4}));
        const QString report = info(both_kinds_mp4);
        QVERIFY2(report.contains(QStringLiteral("Chapters:")), qPrintable(report));
        QVERIFY2(!chapter_track_ids(report).isEmpty(), qPrintable(report));
        const QStringList tags_made = tag_lines(info(tagged_mp4));
        QVERIFY(tags_made.contains(QStringLiteral("title: My Holiday")));
        QVERIFY(tags_made.contains(QStringLiteral("artist: Ann")));
    }

    void add_keeps_the_tags_and_replaces_every_chapter_data()
    {
        QTest::addColumn<bool>("input_has_chapters");
        QTest::newRow("input without chapters") << false;
        QTest::newRow("input with a chapter list and a chapter track") << true;
    }

    void add_keeps_the_tags_and_replaces_every_chapter()
    {
        QFETCH(bool, input_has_chapters);
        const QString input = copy_of(input_has_chapters ? both_kinds_mp4 : tagged_mp4,
                                      QStringLiteral("add input.mp4"));
        QVERIFY(!input.isEmpty());
        const QByteArray input_bytes = testing::read_bytes(input);
        const QString output = dir.filePath(QStringLiteral("add input_with_chapters.mp4"));
        QFile::remove(output);

        QTabWidget window;
        ChapterCreatorTab tab(&window);
        // The last name ends with spaces, which MP4Box drops.
        tab.set_chapters({{QStringLiteral("00:00:00.000"), QStringLiteral("Intro")},
                        {QStringLiteral("00:00:01.500"), QStringLiteral(" Part one = \"ü\"")},
                        {QStringLiteral("00:00:02.250"), QStringLiteral("End  ")}});
        testing::ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        if (input_has_chapters)
            dialogs.answer_yes_no(true);
        QCoro::waitFor(tab.add_chapters_to_mp4());
        QVERIFY2(dialogs.unexpected() == 0 && dialogs.unused_answers() == 0, qPrintable(dialogs.summary()));
        QCOMPARE(testing::status_text(&tab),
                 QStringLiteral("Success - 3 chapters added to add input_with_chapters.mp4"));

        const QString report = info(output);
        const ChapterList stored{{QStringLiteral("00:00:00.000"), QStringLiteral("Intro")},
                                 {QStringLiteral("00:00:01.500"), QStringLiteral(" Part one = \"ü\"")},
                                 {QStringLiteral("00:00:02.250"), QStringLiteral("End")}};
        QCOMPARE(parse_chapters_from_info(report), stored);
        QVERIFY2(chapter_track_ids(report).size() == 1, qPrintable(report));
        QCOMPARE(tag_lines(report), tag_lines(info(input)));
        QVERIFY2(tag_lines(report).contains(QStringLiteral("comment: keep me")), qPrintable(report));

        const Probe seen = probe(output);
        QCOMPARE(seen.chapters, (QStringList{QStringLiteral("0|Intro"),
                                             QStringLiteral("1500| Part one = \"ü\""),
                                             QStringLiteral("2250|End")}));
        QCOMPARE(seen.tags.value(QStringLiteral("title")).toString(), QStringLiteral("My Holiday"));
        QCOMPARE(seen.tags.value(QStringLiteral("artist")).toString(), QStringLiteral("Ann"));
        QCOMPARE(seen.tags, probe(input).tags);
        QCOMPARE(testing::read_bytes(input), input_bytes);
    }

    void remove_keeps_the_tags()
    {
        const QString input = copy_of(both_kinds_mp4, QStringLiteral("remove input.mp4"));
        QVERIFY(!input.isEmpty());
        const QByteArray input_bytes = testing::read_bytes(input);
        QCOMPARE(probe(input).chapters,
                 (QStringList{QStringLiteral("0|Old one"), QStringLiteral("1000|Old two")}));

        QTabWidget window;
        ChapterRemoverTab remover(&window);
        testing::ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        QCoro::waitFor(remover.remove_chapters());
        QVERIFY2(dialogs.calls().size() == 1, qPrintable(dialogs.summary()));
        QCOMPARE(testing::status_text(&remover),
                 QStringLiteral("Success - chapters removed, created: remove input_no_chapters.mp4"));

        const QString output = dir.filePath(QStringLiteral("remove input_no_chapters.mp4"));
        const QString report = info(output);
        QVERIFY2(!has_chapters(report), qPrintable(report));
        QVERIFY2(chapter_track_ids(report).isEmpty(), qPrintable(report));
        QCOMPARE(tag_lines(report), tag_lines(info(input)));
        QVERIFY2(tag_lines(report).contains(QStringLiteral("title: My Holiday")), qPrintable(report));
        const Probe seen = probe(output);
        QCOMPARE(seen.chapters, QStringList());
        QCOMPARE(seen.tags, probe(input).tags);
        QCOMPARE(testing::read_bytes(input), input_bytes);

        // The same command line on a file without chapters succeeds too.
        const auto again = testing::wait_for(run_mp4box_command(
            MP4BOX, {QStringLiteral("-no-check"), QStringLiteral("-udta"), QStringLiteral("0:type=chpl"),
                     output, QStringLiteral("-out"), dir.filePath(QStringLiteral("again.mp4"))}));
        QVERIFY(again);
        QCOMPARE(again->exit_status, 0);
    }

    void extract_then_remove_round_trip()
    {
        // Chapters put in by MP4Box itself, one of them past a day.
        const ChapterList chapters{{QStringLiteral("00:00:00.000"), QStringLiteral("Intro")},
                                   {QStringLiteral("00:00:02.250"), QStringLiteral("Say \"hi\" = ü")},
                                   {QStringLiteral("100:00:00.000"), QStringLiteral("h100")}};
        const QString chapter_file = dir.filePath(QStringLiteral("chapters.txt"));
        QVERIFY(testing::write_bytes(chapter_file,
                                     "CHAPTER01=00:00:00.000\nCHAPTER01NAME=Intro\n"
                                     "CHAPTER02=00:00:02.250\nCHAPTER02NAME=Say \"hi\" = \xc3\xbc\n"
                                     "CHAPTER03=100:00:00.000\nCHAPTER03NAME=h100\n"));
        const QString with_chapters = dir.filePath(QStringLiteral("round trip.mp4"));
        const auto made = testing::wait_for(run_mp4box_command(
            MP4BOX, {QStringLiteral("-no-check"), QStringLiteral("-chap"), chapter_file, tagged_mp4,
                     QStringLiteral("-out"), with_chapters}));
        QVERIFY(made);
        QCOMPARE(made->exit_status, 0);

        QTabWidget window;
        testing::ScriptedDialogs dialogs;
        ChapterExtractorTab extractor(&window);
        const QString extracted = dir.filePath(QStringLiteral("extracted.txt"));
        dialogs.answer_file(with_chapters);
        dialogs.answer_file(extracted);
        QCoro::waitFor(extractor.extract_chapters());
        QVERIFY2(dialogs.calls().size() == 2, qPrintable(dialogs.summary()));
        QCOMPARE(dialogs.calls()[1].initial_name, QStringLiteral("round trip_chapters.txt"));
        QCOMPARE(testing::status_text(&extractor),
                 QStringLiteral("Success - extracted 3 chapters to extracted.txt"));
        const ChapterTextRead loaded = read_chapter_text_file(extracted);
        QVERIFY(loaded.ok());
        QCOMPARE(loaded.entries, chapters);

        ChapterRemoverTab remover(&window);
        dialogs.answer_file(with_chapters);
        QCoro::waitFor(remover.remove_chapters());
        QCOMPARE(testing::status_text(&remover),
                 QStringLiteral("Success - chapters removed, created: round trip_no_chapters.mp4"));
        const QString report = info(dir.filePath(QStringLiteral("round trip_no_chapters.mp4")));
        QVERIFY2(!has_chapters(report), qPrintable(report));
    }

    // Cancel in the middle of writing a copy of a few hundred MB: MP4Box is
    // stopped and nothing of the command is left, next to the input or in the
    // temporary folder.
    void cancelled_add_leaves_nothing()
    {
        QTemporaryDir media;
        QVERIFY(media.isValid());
        const QString small = media.filePath(QStringLiteral("small.mp4"));
        QVERIFY(run(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                     QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc=duration=5:size=1280x720:rate=25"),
                     QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"),
                     QStringLiteral("1"), small}));
        const QString big = media.filePath(QStringLiteral("big.mp4"));
        QVERIFY(run(QStringLiteral("ffmpeg"),
                    {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-stream_loop"),
                     QStringLiteral("499"), QStringLiteral("-i"), small, QStringLiteral("-c"),
                     QStringLiteral("copy"), big}));
        QVERIFY(QFile::remove(small));
        QVERIFY2(QFileInfo(big).size() > 200'000'000, qPrintable(QString::number(QFileInfo(big).size())));
        const QByteArray input_hash = file_hash(big);

        testing::PrivateTempFolder temp;
        Mp4CommandLock lock;
        QTabWidget window;
        ChapterCreatorTab tab(&window, &lock);
        tab.set_chapters({{QStringLiteral("00:00:00.000"), QStringLiteral("Intro")}});
        testing::ScriptedDialogs dialogs;
        dialogs.answer_file(big);
        // Cancel at the first piece of the writing run.
        bool writing = false;
        connect(&lock, &Mp4CommandLock::progress, this, [&](const QString &, int percent) {
            if (percent >= 0 && !writing) {
                writing = true;
                QCOMPARE(testing::status_text(&tab), QStringLiteral("Processing... Please wait"));
                lock.cancel();
            }
        });
        QCoro::waitFor(tab.add_chapters_to_mp4());

        QVERIFY(writing);
        QCOMPARE(testing::status_text(&tab), QStringLiteral("Cancelled"));
        QVERIFY2(dialogs.calls().size() == 1, qPrintable(dialogs.summary())); // the file only
        QCOMPARE(QDir(media.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                              | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("big.mp4")});
        QVERIFY2(temp.entries().isEmpty(), qPrintable(temp.entries().join(',')));
        QCOMPARE(file_hash(big), input_hash);
    }
};

QTEST_MAIN(TestRealMp4Box)
#include "test_real_mp4box.moc"
