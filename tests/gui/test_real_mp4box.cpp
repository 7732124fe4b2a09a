// Runs against a real MP4Box when one is on the search path, with small files
// made by ffmpeg (an MP4 video, an audio book, a QuickTime movie, a Matroska
// file); skips as a whole, visibly, when either is missing. What the tabs
// write is read back with ffprobe, one chapter kind at a time.

#include "gui/creator/chapter_creator_tab.h"
#include "gui/creator/creator_mp4_commands.h"
#include "core/chapters/chapter_text_file.h"
#include "core/mp4/chapter_track.h"
#include "gui/extractor/chapter_extractor_tab.h"
#include "mp4box_movie_facts.h"
#include "mp4box_report_reading.h"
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
using namespace sorvane::testing;

namespace {

// Looked up on the search path, in initTestCase as well as by each run; no full path is kept.
const QString MP4BOX = QStringLiteral("mp4box");

// Runs a program to its end; its standard output, or nothing on failure.
std::optional<QByteArray> run(const QString &program, const QStringList &args)
{
    // The process is local, so a program still running after the timeout is killed when this
    // object goes out of scope.
    QProcess process;
    process.start(program, args);
    // waitForFinished is false both when the program can't start and when 60 seconds pass. The
    // exit status is tested before the exit code because the code means nothing after a crash.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning("%s %s failed: %s", qPrintable(program),
                 qPrintable(args.join(QLatin1Char(' '))),
                 process.readAllStandardError().constData());
        // An empty result means failure; a program that succeeds without printing gives an empty
        // byte array instead, which is why ffmpeg() asks has_value() and not for text.
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

bool ffmpeg(const QStringList &args)
{
    // With "-v error" ffmpeg prints errors alone, so the warning from run() shows the cause and
    // not the banner. No overwrite option is given, so every caller must name an output that
    // doesn't exist yet.
    const QStringList quiet{QStringLiteral("-v"), QStringLiteral("error")};
    return run(QStringLiteral("ffmpeg"), quiet + args).has_value();
}

QString info(const QString &file)
{
    // A failed run becomes a fixed text, not an empty string, so it shows up in the failure
    // messages that print the report.
    const auto report = testing::wait_for(run_mp4box_info(MP4BOX, file));
    return report ? report.value() : QStringLiteral("<no report>");
}

// The "Meta-Data Tags" lines of a report, sorted: MP4Box puts the "tool"
// tag it is given back last, and the order of tags means nothing.
QStringList tag_lines(const QString &report)
{
    // Two states: lines are skipped up to the heading, then collected. A report without the
    // heading gives an empty list.
    QStringList lines;
    bool inside = false;
    // The escapes must go before the split lines are compared, since the heading is matched as a
    // whole line and a colour sequence around it would hide the section.
    for (const QString &line : strip_terminal_escapes(report).split(QLatin1Char('\n'))) {
        if (line == QLatin1String("Meta-Data Tags:")) {
            inside = true;
        } else if (inside) {
            // The tags are the tab-indented lines right below the heading; the first line without
            // a tab belongs to the next section and ends the search.
            if (!line.startsWith(QLatin1Char('\t')))
                break;
            lines << line.trimmed();
        }
    }
    lines.sort();
    return lines;
}

// What ffprobe sees: the format's tags and duration, and the chapters as
// "start_ms|title" (a start between two milliseconds shows its fraction).
struct Probe {
    QJsonObject tags;
    // Stays -1 when ffprobe fails, which keeps a failed read apart from a real duration.
    double duration_ms = -1;
    QStringList chapters;
    double last_end_ms = -1; // where the last chapter ends
};

// Turns a start counted in ticks of the time base into milliseconds. With "1/1000", 1500 ticks
// give 1500000 / 1000 = "1500"; with "1/12800", 1 tick gives 1000 / 12800 = "0.078".
QString milliseconds(qint64 ticks, const QString &time_base)
{
    const QStringList parts = time_base.split(QLatin1Char('/'));
    // value() gives an empty string for a missing part and that converts to 0, so a malformed time
    // base such as "" or "1" ends in the check below and never in a division by zero.
    const qint64 num = parts.value(0).toLongLong();
    const qint64 den = parts.value(1).toLongLong();
    if (parts.size() != 2 || num <= 0 || den <= 0)
        return QStringLiteral("<time base %1>").arg(time_base);
    // Multiplying before dividing keeps the sum in whole numbers, so the remainder tells exactly
    // whether the start falls on a millisecond.
    const qint64 scaled = ticks * 1000 * num;
    // A start that is off by a fraction is printed with its fraction and not rounded, so it can't
    // match an expected row like "1500|..." by accident.
    return scaled % den == 0 ? QString::number(scaled / den)
                             : QString::number(double(scaled) / double(den), 'f', 3);
}

Probe probe(const QString &file)
{
    Probe result;
    // Chapters come from "-show_chapters" and the format's fields from "-show_entries"; both land
    // in one JSON object, so one run fills the whole Probe.
    const auto json =
        run(QStringLiteral("ffprobe"),
            {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_chapters"),
             QStringLiteral("-show_entries"), QStringLiteral("format=duration:format_tags"),
             QStringLiteral("-of"), QStringLiteral("json"), file});
    // The untouched Probe has no tags, no chapters and negative times. A comparison with expected
    // rows therefore fails, with ffprobe's own error already in the log.
    if (!json)
        return result;
    const QJsonObject root = QJsonDocument::fromJson(*json).object();
    const QJsonObject format = root.value(QStringLiteral("format")).toObject();
    result.tags = format.value(QStringLiteral("tags")).toObject();
    // ffprobe writes the duration as a string of seconds, so it is read as text first: "3.000000"
    // becomes 3000 ms.
    result.duration_ms = format.value(QStringLiteral("duration")).toString().toDouble() * 1000;
    for (const QJsonValue &chapter : root.value(QStringLiteral("chapters")).toArray()) {
        const QJsonObject object = chapter.toObject();
        // A chapter without a title yields an empty one and appears as "3000|". That is how an
        // untitled closing chapter would show up in the rows.
        const QString title =
            object.value(QStringLiteral("tags")).toObject().value(QStringLiteral("title")).toString();
        // The start is taken as whole ticks with its time base, not from the rounded seconds
        // ffprobe also prints, so milliseconds() can judge it exactly.
        result.chapters << milliseconds(object.value(QStringLiteral("start")).toInteger(),
                                        object.value(QStringLiteral("time_base")).toString())
                               + QLatin1Char('|') + title;
        // Overwritten on each pass, so the value of the last chapter is what remains; with no
        // chapters it stays -1.
        result.last_end_ms = object.value(QStringLiteral("end_time")).toString().toDouble() * 1000;
    }
    return result;
}

// The compatible brands of ffprobe's tags, four characters each, sorted.
QStringList brand_set(const QJsonObject &tags)
{
    // The brands come as one string without separators: "isomiso2mp41" is cut into "isom", "iso2"
    // and "mp41", then sorted to "iso2", "isom", "mp41". Short brands are padded with spaces, so
    // the cut stays in step.
    const QString brands = tags.value(QStringLiteral("compatible_brands")).toString();
    QStringList set;
    for (qsizetype at = 0; at < brands.size(); at += 4)
        set << brands.mid(at, 4);
    set.sort();
    // A brand listed twice counts once, so two files compare equal when they claim the same
    // brands, whatever the order or repetition.
    set.removeDuplicates();
    return set;
}

QJsonObject without_brands(QJsonObject tags)
{
    // The parameter is a copy, so the caller's tags keep their brands for the separate comparison
    // through brand_set().
    tags.remove(QStringLiteral("compatible_brands"));
    return tags;
}

// One chapter kind of a file as ffprobe reads it. ffprobe reads the chapter
// track when there is one, so the other kind is stripped from a copy first.
enum class Kind { List, Track };

Probe probe_kind(const QString &file, Kind kind)
{
    // Removed with its content on return, which is after probe() has read the copy.
    QTemporaryDir scratch;
    // The suffix is kept so that MP4Box writes, and ffprobe reads, the same sort of file as the
    // original.
    const QString copy = scratch.filePath(QStringLiteral("one kind.") + QFileInfo(file).suffix());
    QStringList args;
    if (kind == Kind::Track) {
        // "-udta" with a type and no box takes that box out of the movie's user data: the chapter
        // list goes and the chapter track is left.
        args << QStringLiteral("-udta") << QStringLiteral("0:type=chpl");
    } else {
        // Each chapter track is removed by its ID from MP4Box's report. Without any, no option is
        // added and MP4Box writes a plain copy, which still holds the list.
        for (const QString &id : chapter_track_ids(info(file)))
            args << QStringLiteral("-rem") << id;
    }
    // The folder is checked first, so MP4Box never runs with an output path in a folder that
    // couldn't be made. A failure gives an empty Probe, which can't pass for expected chapters.
    if (!scratch.isValid() || !run(MP4BOX, args + QStringList{file, QStringLiteral("-out"), copy}))
        return Probe{};
    return probe(copy);
}

QByteArray file_hash(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha1); // fast enough for a few hundred MB
    // addData reads from the open file piece by piece, so the big file is never held in memory.
    // The fallback text has 12 bytes and a SHA-1 digest 20, so an unreadable file can't equal one
    // that was hashed before.
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QByteArray("<unreadable>");
    return hash.result();
}

