// The in-process chapter reader: on files written by the real MP4Box (and
// made by ffmpeg) it must read exactly what MP4Box's own report and track
// dump give, and a malformed file must give an error. The tests against
// MP4Box skip visibly when it or ffmpeg is missing.
#include "core/chapters/chapter_time.h"
#include "core/mp4/chapter_track.h"
#include "core/mp4/mp4_chapter_reader.h"
#include "core/mp4/mp4_command_lock.h"
#include "core/mp4/mp4_jobs.h"
#include "mp4box_movie_facts.h"
#include "core/mp4/mp4box_runner.h"
#include "allocation_meter.h"
#include "mp4_boxes.h"
#include "mp4box_report_reading.h"
#include "test_helpers.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace sorvane;
using namespace sorvane::testing;

namespace {

// Handed to run_mp4box_info(), run_mp4box_command() and run() as a bare program name, so the PATH
// decides which MP4Box answers. initTestCase() looks it up there before the tests rely on it.
const QString MP4BOX = QStringLiteral("mp4box");

// Blocks for at most a minute. A program that cannot start, runs too long, crashes or exits with a
// code other than 0 all give false, with its error output in the test log. An empty folder leaves
// the process in the test's own working directory.
bool run(const QString &program, const QStringList &args, const QString &folder = QString())
{
    QProcess process;
    process.setWorkingDirectory(folder);
    process.start(program, args);
    // waitForFinished() is also false when the program never started, so no separate wait for the
    // start is needed.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning("%s %s failed: %s", qPrintable(program), qPrintable(args.join(QLatin1Char(' '))),
                 process.readAllStandardError().constData());
        return false;
    }
    return true;
}

// A chapter list box of any version with the given starts (100 ns units).
QByteArray chpl(int version, const QList<QPair<quint64, QByteArray>> &entries)
{
    // The layout is a version byte, three flag bytes, four more bytes in version 1 only, a count
    // byte, then for each entry an eight-byte start, a length byte and the name. Count and name
    // length take one byte each, so an entry list or a name over 255 does not fit.
    QByteArray payload(1, char(version));
    payload.append(3, '\0');
    // Leaving these four bytes out of version 0 moves the count byte from payload offset 8 to
    // offset 4, which is what tells the two layouts apart for a reader.
    if (version == 1)
        payload.append(4, '\0');
    payload.append(char(entries.size()));
    for (const auto &[start, name] : entries)
        payload += be64(start) + char(name.size()) + name;
    return box("chpl", payload);
}

QByteArray ftyp()
{
    return box("ftyp", QByteArray("isom") + be32(1) + "isomM4A ");
}

QByteArray mvhd()
{
    // Version 0: two times of 0, a timescale of 1000 and a duration of 5000, so the movie lasts
    // 5000 ms. The 80 zero bytes fill the rest of the header, the stored next track ID among them.
    // A next ID that the tests expect must therefore come from the tracks.
    QByteArray payload(4, '\0');
    payload += be32(0) + be32(0) + be32(1000) + be32(5000);
    payload.append(80, '\0');
    return box("mvhd", payload);
}

// A movie with one media track (ID 1, referencing track 2) and a text track
// (ID 2) whose sample table is stbl_boxes, its samples in an mdat after the
// movie at the offsets the tables give (the test fills in the offsets).
QByteArray trak(quint32 id, const QByteArray &handler, const QByteArray &tref,
                const QByteArray &stbl_boxes)
{
    QByteArray tkhd(4, '\0');
    tkhd += be32(0) + be32(0) + be32(id);
    tkhd.append(72, '\0');
    // The media timescale is 1000 too, so a delta in a track's stts reads directly as
    // milliseconds.
    QByteArray mdhd(4, '\0');
    mdhd += be32(0) + be32(0) + be32(1000) + be32(5000) + be32(0);
    // Eight zero bytes come before the handler type, and thirteen follow it: twelve reserved ones
    // and the end of an empty name.
    QByteArray hdlr(8, '\0');
    hdlr += handler;
    hdlr.append(13, '\0');
    return box("trak", box("tkhd", tkhd) + tref
                           + box("mdia", box("mdhd", mdhd) + box("hdlr", hdlr)
                                             + box("minf", box("stbl", stbl_boxes))));
}

QByteArray full(const char *type, const QByteArray &payload)
{
    return full_box(type, 0, 0, payload);
}

// The chapter track's sample table of good_movie(), its samples at offset.
QByteArray good_stbl(quint32 offset)
{
    // The two stts entries give one sample of 1500 ms and one of 3500 ms, so the starts are 0 and
    // 1500 and the sum is the movie's 5000 ms. Both samples lie in one chunk: the first, of 7
    // bytes, at offset, and the second, of 6 bytes, at offset + 7.
    return full("stts", be32(2) + be32(1) + be32(1500) + be32(1) + be32(3500))
           + full("stsc", be32(1) + be32(1) + be32(2) + be32(1))
           + full("stsz", be32(0) + be32(2) + be32(7) + be32(6)) + full("stco", be32(1) + be32(offset));
}

// A free box of size bytes in all (at least 8).
QByteArray free_box(int size)
{
    return box("free", QByteArray(size - 8, '\0'));
}

// A well-formed movie with both kinds: the chapter list "A" at 0 and the
// chapter track's samples "Intro" at 0 and "Next" at 1.5 s (in an mdat after
// the movie); stbl makes the chapter track's sample table for the samples'
// offset. A free box of free_before_moov bytes before the movie, and one of
// free_in_moov bytes first in it, move the boxes about (0: none).
QByteArray good_movie(QByteArray (*stbl_for)(quint32) = good_stbl, int free_before_moov = 0,
                      int free_in_moov = 0)
{
    // The lengths are passed explicitly because the data starts with a zero byte, which would end
    // a C string. Each sample is a two-byte text length and then the text: 2 + 5 = 7 bytes and 2 +
    // 4 = 6 bytes, the sizes in good_stbl().
    const QByteArray samples = QByteArray("\0\x05Intro", 7) + QByteArray("\0\x04Next", 6);
    const auto build = [&](quint32 mdat_offset) {
        const QByteArray stbl = stbl_for(mdat_offset);
        // Track 1 names track 2 as its chapters through tref/chap; without that reference the text
        // track would be an ordinary track. The chapter list sits apart from both, in udta.
        const QByteArray moov =
            box("moov", mvhd() + (free_in_moov ? free_box(free_in_moov) : QByteArray())
                            + trak(1, "soun", box("tref", box("chap", be32(2))), QByteArray())
                            + trak(2, "text", QByteArray(), stbl)
                            + box("udta", chpl(1, {{0, "A"}})));
        return ftyp() + (free_before_moov ? free_box(free_before_moov) : QByteArray()) + moov;
    };
    // The sample offset depends on the size of everything before the mdat, which contains that
    // offset. A first build with offset 0 gives the size, and the second puts in the real offset,
    // 8 bytes further on for the mdat header. This holds only while stbl_for returns the same
    // number of bytes for every offset.
    const QByteArray head = build(0);
    return build(quint32(head.size() + 8)) + box("mdat", samples);
}

// A movie whose chapter track has `samples` samples, every one pointing at
// the same text sample of 64 KB (one chunk of one sample each, all chunks at
// one offset): a file of some 100 KB that names gigabytes of text.
QByteArray one_text_many_times(quint32 samples)
{
    // The last two bytes of be32(0xffff) make the text length, 65535, so the sample takes 65537
    // bytes in all.
    const QByteArray text = be32(0xffff).right(2) + QByteArray(0xffff, 'x');
    const auto build = [&](quint32 offset) {
        QByteArray chunks;
        for (quint32 i = 0; i < samples; ++i)
            chunks += be32(offset);
        // A fixed sample size in stsz needs no size per sample, so each extra sample costs the
        // file just its four bytes in stco. With 8000 samples the tables take about 32 KB while
        // the samples add up to some 524 million bytes.
        const QByteArray stbl = full("stts", be32(1) + be32(samples) + be32(1))
                                + full("stsc", be32(1) + be32(1) + be32(1) + be32(1))
                                + full("stsz", be32(quint32(text.size())) + be32(samples))
                                + full("stco", be32(samples) + chunks);
        return ftyp()
               + box("moov", mvhd() + trak(1, "soun", box("tref", box("chap", be32(2))), QByteArray())
                                 + trak(2, "text", QByteArray(), stbl));
    };
    const QByteArray head = build(0);
    return build(quint32(head.size() + 8)) + box("mdat", text);
}

// A movie of `tracks` tracks (bare headers), each naming `references`
// tracks as its chapters.
QByteArray many_tracks(quint32 tracks, quint32 references)
{
    QByteArray named;
    // The references run through the track IDs and start over: with 1024 tracks and 1025
    // references the last one names track 1 again. With 0 references the chap box is there but
    // empty.
    for (quint32 i = 0; i < references; ++i)
        named += be32(i % tracks + 1);
    const QByteArray tref = box("tref", box("chap", named));
    QByteArray traks;
    // 36 bytes is a track without its tref: 8 for the trak header and 28 for the short tkhd (12 of
    // header, four fields of 4). Reserving the whole size keeps the buffer from growing again and
    // again over thousands of tracks.
    traks.reserve(qsizetype(tracks) * (tref.size() + 36));
    for (quint32 id = 1; id <= tracks; ++id)
        traks += box("trak", full("tkhd", be32(0) + be32(0) + be32(id) + be32(0)) + tref);
    return ftyp() + box("moov", mvhd() + traks);
}

// Says yes to every question.
struct YesToAll final : Mp4JobQuestions {
    // Counts the calls of ask() alone; agreeing to replace an output is not counted. The count
    // runs on over several jobs that share one object.
    int asked = 0;
    bool replace_output(const QString &) override { return true; }
    bool ask(const QString &, const QString &) override { return ++asked > 0; }
};

QStringList rows(const ChapterList &chapters)
{
    return testing::chapter_rows(chapters);
}

} // namespace

// initTestCase() makes the sample media once, and the tests share them in one folder, so a test
// that writes there needs names of its own. The reader is checked in two ways: against MP4Box on
// real files, which needs the tools, and against fixed expectations on byte arrays built by the
// helpers above, which runs everywhere. Rows come from the function of the same name ending in
// _data.
class TestMp4ChapterReader : public QObject {
    Q_OBJECT

    QTemporaryDir folder;
    // Stays false unless initTestCase() gets to its last line. Each test that starts MP4Box or
    // ffmpeg looks at it first and skips, while the hand-made files are tested all the same.
    bool have_tools = false;

    QString path(const QString &name) const { return folder.filePath(name); }