QStringList folder_entries(const QString &path)
{
    // Hidden and system entries are included so that leftover files starting with a dot are seen
    // too. Sorting by name lets two listings taken at different times be compared directly.
    return QDir(path).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// The chapters of "time|name" rows.
ChapterList chapters_from(const QStringList &rows)
{
    ChapterList chapters;
    for (const QString &row : rows)
        chapters.append(
            Chapter{row.section(QLatin1Char('|'), 0, 0), row.section(QLatin1Char('|'), 1)});
    return chapters;
}

} // namespace

// The media files are made once in initTestCase and shared by all tests through the members. Tests
// that write into the shared folder use names of their own, and the Matroska and the failed or
// cancelled cases work in a folder of their own because they compare its whole content.
class TestRealMp4Box : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString tagged_mp4; // tags, no chapters
    // Tagged files with the same two old chapters in both kinds, by their
    // extension: "mp4" (video), "m4b" (AAC audio only), "mov".
    QHash<QString, QString> both_kinds;
    QString mkv; // Matroska, made from tagged_mp4
    QTemporaryDir big_dir;
    QString big_mp4; // a few hundred MB, made on first use
    // Set together with big_mp4 and used as the expected hash of each input linked to it, which
    // saves reading the big file once more before the command.
    QByteArray big_hash;

    // A copy of one of the made files under a new name, for one test.
    QString copy_of(const QString &source, const QString &name)
    {
        const QString path = dir.filePath(name);
        // QFile::copy never overwrites, so a file left under this name would make it fail. An
        // empty result means the copy failed, and callers check for that before using the path.
        QFile::remove(path);
        return QFile::copy(source, path) ? path : QString();
    }

private slots:
    void initTestCase()
    {
        // QSKIP inside initTestCase skips every test of the class, so the tests below can take the
        // programs and the made files for granted.
        if (QStandardPaths::findExecutable(MP4BOX).isEmpty())
            QSKIP("No MP4Box on the PATH: the tests against a real MP4Box are skipped");
        // Finding a program of that name isn't enough: it has to name GPAC in its version text.
        // Both output streams are searched, so it doesn't matter which one it writes to.
        const auto version =
            testing::wait_for(run_mp4box_command(MP4BOX, {QStringLiteral("-version")}));
        if (!version
            || !(version->standard_output + version->standard_error).contains(QStringLiteral("GPAC")))
            QSKIP("The mp4box on the PATH is not GPAC's MP4Box: the tests against it are skipped");
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
            QSKIP("No ffmpeg and ffprobe on the PATH to make test files: the tests against a real "
                  "MP4Box are skipped");

        QVERIFY(dir.isValid());
        // Pictures and sound are generated by ffmpeg's lavfi sources, so no media file has to be
        // kept with the tests. Three seconds leave room for chapters at 0, 1, 1.5, 2 and 2.25
        // seconds.
        const QStringList video{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("testsrc=duration=3:size=160x120:rate=25")};
        const QStringList audio{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("sine=frequency=440:duration=3"),
                                QStringLiteral("-c:a"), QStringLiteral("aac")};
        // One title with letters outside ASCII, so the tag comparisons also notice text that comes
        // back in a wrong encoding.
        const QStringList tags{QStringLiteral("-metadata"),
                               QStringLiteral("title=My Holiday \u00e9t\u00e9"),
                               QStringLiteral("-metadata"), QStringLiteral("artist=Ann"),
                               QStringLiteral("-metadata"), QStringLiteral("comment=keep me")};
        tagged_mp4 = dir.filePath(QStringLiteral("tagged clip.mp4"));
        QVERIFY(ffmpeg(video + tags + QStringList{tagged_mp4}));

        // ffmpeg writes chapters both as a chapter list and as a chapter track.
        const QString metadata = dir.filePath(QStringLiteral("metadata.txt"));
        // The last four bytes of the second title are the UTF-8 form of U+1F39E, the character
        // expected in old_rows. It lies outside the BMP and takes two UTF-16 units in a QString.
        QVERIFY(testing::write_bytes(
            metadata, ";FFMETADATA1\n"
                      "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\ntitle=Old one\n"
                      "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=3000\n"
                      "title=Old two \xf0\x9f\x8e\x9e\n"));
        // These must follow the video or audio arguments: that source is then input 0 and the
        // metadata file input 1. "-map 0" takes the streams from the first, "-map_chapters 1" the
        // chapters from the second.
        const QStringList old_chapters{QStringLiteral("-i"), metadata, QStringLiteral("-map"),
                                       QStringLiteral("0"), QStringLiteral("-map_chapters"),
                                       QStringLiteral("1")};
        const QString both = dir.filePath(QStringLiteral("both kinds.mp4"));
        QVERIFY(ffmpeg(video + old_chapters + tags + QStringList{both}));
        both_kinds.insert(QStringLiteral("mp4"), both);
        const QString book = dir.filePath(QStringLiteral("both kinds.m4b"));
        // The muxer is named outright here and not left to be chosen by the .m4b extension.
        QVERIFY(ffmpeg(audio + old_chapters + tags
                       + QStringList{QStringLiteral("-f"), QStringLiteral("ipod"), book}));
        both_kinds.insert(QStringLiteral("m4b"), book);
        const QString movie = dir.filePath(QStringLiteral("both kinds.mov"));
        QVERIFY(ffmpeg(video + old_chapters + tags + QStringList{movie}));
        both_kinds.insert(QStringLiteral("mov"), movie);
        const QStringList old_rows{QStringLiteral("0|Old one"),
                                   QStringLiteral("1000|Old two \U0001F39E")};
        // The made files are checked before any test relies on them: an ffmpeg that writes only
        // one kind fails here, in the setup, and not as a puzzling result further down.
        for (const QString &file : std::as_const(both_kinds)) {
            const QString report = info(file);
            QVERIFY2(reported_chapters(report) == ReportedChapters::List, qPrintable(report));
            QVERIFY2(chapter_track_ids(report).size() == 1, qPrintable(report));
            QCOMPARE(probe_kind(file, Kind::List).chapters, old_rows);
            QCOMPARE(probe_kind(file, Kind::Track).chapters, old_rows);
            // The add test compares this tag before and after, which says something only if ffmpeg
            // wrote it.
            QVERIFY(probe(file).tags.contains(QStringLiteral("encoder")));
        }

        // For the Extractor: one kind alone, and both kinds that differ (a
        // chapter list put next to the chapter track).
        const QString track_only = dir.filePath(QStringLiteral("track only.mp4"));
        // The same command as in probe_kind(), but the result is kept as input for the Extractor.
        QVERIFY(run(MP4BOX, {QStringLiteral("-udta"), QStringLiteral("0:type=chpl"), both,
                             QStringLiteral("-out"), track_only}));
        const QString list_only = dir.filePath(QStringLiteral("list only.mp4"));
        // value(0) is the only ID, since the loop above has checked that the file has exactly one
        // chapter track.
        QVERIFY(run(MP4BOX, {QStringLiteral("-rem"), chapter_track_ids(info(both)).value(0), both,
                             QStringLiteral("-out"), list_only}));
        const QString list_box = dir.filePath(QStringLiteral("other.chpl"));
        QVERIFY(testing::write_bytes(
            list_box,
            chapter_list_box({{QStringLiteral("00:00:00.000"), QStringLiteral("List one")},
                              {QStringLiteral("00:00:02.000"), QStringLiteral("List two")}})));
        const QString differing = dir.filePath(QStringLiteral("differing.mp4"));
        // With ":box=" the option puts the given box in instead of taking one out. Starting from
        // the file that has only the track gives new list chapters beside the old track chapters.
        QVERIFY(run(MP4BOX, {QStringLiteral("-udta"), QStringLiteral("0:type=chpl:box=") + list_box,
                             track_only, QStringLiteral("-out"), differing}));
        // Read with probe() directly: only one kind is left in these two files, so nothing has to
        // be stripped to know which one ffprobe shows.
        QCOMPARE(probe(track_only).chapters, old_rows);
        QVERIFY(chapter_track_ids(info(list_only)).isEmpty());
        QCOMPARE(probe(list_only).chapters, old_rows);
        QCOMPARE(probe_kind(differing, Kind::List).chapters,
                 (QStringList{QStringLiteral("0|List one"), QStringLiteral("2000|List two")}));
        QCOMPARE(probe_kind(differing, Kind::Track).chapters, old_rows);

        mkv = dir.filePath(QStringLiteral("clip.mkv"));
        // The streams are copied, not encoded again; only the container changes.
        QVERIFY(ffmpeg({QStringLiteral("-i"), tagged_mp4, QStringLiteral("-c"),
                        QStringLiteral("copy"), mkv}));
    }

    void add_writes_both_kinds_keeping_the_movie_data()
    {
        QTest::addColumn<QString>("input");     // a key of both_kinds, or "plain"
        QTest::addColumn<QStringList>("given"); // "time|name" as the list holds them
        QTest::addColumn<QStringList>("list");  // "ms|name" of the chapter list written
        QTest::addColumn<QStringList>("track"); // ... of the chapter track

        // A leading space, "ü" and a character outside the BMP, XML's
        // special characters; spaces at a name's end are not kept.
        const QStringList given{QStringLiteral("00:00:00.000|Intro"),
                                QStringLiteral("00:00:01.500| Part one = \"\u00fc\""),
                                QStringLiteral("00:00:02.250|<&> End \U0001F3AC  ")};
        // The same rows in milliseconds: 00:00:02.250 becomes 2250. The space before "Part one"
        // stays, the two after the last name are gone.
        const QStringList written{QStringLiteral("0|Intro"),
                                  QStringLiteral("1500| Part one = \"\u00fc\""),
                                  QStringLiteral("2250|<&> End \U0001F3AC")};
        // For these rows the first chapter starts at 0, so list and track are expected to be the
        // same.
        for (const char *container : {"mp4", "m4b", "mov"})
            QTest::addRow("%s with chapters of both kinds", container)
                << QString::fromLatin1(container) << given << written << written;
        // The chapter track covers the whole movie; the list keeps the time.
        QTest::newRow("mp4 without chapters, the first chapter after 0")
            << QStringLiteral("plain")
            << QStringList{QStringLiteral("00:00:00.500|Late start"),
                           QStringLiteral("00:00:02.000|Second")}
            << QStringList{QStringLiteral("500|Late start"), QStringLiteral("2000|Second")}
            << QStringList{QStringLiteral("0|Late start"), QStringLiteral("2000|Second")};
    }

    void add_writes_both_kinds_keeping_the_movie()
    {
        QFETCH(QString, input);
        QFETCH(QStringList, given);
        QFETCH(QStringList, list);
        QFETCH(QStringList, track);
        // "plain" isn't a key of both_kinds, so the lookup falls back to tagged_mp4, the file
        // without chapters.
        const QString source = both_kinds.value(input, tagged_mp4);
        const QString ext = QFileInfo(source).suffix();
        const QString copy = copy_of(source, QStringLiteral("add %1.%2").arg(input, ext));
        QVERIFY(!copy.isEmpty());
        const QByteArray input_bytes = testing::read_bytes(copy);
        const QString output_name = QStringLiteral("add %1_with_chapters.%2").arg(input, ext);
        const QString output = dir.filePath(output_name);
        // An output already there would bring up the question whether to replace it, and the
        // number of dialogs checked below would be wrong.
        QFile::remove(output);
        // Taken from the copy before the command runs; the chapters in it also decide whether a
        // question about existing chapters is to be expected.
        const Probe before = probe(copy);

        testing::PrivateTempFolder temp;
        QTabWidget window;
        ChapterCreatorTab tab(&window);
        tab.set_chapters(chapters_from(given));
        testing::ScriptedDialogs dialogs;
        // The answers are queued in the order the dialogs come: the file first, then the yes to
        // the chapters found.
        dialogs.answer_file(copy);
        if (!before.chapters.isEmpty())
            dialogs.answer_yes_no(true); // "Existing Chapters Found"
        QCoro::waitFor(tab.mp4_commands().add_chapters_to_mp4());
        // The exact number of dialogs together with no answer left over means that each expected
        // question came and no other did.
        QVERIFY2(dialogs.calls().size() == (before.chapters.isEmpty() ? 1 : 2)
                     && dialogs.unused_answers() == 0,
                 qPrintable(dialogs.summary()));
        QCOMPARE(testing::status_text(&tab), QStringLiteral("Success - %1 chapters added to %2")
                                                 .arg(given.size())
                                                 .arg(output_name));

        // Exactly the new chapters in each kind, nothing of the old ones, no
        // empty-titled closing chapter, and one chapter track.
        const QString report = info(output);
        // The one track must be the new one: an old chapter track left beside it would make two.
        QVERIFY2(chapter_track_ids(report).size() == 1, qPrintable(report));
        QCOMPARE(probe_kind(output, Kind::List).chapters, list);
        const Probe seen_track = probe_kind(output, Kind::Track);
        QCOMPARE(seen_track.chapters, track);

        // The movie as it was: every tag (the encoder too), the brands and
        // the duration; the chapter track's last chapter ends with it.
        const Probe after = probe(output);
        // If the tag were missing on both sides, the comparison below would pass without having
        // shown that it is kept.
        QVERIFY(before.tags.contains(QStringLiteral("encoder")));
        QCOMPARE(without_brands(after.tags), without_brands(before.tags));
        // MP4Box drops "isom" from an audio book on importing the track;
        // Sorvane puts it back (at the end of the list: the order means
        // nothing).
        QVERIFY(!brand_set(before.tags).isEmpty());
        // Compared as sorted sets, apart from the other tags, because the order of the brands may
        // change.
        QCOMPARE(brand_set(after.tags), brand_set(before.tags));
        // Up to one millisecond is allowed, since the durations are fractions of seconds turned
        // into floating-point milliseconds.
        QVERIFY2(qAbs(after.duration_ms - before.duration_ms) <= 1.0,
                 qPrintable(QStringLiteral("%1 ms, was %2 ms")
                                .arg(after.duration_ms)
                                .arg(before.duration_ms)));
        QVERIFY2(qAbs(seen_track.last_end_ms - before.duration_ms) <= 1.0,
                 qPrintable(QStringLiteral("%1 ms, the movie %2 ms")
                                .arg(seen_track.last_end_ms)
                                .arg(before.duration_ms)));

        // The command writes a new file; the chosen input must be the same byte for byte
        // afterwards.
        QCOMPARE(testing::read_bytes(copy), input_bytes);
        for (const QString &entry : folder_entries(dir.path())) // no temporary file left
            QVERIFY2(!entry.startsWith(QLatin1Char('.')), qPrintable(entry));
        QVERIFY2(temp.entries().isEmpty(), qPrintable(temp.entries().join(',')));
    }

    void remove_takes_both_kinds_and_keeps_the_tags_data()
    {
        QTest::addColumn<QString>("container");
        for (const char *container : {"mp4", "m4b", "mov"})
            QTest::newRow(container) << QString::fromLatin1(container);
    }

    void remove_takes_both_kinds_and_keeps_the_tags()
    {
        QFETCH(QString, container);
        // The test works on a copy with its own name, so the output is made under that name and
        // the shared file stays as it is for the other tests.
        const QString input =
            copy_of(both_kinds.value(container), QStringLiteral("remove input.") + container);
        QVERIFY(!input.isEmpty());
        const QByteArray input_bytes = testing::read_bytes(input);

        QTabWidget window;
        ChapterRemoverTab remover(&window);
        testing::ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        QCoro::waitFor(remover.remove_chapters());
        // Only the file choice: removing chapters asks nothing further when no older output is
        // there.
        QVERIFY2(dialogs.calls().size() == 1, qPrintable(dialogs.summary()));
        const QString output_name = QStringLiteral("remove input_no_chapters.") + container;
        QCOMPARE(testing::status_text(&remover),
                 QStringLiteral("Success - chapters removed, created: ") + output_name);

        const QString output = dir.filePath(output_name);
        const QString report = info(output);
        QVERIFY2(!has_chapters(report), qPrintable(report));
        QVERIFY2(!report.contains(QStringLiteral("Chapter Labels")), qPrintable(report));
        // The tags are compared twice, as MP4Box reports them and further down as ffprobe reads
        // them, so a tag that only one of the two shows is covered as well.
        QCOMPARE(tag_lines(report), tag_lines(info(input)));
        const Probe seen = probe(output);
        QCOMPARE(seen.chapters, QStringList());
        QVERIFY(seen.tags.contains(QStringLiteral("title")));
        // Unlike in the add test the whole tag object is compared, compatible brands and their
        // order included.
        QCOMPARE(seen.tags, probe(input).tags);
        QCOMPARE(testing::read_bytes(input), input_bytes);

        // The same command line on a file without chapters succeeds too.
        const auto again = testing::wait_for(run_mp4box_command(
            MP4BOX, {QStringLiteral("-no-check"), QStringLiteral("-udta"),
                     QStringLiteral("0:type=chpl"), output, QStringLiteral("-out"),
                     dir.filePath(QStringLiteral("again.") + container)}));
        // The result must be there before the next line reads its exit status.
        QVERIFY(again);
        QCOMPARE(again->exit_status, 0);
    }

    void extract_reads_either_kind_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("expected"); // "time|name"
        QTest::addColumn<QString>("note");         // in the status line

        // Expected in the order of the file; the first three rows share them, because the same old
        // chapters are stored in one kind or in both.
        const QStringList old{QStringLiteral("00:00:00.000|Old one"),
                              QStringLiteral("00:00:01.000|Old two \U0001F39E")};
        QTest::newRow("chapter track only") << QStringLiteral("track only") << old << QString();
        QTest::newRow("chapter list only") << QStringLiteral("list only") << old << QString();
        QTest::newRow("both kinds, the same") << QStringLiteral("both kinds") << old << QString();
        QTest::newRow("both kinds, differing")
            << QStringLiteral("differing")
            << QStringList{QStringLiteral("00:00:00.000|List one"),
                           QStringLiteral("00:00:02.000|List two")}
            << QStringLiteral(" (The chapter track differs from the chapter list; the chapter "
                              "list was extracted)");
    }

    void extract_reads_either_kind()
    {
        QFETCH(QString, input);
        QFETCH(QStringList, expected);
        QFETCH(QString, note);
        // The input column holds the base name of a file made by initTestCase, such as "track
        // only" for "track only.mp4".
        const QString file = dir.filePath(input + QStringLiteral(".mp4"));
        const QString extracted =
            dir.filePath(QStringLiteral("extracted ") + input + QStringLiteral(".txt"));

        QTabWidget window;
        ChapterExtractorTab extractor(&window);
        testing::ScriptedDialogs dialogs;
        // The first answer is the movie to read, the second the text file to write.
        dialogs.answer_file(file);
        dialogs.answer_file(extracted);
        QCoro::waitFor(extractor.extract_chapters());
        QVERIFY2(dialogs.calls().size() == 2, qPrintable(dialogs.summary()));
        // The suggested name comes from the input, "track only_chapters.txt" for example, while
        // the answer given is another name. The status line must then show the chosen one.
        QCOMPARE(dialogs.calls()[1].initial_name, input + QStringLiteral("_chapters.txt"));
        // An empty note leaves nothing behind the file name, so the status line is checked to its
        // last character and an unexpected remark fails the test.
        QCOMPARE(testing::status_text(&extractor),
                 QStringLiteral("Success - extracted %1 chapters to %2%3")
                     .arg(expected.size())
                     .arg(QFileInfo(extracted).fileName(), note));
        // Read back with the program's own reader, which shows that what the Extractor writes can
        // be loaded again.
        const ChapterTextRead loaded = read_chapter_text_file(extracted);
        QVERIFY(loaded.ok());
        QCOMPARE(testing::chapter_rows(loaded.entries), expected);
    }

    void extract_then_remove_round_trip()
    {
        // Chapters put in by MP4Box itself, one of them past a day.
        const ChapterList chapters{{QStringLiteral("00:00:00.000"), QStringLiteral("Intro")},
                                   {QStringLiteral("00:00:02.250"), QStringLiteral("Say \"hi\" = ü")},
                                   {QStringLiteral("100:00:00.000"), QStringLiteral("h100")}};
        const QString chapter_file = dir.filePath(QStringLiteral("chapters.txt"));
        // The same chapters as text in UTF-8, where the two bytes c3 bc are the "ü" of the list
        // above.
        QVERIFY(testing::write_bytes(chapter_file,
                                     "CHAPTER01=00:00:00.000\nCHAPTER01NAME=Intro\n"
                                     "CHAPTER02=00:00:02.250\nCHAPTER02NAME=Say \"hi\" = \xc3\xbc\n"
                                     "CHAPTER03=100:00:00.000\nCHAPTER03NAME=h100\n"));
        const QString with_chapters = dir.filePath(QStringLiteral("round trip.mp4"));
        // The chapters go in through MP4Box's own "-chap" and not through the Creator, so the
        // Extractor is tested against a file the program didn't write.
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
        // Whole entries are compared, times as text and names with their quotes and equals sign,
        // which are also part of the syntax of the chapter file.
        QCOMPARE(loaded.entries, chapters);

        ChapterRemoverTab remover(&window);
        // Queued only now, after the Extractor has used up its two answers; the same file that was
        // read is the one to strip.
        dialogs.answer_file(with_chapters);
        QCoro::waitFor(remover.remove_chapters());
        QCOMPARE(testing::status_text(&remover),
                 QStringLiteral("Success - chapters removed, created: round trip_no_chapters.mp4"));
        const QString report = info(dir.filePath(QStringLiteral("round trip_no_chapters.mp4")));
        QVERIFY2(!has_chapters(report), qPrintable(report));
    }

    void matroska_input_is_refused_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::newRow("creator") << QStringLiteral("creator");
        QTest::newRow("remover") << QStringLiteral("remover");
        QTest::newRow("extractor") << QStringLiteral("extractor");
    }

    // MP4Box would write an MP4 file under the .mkv name: the tabs stop at
    // its report.
    void matroska_input_is_refused()
    {
        QFETCH(QString, tab);
        // A folder holding nothing but the input, so that the listing at the end shows every file
        // the refused command might have left.
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        const QString input = folder.filePath(QStringLiteral("clip.mkv"));
        QVERIFY(QFile::copy(mkv, input));

        testing::PrivateTempFolder temp;
        QTabWidget window;
        testing::ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        // Set in each branch, so the checks on the dialogs and the status text are written once
        // for all three tabs. The tabs are made with new because they must still exist after their
        // branch ends.
        QWidget *shown = nullptr;
        if (tab == QLatin1String("creator")) {
            auto *creator = new ChapterCreatorTab(&window);
            // The Creator gets two valid chapters, so the file is the only thing left to refuse.
            creator->set_chapters({{QStringLiteral("00:00:00.000"), QStringLiteral("Intro")},
                                   {QStringLiteral("00:00:01.000"), QStringLiteral("Next")}});
            QCoro::waitFor(creator->mp4_commands().add_chapters_to_mp4());
            shown = creator;
        } else if (tab == QLatin1String("remover")) {
            auto *remover = new ChapterRemoverTab(&window);
            QCoro::waitFor(remover->remove_chapters());
            shown = remover;
        } else {
            auto *extractor = new ChapterExtractorTab(&window);
            QCoro::waitFor(extractor->extract_chapters());
            shown = extractor;
        }

        // The file choice and the error box, nothing else: no question about chapters or a save
        // name may come before the refusal.
        QVERIFY2(dialogs.calls().size() == 2 && dialogs.unexpected() == 0,
                 qPrintable(dialogs.summary()));
        const testing::DialogCall &box = dialogs.calls()[1];
        QCOMPARE(box.kind, QStringLiteral("error"));
        QCOMPARE(box.title, QStringLiteral("Error"));
        QVERIFY2(box.text.startsWith(
                     QStringLiteral("clip.mkv is a Matroska file, not an MP4 file.")),
                 qPrintable(box.text));
        // MP4Box's own words (GPAC 2.4) under "Details", without its colour
        // sequences.
        QVERIFY2(box.details.contains(QStringLiteral("Filter not found for the desired type")),
                 qPrintable(box.details));
        // 0x1b is the escape character that starts each terminal colour sequence.
        QVERIFY2(!box.details.contains(QChar(0x1b)), qPrintable(box.details));
        QCOMPARE(testing::status_text(shown), QStringLiteral("Not an MP4 file"));
        QCOMPARE(folder_entries(folder.path()), QStringList{QStringLiteral("clip.mkv")});
        QVERIFY2(temp.entries().isEmpty(), qPrintable(temp.entries().join(',')));
        QCOMPARE(testing::read_bytes(input), testing::read_bytes(mkv));
    }

    void failed_or_cancelled_add_keeps_the_older_output_data()
    {
        QTest::addColumn<bool>("cancel"); // Cancel while MP4Box writes a big file
        QTest::addColumn<bool>("older");  // an older output, agreed to be replaced
        QTest::newRow("Cancel while writing") << true << false;
        QTest::newRow("Cancel while writing, older output") << true << true;
        // MP4Box reads the movie of a cut-off file but fails on its samples
        // (naming the input "destination"): Sorvane refuses it before
        // anything is asked or written.
        QTest::newRow("input cut short, older output") << false << true;
    }

    // Nothing of the command is left, next to the input or in the temporary
    // folder, and an older output stays as it was.
    void failed_or_cancelled_add_keeps_the_older_output()
    {
        QFETCH(bool, cancel);
        QFETCH(bool, older);
        QTemporaryDir media;
        QVERIFY(media.isValid());
        QString input;
        if (cancel) {
            // Makes the file on the first row that needs it. Asked for only when cancelling, so
            // the cut-off row doesn't pay for it.
            QVERIFY(!big_file().isEmpty());
            input = media.filePath(QStringLiteral("big.mp4"));
            QVERIFY(testing::make_link(big_mp4, input, true)); // the same bytes, not copied
        } else {
            // The movie first, then a cut in the media data.
            input = media.filePath(QStringLiteral("cut.mp4"));
            const QString whole = media.filePath(QStringLiteral("whole.mp4"));
            // "faststart" moves the movie header in front of the media data. Cutting the file in
            // half then leaves the header whole and loses samples, which is the case wanted here.
            QVERIFY(ffmpeg({QStringLiteral("-i"), tagged_mp4, QStringLiteral("-c"),
                            QStringLiteral("copy"), QStringLiteral("-movflags"),
                            QStringLiteral("faststart"), whole}));
            const QByteArray bytes = testing::read_bytes(whole);
            QVERIFY(testing::write_bytes(input, bytes.left(bytes.size() / 2)));
            // Must be gone before the folder is listed below, so that only the input and perhaps
            // the older output are expected.
            QVERIFY(QFile::remove(whole));
            // MP4Box must still recognise the cut file as ISO media; otherwise the command would
            // be refused for another reason and this row would test nothing new.
            QVERIFY2(read_movie_facts(info(input)).iso_media, qPrintable(info(input)));
        }
        const QByteArray input_hash = cancel ? big_hash : file_hash(input);
        const QString output = media.filePath(QFileInfo(input).completeBaseName()
                                              + QStringLiteral("_with_chapters.mp4"));
        // Some other complete MP4 plays the older output. Its bytes differ from anything the
        // command would write, so even a partial replacement is noticed.
        const QByteArray older_bytes = testing::read_bytes(tagged_mp4);
        if (older)
            QVERIFY(testing::write_bytes(output, older_bytes));
        // Listed after the older output is in place, so both outcomes are measured against the
        // folder as the command finds it.
        const QStringList entries_before = folder_entries(media.path());

        testing::PrivateTempFolder temp;
        // Handed to the tab so that the test can follow the progress and cancel through the same
        // object. Declared before the tab, it is destroyed after it.
        Mp4CommandLock lock;
        QTabWidget window;
        ChapterCreatorTab tab(&window, &lock);
        tab.set_chapters({{QStringLiteral("00:00:00.000"), QStringLiteral("Intro")},
                          {QStringLiteral("00:00:01.000"), QStringLiteral("Next")}});
        testing::ScriptedDialogs dialogs;
        dialogs.answer_file(input);
        // The cut-off file is refused before this question, so an answer queued for that row would
        // stay unused and fail the check below.
        if (older && cancel)
            dialogs.answer_yes_no(true); // "File Exists": replace it
        // Cancel at the first piece of the writing run.
        bool writing = false;
        if (cancel)
            connect(&lock, &Mp4CommandLock::progress, this, [&](const QString &, int percent) {
                // A negative percentage doesn't count as writing. The flag is set before cancel()
                // is called, so later progress signals, or one sent from within it, don't cancel a
                // second time.
                if (percent >= 0 && !writing) {
                    writing = true;
                    QCOMPARE(testing::status_text(&tab),
                             QStringLiteral("Processing... Please wait"));
                    lock.cancel();
                }
            });
        QCoro::waitFor(tab.mp4_commands().add_chapters_to_mp4());

        QVERIFY2(dialogs.unused_answers() == 0, qPrintable(dialogs.summary()));
        if (cancel) {
            // Shows that Cancel did come during a run; without a progress signal the test would
            // have let the command finish.
            QVERIFY(writing);
            QCOMPARE(testing::status_text(&tab), QStringLiteral("Cancelled"));
            QVERIFY2(dialogs.calls().size() == (older ? 2 : 1), qPrintable(dialogs.summary()));
        } else {
            QCOMPARE(testing::status_text(&tab), QStringLiteral("Error"));
            QVERIFY2(dialogs.calls().size() == 2
                         && dialogs.calls()[1].kind == QLatin1String("error")
                         && dialogs.calls()[1].text.startsWith(
                             QStringLiteral("The input file is cut short:\ncut.mp4\n\n"))
                         && !dialogs.calls()[1].text.contains(QStringLiteral("destination")),
                     qPrintable(dialogs.summary()));
        }
        // The same names as before: no new output, no temporary file, and the older output neither
        // removed nor renamed.
        QCOMPARE(folder_entries(media.path()), entries_before);
        QVERIFY2(temp.entries().isEmpty(), qPrintable(temp.entries().join(',')));
        // Read afresh from the disk and compared with the hash taken before; for the big file that
        // is the one stored by big_file().
        QCOMPARE(file_hash(input), input_hash);
        if (older)
            QCOMPARE(testing::read_bytes(output), older_bytes);
    }