    // MP4Box's own view of a file, set against the reader's, field by field.
    void compare_with_mp4box(const QString &file)
    {
        // A failed check in here returns from this helper only: the test is marked as failed, but
        // its caller goes on with its next line. Callers must not rely on the file being good
        // afterwards.
        const Result<Mp4ChapterFile> read = read_mp4_chapters(file);
        QVERIFY2(read, qPrintable(read ? QString() : read.failure().message));
        const auto info = testing::wait_for(run_mp4box_info(MP4BOX, file));
        QVERIFY(info);
        const QString &report = info.value();

        // One text report gives all the expected values down to the track IDs. Testing iso_media
        // first keeps a report that was not understood from being compared as if it held facts.
        const MovieFacts facts = read_movie_facts(report);
        QVERIFY(facts.iso_media);
        QCOMPARE(read->duration_ms, facts.duration_ms);
        QCOMPARE(std::optional<qint64>(read->timescale), facts.timescale);
        QCOMPARE(read->root_iod, facts.root_iod);
        QCOMPARE(read->compatible_brands, facts.compatible_brands);
        QCOMPARE(read->tool, facts.tool);
        QCOMPARE(int(read->next_track_id()), next_track_id(report));
        QCOMPARE(holds_chapters(*read), has_chapters(report));

        // The report is parsed as a chapter list only when it is classed as one. Otherwise the
        // expected list is empty, which matches the empty list put in below when the reader found
        // none.
        const ChapterList list = reported_chapters(report) == ReportedChapters::List
                                     ? parse_chapters_from_info(report)
                                     : ChapterList();
        QCOMPARE(rows(read->chapter_list.value_or(ChapterList())), rows(list));

        // Compared as an ordered list, so a track that is missing, extra or in another place fails
        // before any track is dumped.
        QStringList ids;
        for (const Mp4ChapterTrack &track : read->chapter_tracks)
            ids << QString::number(track.id);
        QCOMPARE(ids, chapter_track_ids(report));
        for (const Mp4ChapterTrack &track : read->chapter_tracks) {
            // Each chapter track is dumped by its ID to standard output, so no file is left behind
            // and the text can be parsed straight from the result.
            const auto dump = testing::wait_for(run_mp4box_command(
                MP4BOX, {QStringLiteral("-ttxt"), QString::number(track.id), file,
                         QStringLiteral("-std")}));
            QVERIFY(dump && dump->exit_status == 0);
            const std::optional<ChapterList> dumped = parse_chapter_track_ttxt(dump->standard_output);
            QVERIFY(dumped);
            QCOMPARE(rows(track.chapters), rows(*dumped));
        }
    }

    // Writes the chapters into a copy of input with MP4Box, as the kinds
    // say: "list", "track" or both; extra: more -add options for the track.
    QString written(const QString &input, const QString &name, const ChapterList &chapters,
                    const QStringList &kinds, const QString &track_options = QString(),
                    const QByteArray &list_box = QByteArray())
    {
        // Each output gets a work folder of its own, and MP4Box runs inside it. The side files can
        // then be named without a path in options whose parts are separated by colons, where a
        // colon in a path would be taken for a separator.
        const QString work = path(name + QStringLiteral(".d"));
        QDir().mkpath(work);
        // Both side files are written whatever kinds says; the arguments below decide which of
        // them MP4Box takes. A list_box that is given replaces the box made from the chapters,
        // which allows versions and starts that chapter_list_box() is not asked for.
        if (!testing::write_bytes(work + QStringLiteral("/c.ttxt"), chapter_track_ttxt(chapters))
            || !testing::write_bytes(work + QStringLiteral("/c.chpl"),
                                     list_box.isEmpty() ? chapter_list_box(chapters) : list_box))
            return QString();
        QStringList args{QStringLiteral("-no-check")};
        if (kinds.contains(QStringLiteral("track")))
            args << QStringLiteral("-add") << QStringLiteral("c.ttxt:chap") + track_options;
        if (kinds.contains(QStringLiteral("list")))
            args << QStringLiteral("-udta") << QStringLiteral("0:type=chpl:box=c.chpl");
        // The output is a new file beside the input, so the same sample can serve many rows. An
        // empty string tells the caller that a side file or MP4Box failed.
        const QString output = path(name);
        args << input << QStringLiteral("-out") << output;
        return run(MP4BOX, args, work) ? output : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        // Returning early is not a failure: have_tools stays false and the remaining tests still
        // run.
        if (QStandardPaths::findExecutable(MP4BOX).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty())
            return; // the tests against MP4Box skip, each on its own
        // A program called mp4box need not be GPAC's, so its version text has to name GPAC. Both
        // output streams are searched, whichever one the text is printed to.
        const auto version = testing::wait_for(run_mp4box_command(MP4BOX, {QStringLiteral("-version")}));
        if (!version || !(version->standard_output + version->standard_error).contains(QStringLiteral("GPAC")))
            return;
        const QString metadata = path(QStringLiteral("metadata.txt"));
        // With a time base of 1/1000 the chapters run from 0 to 1 s and from 1 to 3 s, the length
        // of the media below. The second title has a two-byte UTF-8 letter, so a title read in
        // another encoding shows up in the comparison.
        QVERIFY(testing::write_bytes(metadata, ";FFMETADATA1\ntitle=Tagged\n"
                                               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\n"
                                               "title=Old one\n"
                                               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=3000\n"
                                               "title=Old \xc3\xa9two\n"));
        const QStringList quiet{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
        const QStringList video{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("testsrc=duration=3:size=64x48:rate=5")};
        const QStringList audio{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("sine=duration=3"), QStringLiteral("-c:a"),
                                QStringLiteral("aac")};
        // The index 1 means the second input, so these arguments must come after the video or
        // audio source, which is input 0.
        const QStringList chapters{QStringLiteral("-i"), metadata, QStringLiteral("-map_metadata"),
                                   QStringLiteral("1"), QStringLiteral("-map_chapters"),
                                   QStringLiteral("1")};
        QVERIFY(run(QStringLiteral("ffmpeg"), quiet + video + QStringList{path("video.mp4")}));
        // The iPod muxer is named outright for the .m4b files instead of being left to the file
        // extension.
        QVERIFY(run(QStringLiteral("ffmpeg"),
                    quiet + audio + QStringList{QStringLiteral("-f"), QStringLiteral("ipod"), path("audio.m4b")}));
        QVERIFY(run(QStringLiteral("ffmpeg"), quiet + video + QStringList{path("movie.mov")}));
        QVERIFY(run(QStringLiteral("ffmpeg"), quiet + audio + chapters
                                                  + QStringList{QStringLiteral("-f"), QStringLiteral("ipod"),
                                                                path("tagged.m4b")}));
        QVERIFY(run(QStringLiteral("ffmpeg"), quiet + video + chapters + QStringList{path("tagged.mov")}));
        // Set last, so it also stands for every sample file having been made.
        have_tools = true;
    }

    void same_as_mp4box_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QStringList>("kinds");
        QTest::addColumn<QString>("track_options");
        QTest::addColumn<QByteArray>("list_box"); // empty: the chapters' own

        // A row with an empty name compares its input as ffmpeg made it, so its kinds are empty
        // too. The other rows first write a new file with MP4Box.
        const QStringList both{QStringLiteral("list"), QStringLiteral("track")};
        QTest::newRow("video, both kinds") << "both.mp4" << "video.mp4" << both << QString() << QByteArray();
        QTest::newRow("audio book, both kinds") << "both.m4b" << "audio.m4b" << both << QString() << QByteArray();
        QTest::newRow("QuickTime movie, both kinds") << "both.mov" << "movie.mov" << both << QString() << QByteArray();
        QTest::newRow("chapter track only") << "track.m4b" << "audio.m4b" << QStringList{"track"} << QString() << QByteArray();
        QTest::newRow("chapter list only") << "list.mp4" << "video.mp4" << QStringList{"list"} << QString() << QByteArray();
        // A tick of 1/600 s does not fall on every millisecond: 1.234 s is 740.4 ticks. The stored
        // start is therefore not the one asked for, and the reader must turn it back into the same
        // milliseconds as MP4Box's dump.
        QTest::newRow("track of timescale 600") << "ts600.m4b" << "audio.m4b" << QStringList{"track"}
                                                << ":timescale=600" << QByteArray();
        QTest::newRow("track of timescale 90000") << "ts90k.mp4" << "video.mp4" << both
                                                  << ":timescale=90000" << QByteArray();
        // Starts between milliseconds, in both layouts.
        QTest::newRow("list of version 1, odd starts")
            << "odd1.m4b" << "audio.m4b" << QStringList{"list"} << QString()
            << chpl(1, {{0, "Zero"}, {12345678, "Mid"}, {19999999, "Late"}});
        // Starts of 5 and 10001 units are 0.0005 ms and 1.0001 ms, so neither is a whole
        // millisecond, and the first is not quite 0.
        QTest::newRow("list of version 0") << "odd0.m4b" << "audio.m4b" << QStringList{"list"} << QString()
                                           << chpl(0, {{5, "A"}, {10001, "B"}});
        QTest::newRow("ffmpeg's chapters, tags and brands") << QString() << "tagged.m4b" << QStringList()
                                                            << QString() << QByteArray();
        QTest::newRow("ffmpeg's QuickTime movie with chapters") << QString() << "tagged.mov"
                                                                << QStringList() << QString() << QByteArray();
        // The input already has chapters from ffmpeg, so MP4Box writes over or beside existing
        // ones here, unlike in the rows that start from plain media.
        QTest::newRow("ffmpeg's file, chapters replaced") << "retagged.m4b" << "tagged.m4b" << both
                                                          << QString() << QByteArray();
        QTest::newRow("no chapters") << QString() << "video.mp4" << QStringList() << QString() << QByteArray();
    }