private:
    // A copy of a few hundred MB, long enough to write that Cancel comes
    // while MP4Box writes.
    QString big_file()
    {
        // Later calls return the file already made. When the folder couldn't be made the path is
        // still empty, and the caller's check fails the test.
        if (!big_mp4.isEmpty() || !big_dir.isValid())
            return big_mp4;
        const QString small = big_dir.filePath(QStringLiteral("small.mp4"));
        const QString big = big_dir.filePath(QStringLiteral("big.mp4"));
        // Five seconds at the finest quantizer give a large clip for little encoding time.
        if (!ffmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                     QStringLiteral("testsrc=duration=5:size=1280x720:rate=25"),
                     QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-q:v"),
                     QStringLiteral("1"), small})
            || !ffmpeg({QStringLiteral("-stream_loop"), QStringLiteral("499"),
                        QStringLiteral("-i"), small, QStringLiteral("-c"), QStringLiteral("copy"),
                        big}))
            return QString();
        QFile::remove(small);
        // 200,000,000 bytes over 500 passes need a small clip of about 400,000 bytes. A smaller
        // file might be written before Cancel arrives, so it is turned down here with its size in
        // the log.
        if (QFileInfo(big).size() < 200'000'000) {
            qWarning("big.mp4 has only %lld bytes", QFileInfo(big).size());
            return QString();
        }
        // The path is stored last, so a filled big_mp4 also means that its hash is ready.
        big_hash = file_hash(big);
        big_mp4 = big;
        return big_mp4;
    }
};

// The tabs are widgets, so a full QApplication is needed, which this macro makes in a build with
// Qt Widgets. The moc file is included below because the Q_OBJECT class is declared in this source
// file and not in a header.
QTEST_MAIN(TestRealMp4Box)
#include "test_real_mp4box.moc"