    void same_as_mp4box()
    {
        if (!have_tools)
            QSKIP("No GPAC MP4Box or no ffmpeg on the PATH: the reader is not compared with MP4Box");
        QFETCH(QString, name);
        QFETCH(QString, input);
        QFETCH(QStringList, kinds);
        QFETCH(QString, track_options);
        QFETCH(QByteArray, list_box);
        // The names need two, three and four bytes per letter in UTF-8, and the emoji is a
        // surrogate pair in UTF-16, so a length counted in letters instead of bytes would cut a
        // name.
        const ChapterList chapters{{QStringLiteral("00:00:00.000"), QStringLiteral("Intro")},
                                   {QStringLiteral("00:00:01.234"), QStringLiteral("Part \U0001F600 one")},
                                   {QStringLiteral("00:00:02.001"), QStringLiteral("Ünïcödé “three”")}};
        QString file = path(input);
        if (!name.isEmpty()) {
            file = written(path(input), name, chapters, kinds, track_options, list_box);
            QVERIFY(!file.isEmpty());
        }
        // Runs for each row, also those whose file is the untouched input.
        compare_with_mp4box(file);
        // The stricter check needs a file that holds exactly these chapters at exactly these
        // times. That leaves out rows with one kind only, rows with a timescale option, where
        // starts may be rounded, and inputs that bring chapter tracks of their own.
        if (kinds.size() == 2 && track_options.isEmpty()
            && read_mp4_chapters(path(input)).value().chapter_tracks.isEmpty()) {
            // What "Add to MP4" checks holds for a file MP4Box wrote.
            const Result<Mp4ChapterFile> read = read_mp4_chapters(file);
            const std::optional<QString> difference = added_chapters_difference(read.value(), chapters);
            QVERIFY2(!difference, qPrintable(difference.value_or(QString())));
        }
    }

    // "Add to MP4" and the Remover on a real file start MP4Box once each:
    // for the write. The input is read and the output checked in process,
    // and the result is what MP4Box itself reads back.
    void jobs_run_mp4box_only_to_write()
    {
        if (!have_tools)
            QSKIP("No GPAC MP4Box or no ffmpeg on the PATH");
#ifdef Q_OS_WIN
        QSKIP("the logging MP4Box is a shell script");
#endif
        const QString log = path(QStringLiteral("runs.log"));
        const QString logging = path(QStringLiteral("logging-mp4box"));
        // The script adds its first argument to the log as one line and then becomes the real
        // MP4Box with all arguments. The number of lines is thus the number of starts. Both paths
        // go in with one arg() call, so a percent sign in the first is not taken for a place to
        // fill.
        QVERIFY(testing::write_bytes(logging, QStringLiteral("#!/bin/sh\necho \"$1\" >> '%1'\nexec '%2' \"$@\"\n")
                                                  .arg(log, QStandardPaths::findExecutable(MP4BOX))
                                                  .toUtf8()));
        QVERIFY(QFile::setPermissions(logging, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Works on a copy, whose name also decides the output's: book.m4b becomes
        // book_with_chapters.m4b.
        QVERIFY(QFile::copy(path(QStringLiteral("tagged.m4b")), path(QStringLiteral("book.m4b"))));
        // The sound lasts 3 s, so the chapter at 9 s lies past the end. It raises the second
        // question, and the output is expected to hold only the first two.
        const ChapterList chapters{{QStringLiteral("00:00:00.000"), QStringLiteral("One")},
                                   {QStringLiteral("00:00:01.500"), QStringLiteral("Two \U0001F600")},
                                   {QStringLiteral("00:00:09.000"), QStringLiteral("Past the end")}};
        Mp4CommandLock lock;
        YesToAll answers;
        const Mp4JobProgress progress = [](const QString &) {};
        AddChaptersJob add(logging, path(QStringLiteral("book.m4b")), chapters);
        {
            // The braces end the command before the Remover asks the same lock for one; while a
            // command is held, begin() gives none.
            Mp4Command command = lock.begin(this);
            const Mp4JobOutcome outcome = testing::wait_for(run_mp4_job(add, command, answers, progress));
            QVERIFY2(outcome.kind == Mp4JobOutcome::Kind::Done,
                     qPrintable(outcome.message ? outcome.message->text : outcome.status));
        }
        // "Existing Chapters Found" and "Chapters Past the End" were asked.
        QCOMPARE(answers.asked, 2);
        // A single line means a single start. An extra run to read the input or check the output
        // would add a line and fail here.
        QCOMPARE(QString::fromUtf8(testing::read_bytes(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 QStringList{QStringLiteral("-no-check")});
        const QString added = path(QStringLiteral("book_with_chapters.m4b"));
        compare_with_mp4box(added);
        const Result<Mp4ChapterFile> read = read_mp4_chapters(added);
        QCOMPARE(rows(read->chapter_list.value_or(ChapterList())), rows(chapters.first(2)));
        // The file's tool entry must still be the input's after MP4Box has rewritten the file.
        QCOMPARE(read->tool, read_mp4_chapters(path(QStringLiteral("book.m4b")))->tool);

        // An empty log lets the next comparison count the Remover's starts alone.
        QVERIFY(QFile::remove(log));
        RemoveChaptersJob remove(logging, added);
        {
            Mp4Command command = lock.begin(this);
            const Mp4JobOutcome outcome = testing::wait_for(run_mp4_job(remove, command, answers, progress));
            QVERIFY2(outcome.kind == Mp4JobOutcome::Kind::Done,
                     qPrintable(outcome.message ? outcome.message->text : outcome.status));
        }
        QCOMPARE(QString::fromUtf8(testing::read_bytes(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
                 QStringList{QStringLiteral("-no-check")});
        compare_with_mp4box(path(QStringLiteral("book_with_chapters_no_chapters.m4b")));
        QVERIFY(!holds_chapters(read_mp4_chapters(path(QStringLiteral("book_with_chapters_no_chapters.m4b"))).value()));
    }

    // The check of "Add to MP4" finds a file spoiled after MP4Box wrote it:
    // a renamed chapter of the list, a retimed sample of the track.
    void spoiled_file_fails_the_check()
    {
        if (!have_tools)
            QSKIP("No GPAC MP4Box or no ffmpeg on the PATH");
        const ChapterList chapters{{QStringLiteral("00:00:00.000"), QStringLiteral("Intro")},
                                   {QStringLiteral("00:00:01.500"), QStringLiteral("Second")}};
        const QString file = written(path("video.mp4"), QStringLiteral("spoil.mp4"), chapters,
                                     {QStringLiteral("list"), QStringLiteral("track")});
        QVERIFY(!file.isEmpty());
        const QByteArray bytes = testing::read_bytes(file);

        QByteArray renamed = bytes;
        // The search starts at the chapter list because the chapter track's sample holds the same
        // bytes: its text length also ends in 6. The pattern is the length byte and the six
        // letters, 7 bytes in all.
        const qsizetype name = renamed.indexOf(QByteArray("\x06Second", 7), renamed.indexOf("chpl"));
        QVERIFY(name > 0);
        // Skips the length byte and changes one letter for another, so no size or offset in the
        // file moves and it still reads without error. Only the list is touched, and the expected
        // message names its chapter 2.
        renamed[name + 1] = 's';
        QCOMPARE(added_chapters_difference(read_mp4_chapters(renamed).value(), chapters).value_or(QString()),
                 QStringLiteral("The output file does not hold the chapters that were written.\n\n"
                                "Chapter 2:\nwritten: 00:00:01.500 \"Second\"\nfound: 00:00:01.500 "
                                "\"second\""));

        // Starts again from the good bytes; with the renamed chapter still in place, the list
        // would differ as well as the track.
        QByteArray retimed = bytes;
        // The chapter track's stts: its first entry's delta (1500 ms).
        const qsizetype stts = retimed.lastIndexOf("stts");
        QVERIFY(stts > 0);
        // From the four letters "stts" it is 4 bytes to the flags, 4 to the count, 4 to the sample
        // count and 4 to the delta: 16. Finding 1500 there shows that this is the chapter track's
        // table and that its unit is the millisecond.
        QCOMPARE(qFromBigEndian<quint32>(retimed.constData() + stts + 16), 1500u);
        // A first delta of 1600 moves the second chapter from 1.5 s to 1.6 s. Writing through
        // data() gives retimed its own copy, so bytes keeps the good file.
        qToBigEndian(quint32(1600), retimed.data() + stts + 16);
        QCOMPARE(added_chapters_difference(read_mp4_chapters(retimed).value(), chapters).value_or(QString()),
                 QStringLiteral("The output file does not hold the chapters that were written.\n\n"
                                "Chapter 2 of the chapter track:\nwritten: 00:00:01.500 \"Second\"\n"
                                "found: 00:00:01.600 \"Second\""));
        QVERIFY(holds_chapters(read_mp4_chapters(bytes).value()));
    }

    // A hand-made file with both kinds, with the movie box after the media
    // data and 64-bit sizes, reads as it should: the shapes MP4Box itself
    // does not write.
    void hand_made_layouts()
    {
        // One movie has both kinds under different names, so a list taken for the track, or the
        // other way round, would show.
        const Result<Mp4ChapterFile> plain = read_mp4_chapters(good_movie());
        QVERIFY2(plain, qPrintable(plain ? QString() : plain.failure().message));
        QCOMPARE(rows(plain->chapter_list.value()), (QStringList{"00:00:00.000|A"}));
        QCOMPARE(plain->chapter_tracks.size(), 1);
        QCOMPARE(plain->chapter_tracks[0].id, 2u);
        QCOMPARE(rows(plain->chapter_tracks[0].chapters),
                 (QStringList{"00:00:00.000|Intro", "00:00:01.500|Next"}));
        QCOMPARE(plain->duration_ms, std::optional<qint64>(5000));

        // UTF-16 text (with its byte order mark) and a trailing modifier box.
        const QByteArray utf16 = QByteArray("\0\x06\xfe\xff\0H\0i", 8) + be32(8) + "styl";
        // The text length 6 covers the byte order mark and two letters of two bytes. With the
        // 8-byte styl box after it the sample takes 16 bytes, and the reader must stop at the
        // text's length, not at the sample's end.
        const QByteArray one_sample = [&] {
            const auto make = [&](quint32 offset) {
                const QByteArray stbl = full("stts", be32(1) + be32(1) + be32(100))
                                        + full("stsc", be32(1) + be32(1) + be32(1) + be32(1))
                                        + full("stsz", be32(0) + be32(1) + be32(utf16.size()))
                                        + full("co64", be32(1) + be64(offset));
                // The media data first, of a 64-bit size; the movie after it.
                const QByteArray mdat = be32(1) + "mdat" + be64(16 + utf16.size()) + utf16;
                return ftyp() + mdat
                       + box("moov", mvhd()
                                         + trak(7, "vide", box("tref", box("chap", be32(9))), QByteArray())
                                         + trak(9, "text", QByteArray(), stbl));
            };
            // With the media data in front, the offset is known at once: 24 bytes of ftyp and a
            // 16-byte header for the 64-bit size give 40. No second build is needed.
            return make(quint32(ftyp().size() + 16));
        }();
        const Result<Mp4ChapterFile> wide = read_mp4_chapters(one_sample);
        QVERIFY2(wide, qPrintable(wide ? QString() : wide.failure().message));
        QVERIFY(!wide->chapter_list);
        QCOMPARE(rows(wide->chapter_tracks.value(0).chapters), (QStringList{"00:00:00.000|Hi"}));
        // The highest track ID is 9 and the movie header stores 0, so 10 can only come from the
        // tracks.
        QCOMPARE(wide->next_track_id(), 10u);
        // A movie without tracks or a list is a valid file without chapters, not an error.
        QVERIFY(!holds_chapters(read_mp4_chapters(ftyp() + box("moov", mvhd())).value()));
    }

    // The reader takes the file in windows of some kilobytes: boxes that
    // cross a window's edge at any byte, and a movie box larger than a
    // window, read the same as the compact file.
    void boxes_across_read_windows()
    {
        const Result<Mp4ChapterFile> compact = read_mp4_chapters(good_movie());
        QVERIFY(compact);
        // The order matters: a failed read or a missing list ends the test before anything is read
        // out of it. Asking for both lists also keeps two missing ones from counting as equal.
        const auto same = [&](const Result<Mp4ChapterFile> &read) {
            return read && read->chapter_list && compact->chapter_list
                   && rows(*read->chapter_list) == rows(*compact->chapter_list)
                   && read->chapter_tracks.size() == 1
                   && rows(read->chapter_tracks[0].chapters)
                          == rows(compact->chapter_tracks[0].chapters)
                   && read->duration_ms == compact->duration_ms
                   && read->next_track_id() == compact->next_track_id();
        };
        for (const int window : {4 * 1024, 16 * 1024, 64 * 1024}) {
            // The ftyp takes 24 bytes, so the movie box starts 576 bytes before the edge at a
            // shift of -600 and 64 bytes after it at 40. Each step moves the boxes by one byte
            // against the edge.
            for (int shift = -600; shift <= 40; ++shift) {
                const int pad = window + shift;
                QVERIFY2(same(read_mp4_chapters(good_movie(good_stbl, pad))),
                         qPrintable(QStringLiteral("free box of %1 bytes before the movie").arg(pad)));
            }
            // The free box comes first in the movie, so the reader has to get past more than three
            // windows inside it before the header and the tracks.
            QVERIFY2(same(read_mp4_chapters(good_movie(good_stbl, 0, 3 * window + 5))),
                     qPrintable(QStringLiteral("movie larger than %1 bytes").arg(3 * window)));
        }
        // The same through a file on disk.
        QFile file(path(QStringLiteral("windows.mp4")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(good_movie(good_stbl, 16 * 1024 - 77, 40 * 1024));
        // Closing writes out what is still buffered; the reader opens the file by its name.
        file.close();
        QVERIFY(same(read_mp4_chapters(file.fileName())));
    }

    void malformed_data()
    {
        // Only a part of the message is compared, but one that belongs to the intended reason. A
        // file refused for some other reason fails its row.
        QTest::addColumn<QString>("why"); // a piece of the error's text
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = good_movie();
        QTest::newRow("empty") << QStringLiteral("no movie box") << QByteArray();
        QTest::newRow("no movie") << QStringLiteral("no movie box") << ftyp() + box("mdat", "xxxx");
        // The cut leaves the movie's size field as it was, so the box now ends after the last
        // byte; for an outermost box the file itself counts as the parent.
        QTest::newRow("cut off in the movie") << QStringLiteral("past its parent") << good.left(good.indexOf("udta") + 4);
        QTest::newRow("header cut off") << QStringLiteral("is cut off") << ftyp() + QByteArray("\0\0\0", 3);
        QTest::newRow("box larger than its parent") << QStringLiteral("past its parent")
            << ftyp() + box("moov", be32(200) + "mvhd" + QByteArray(20, '\0'));
        QTest::newRow("size 1 with a huge 64-bit size") << QStringLiteral("past its parent")
            << ftyp() + be32(1) + "moov" + be64(quint64(1) << 62) + mvhd();
        // A size of 1 says that a 64-bit size follows the type, which makes the header 16 bytes
        // long. A total of 8 is too small for it, although it would do for an ordinary header.
        QTest::newRow("size 1 with a 64-bit size below its header") << QStringLiteral("has a size of 8 bytes")
            << ftyp() + be32(1) + "moov" + be64(8) + mvhd();
        QTest::newRow("size below a header") << QStringLiteral("has a size of 4 bytes") << ftyp() + be32(4) + "moov" + mvhd();
        QTest::newRow("movie header cut short") << QStringLiteral("\"mvhd\" ends too early") << ftyp() + box("moov", box("mvhd", QByteArray(10, '\0')));
        QTest::newRow("track without a header") << QStringLiteral("no header")
            << ftyp() + box("moov", mvhd() + box("trak", box("mdia", QByteArray())));
        // One entry whose name's length (32) runs past the box.
        QTest::newRow("chpl with names past its end") << QStringLiteral("\"chpl\" ends too early")
            << ftyp()
                   + box("moov", mvhd()
                                     + box("udta", box("chpl", QByteArray("\1\0\0\0\0\0\0\0\x01", 9)
                                                                   + be64(0) + "\x20" + "abc")));
        // The count says five entries and the bytes hold one, so reading has to stop at the end of
        // the box and not at the count.
        QTest::newRow("chpl count larger than the box") << QStringLiteral("\"chpl\" ends too early")
            << ftyp()
                   + box("moov", mvhd()
                                     + box("udta", box("chpl", QByteArray("\1\0\0\0\0\0\0\0\x05", 9)
                                                                   + be64(0) + "\1A")));
        // The count stands for 268435456 entries of 8 bytes, 2 GiB, where there is one. These
        // table makers are passed as plain function pointers, so the lambdas cannot capture
        // anything.
        QTest::newRow("stts count larger than the box") << QStringLiteral("more than it holds") << good_movie([](quint32 offset) {
            return full("stts", be32(0x10000000) + be32(1) + be32(1))
                   + full("stsc", be32(1) + be32(1) + be32(1) + be32(1))
                   + full("stsz", be32(0) + be32(1) + be32(7)) + full("stco", be32(1) + be32(offset));
        });
        // With a fixed size of 7 the stsz needs no table, and one entry each in stts and stsc
        // covers all the samples. The counts agree and every box is complete, so only a limit on
        // the number of samples can refuse it.
        QTest::newRow("fixed sample size, four billion samples") << QStringLiteral("more than 10000 samples") << good_movie([](quint32 offset) {
            return full("stts", be32(1) + be32(0xffffffff) + be32(1))
                   + full("stsc", be32(1) + be32(1) + be32(0xffffffff) + be32(1))
                   + full("stsz", be32(7) + be32(0xffffffff)) + full("stco", be32(1) + be32(offset));
        });
        QTest::newRow("sample past the end of the file") << QStringLiteral("past the end of the file") << good_movie([](quint32) {
            return full("stts", be32(1) + be32(1) + be32(1))
                   + full("stsc", be32(1) + be32(1) + be32(1) + be32(1))
                   + full("stsz", be32(0) + be32(1) + be32(7)) + full("stco", be32(1) + be32(0x7fffff00));
        });
        // The text says it has 5 bytes and needs 7 with its length, but stsz gives the sample only
        // 4.
        QTest::newRow("text longer than its sample") << QStringLiteral("runs past its end") << good_movie([](quint32 offset) {
            return full("stts", be32(1) + be32(1) + be32(1))
                   + full("stsc", be32(1) + be32(1) + be32(1) + be32(1))
                   + full("stsz", be32(0) + be32(1) + be32(4)) + full("stco", be32(1) + be32(offset));
        });
        // An stts without entries is complete as a box; the error comes from comparing the tables
        // with each other.
        QTest::newRow("samples without times") << QStringLiteral("times for 0 of its 1") << good_movie([](quint32 offset) {
            return full("stts", be32(0)) + full("stsc", be32(1) + be32(1) + be32(1) + be32(1))
                   + full("stsz", be32(0) + be32(1) + be32(7)) + full("stco", be32(1) + be32(offset));
        });
        QTest::newRow("samples in no chunk") << QStringLiteral("places 0 of its 1") << good_movie([](quint32 offset) {
            return full("stts", be32(1) + be32(1) + be32(1)) + full("stsc", be32(0))
                   + full("stsz", be32(0) + be32(1) + be32(7)) + full("stco", be32(1) + be32(offset));
        });
        // A track that claims to hold the whole movie again.
        const QByteArray inner = box("udta", chpl(1, {{0, "A"}}));
        // The track starts at 24 + 8 + 108 = 140, after ftyp, the movie's own header and mvhd. Its
        // size is that of the whole movie box, so it ends 116 bytes past its parent.
        QTest::newRow("a track as large as its movie") << QStringLiteral("\"trak\" at 140")
            << ftyp() + box("moov", mvhd() + be32(quint32(8 + mvhd().size() + 8 + inner.size())) + "trak" + inner);
    }

    // A fragmented movie as ffmpeg writes it, with an empty movie box or a
    // first part in it: its tracks hold the samples that MP4Box's whole copy
    // holds, and its duration is the fragments'.
    void fragmented_movie_data()
    {
        QTest::addColumn<QString>("flags");
        QTest::newRow("empty movie box") << QStringLiteral("frag_keyframe+empty_moov");
        QTest::newRow("first fragment in the movie") << QStringLiteral("frag_keyframe");
    }

    void fragmented_movie()
    {
        if (!have_tools)
            QSKIP("No GPAC MP4Box or no ffmpeg on the PATH");
        QFETCH(QString, flags);
        const QString fragmented = path(QStringLiteral("fragmented.mp4"));
        const QString whole = path(QStringLiteral("whole.mp4"));
        // Both rows use the same file names. Removing the first row's copy makes sure that the
        // second compares with the one MP4Box makes now.
        QFile::remove(whole);
        QVERIFY(run(QStringLiteral("ffmpeg"),
                    {"-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=duration=3:size=64x48:rate=5",
                     "-f", "lavfi", "-i", "sine=duration=3", "-c:a", "aac", "-shortest",
                     "-movflags", flags, fragmented}));
        // Importing the fragmented file into a new one gives an ordinary movie with the same
        // samples, which serves as the expected result.
        QVERIFY(run(MP4BOX, {QStringLiteral("-add"), fragmented, QStringLiteral("-new"), whole}));
        const Result<Mp4ChapterFile> read = read_mp4_chapters(fragmented);
        const Result<Mp4ChapterFile> copy = read_mp4_chapters(whole);
        QVERIFY2(read, qPrintable(read ? QString() : read.failure().message));
        QVERIFY(copy);
        QVERIFY(read->fragmented);
        QVERIFY(!copy->fragmented);
        QCOMPARE(read->tracks.size(), copy->tracks.size());
        for (qsizetype i = 0; i < read->tracks.size(); ++i) {
            QCOMPARE(read->tracks[i].id, copy->tracks[i].id);
            QCOMPARE(read->tracks[i].handler, copy->tracks[i].handler);
            QCOMPARE(read->tracks[i].sample_count, copy->tracks[i].sample_count);
            // Two equal counts of 0 would prove nothing. The video has 3 s at 5 frames, 15
            // samples, so more than 10 means that the fragments were counted too.
            QVERIFY(read->tracks[i].sample_count > 10);
        }
        // As long as the whole copy, and not the empty movie header's 0.
        QVERIFY(read->duration_ms > 0);
        // A missing duration would already have failed the check above, since an empty optional is
        // less than any number; two missing ones cannot pass as equal here.
        QCOMPARE(read->duration_ms, copy->duration_ms);
    }

    // Files made to cost time and memory: refused within a tenth of a
    // second of processor time and a few MiB, whatever they name.
    void hostile_files_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("why");
        QTest::newRow("8000 samples at one 64 KB text")
            << one_text_many_times(8000) << QStringLiteral("chapter texts take more than 4 MiB");
        // The file is about 11 MB and names 2.5 million references. The expected reason is the
        // number of tracks, so it has to be refused before the references are followed.
        QTest::newRow("20000 tracks of 125 chapter references")
            << many_tracks(20000, 125) << QStringLiteral("more than 1024 tracks");
        // The track count is just allowed, so it is the length of the reference list, one over
        // 1024, that must be refused.
        QTest::newRow("1024 tracks naming 1025 chapter tracks")
            << many_tracks(1024, 1025) << QStringLiteral("\"chap\" is too large");
    }

    void hostile_files()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, why);
        // Declared outside the block so that the result outlives the meter. The file's bytes exist
        // before the meter starts, so only what the reader itself takes is measured.
        std::optional<Result<Mp4ChapterFile>> read;
        double seconds = 0;
        long long peak = 0;
        {
            testing::AllocationMeter meter;
            read = read_mp4_chapters(bytes);
            // Taken straight after the read, before any message is looked at or formatted.
            seconds = meter.seconds();
            peak = meter.peak_bytes();
        }
        QVERIFY2(!*read, "a hostile file was read");
        QVERIFY2(read->failure().message.contains(why), qPrintable(read->failure().message));
        QVERIFY2(seconds < 0.1, qPrintable(QStringLiteral("%1 s").arg(seconds)));
        // Without a working meter the peak says nothing, and only the time is checked. The limit
        // of 8 MiB is below the size of the 20000-track file, so a reader that copied its whole
        // input would fail.
        if (testing::AllocationMeter::available())
            QVERIFY2(peak < 8 * 1024 * 1024, qPrintable(QStringLiteral("%1 bytes").arg(peak)));
    }

    // Within the bounds: a text sample that many chapters share reads as
    // many chapters, and a movie of as many tracks as allowed reads whole.
    void shared_samples_and_many_tracks()
    {
        // Three chunks of one sample each point at the same 7 bytes. With a delta of 100 the
        // starts are 0, 100 and 200 ms, so a repeated offset is allowed as long as the limits
        // hold.
        const Result<Mp4ChapterFile> shared = read_mp4_chapters(good_movie([](quint32 offset) {
            return full("stts", be32(1) + be32(3) + be32(100))
                   + full("stsc", be32(1) + be32(1) + be32(1) + be32(1))
                   + full("stsz", be32(7) + be32(3))
                   + full("stco", be32(3) + be32(offset) + be32(offset) + be32(offset));
        }));
        QVERIFY2(shared, qPrintable(shared ? QString() : shared.failure().message));
        QCOMPARE(rows(shared->chapter_tracks.value(0).chapters),
                 (QStringList{"00:00:00.000|Intro", "00:00:00.100|Intro", "00:00:00.200|Intro"}));

        // The largest number of tracks that is accepted. Each one carries an empty chap box, which
        // must count as naming no chapters.
        const Result<Mp4ChapterFile> wide = read_mp4_chapters(many_tracks(1024, 0));
        QVERIFY2(wide, qPrintable(wide ? QString() : wide.failure().message));
        QCOMPARE(wide->tracks.size(), 1024);
    }

    void malformed()
    {
        QFETCH(QString, why);
        QFETCH(QByteArray, bytes);
        const Result<Mp4ChapterFile> read = read_mp4_chapters(bytes);
        // Checked before failure() is asked for, because a result that holds a file has no message
        // to compare.
        QVERIFY2(!read, "a malformed file was read");
        QVERIFY2(read.failure().message.contains(why), qPrintable(read.failure().message));
    }
};

// Starts a core application without a GUI, so the tests also run on a machine with no display.
QTEST_GUILESS_MAIN(TestMp4ChapterReader)
#include "test_mp4_chapter_reader.moc"
