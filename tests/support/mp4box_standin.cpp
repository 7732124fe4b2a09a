// A stand-in for MP4Box, for the tests. It honours the command lines that
// Sorvane uses, the way MP4Box does:
//   -info FILE                          report on standard error
//   -no-check -chap CH IN -out OUT      copy of IN whose chapters (list and
//                                       track alike) are those of CH
//   -no-check -udta 0:type=chpl [-rem ID]... IN -out OUT
//                                       copy of IN without its chapter list
//                                       (and without the tracks removed)
//   -version                            GPAC's version text on standard error
// Both edits keep every other box, the movie's tags among them, and leave IN
// as it is. Like MP4Box, -chap keeps chapters in time order, keeps only the
// later name of two chapters at the same time and drops the spaces and tabs
// at the end of a name; and a run writes its progress to standard error as
// "NAME: |===   | (NN/100)" pieces separated by carriage returns.
//
// Its "MP4" files are box sequences (32-bit big-endian size, 4-letter type)
// starting with an "ftyp" box. Chapters are kept in a top-level box "chpl"
// (a chapter list: lines "{ms}\t{name}") and, for files that model a chapter
// track, in a box "chap" of the same form, reported as track ID 3. The movie's
// tags are kept in a box "tags" (lines "{key}\t{value}").
//
// Environment, for the tests:
//   MP4BOX_STANDIN_LOG      append each command line (a JSON array) to this file
//   MP4BOX_STANDIN_ON       "info" or "add" (any command that writes a file):
//                           the overrides below apply only to that command
//                           (default: both)
//   MP4BOX_STANDIN_EXIT     do nothing real: write the files below and exit with this status
//   MP4BOX_STANDIN_STDOUT   file whose bytes go to standard output (with _EXIT)
//   MP4BOX_STANDIN_STDERR   file whose bytes go to standard error (with _EXIT)
//   MP4BOX_STANDIN_PARTIAL  with _EXIT: leave a few bytes at the -out output
//   MP4BOX_STANDIN_REPORT   for -info: print this file's bytes on standard error, exit 0
//   MP4BOX_STANDIN_KEEP_CHAPTERS  copy each -chap file's bytes to this path
//   MP4BOX_STANDIN_PACE     "N:D" for a command that writes a file: N progress
//                           pieces, D milliseconds apart, while the output is
//                           half written (default: 11 pieces at once)
//   MP4BOX_STANDIN_HANG     for a command that writes a file: after its
//                           pieces, wait forever without finishing the output
//   MP4BOX_STANDIN_IGNORE_TERM  ignore the request to end (SIGTERM): only a
//                           kill stops it

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>

namespace {

struct Box {
    QByteArray type;
    QByteArray payload;
};

struct Chapter {
    qint64 ms = 0;
    QByteArray name;
};

// MP4Box's answer to -version, all of it on standard error, with exit status
// 0 (GPAC 2.4's, whose revision says what answers).
const char *const VERSION_TEXT =
    "MP4Box - GPAC version 2.4-revstandin\n"
    "(c) 2000-2024 Telecom Paris distributed under LGPL v2.1+ - https://gpac.io\n"
    "\tMINI build (encoders, decoders, audio and video output disabled)\n"
    "\n"
    "Please cite our work in your research:\n"
    "\tGPAC Filters: https://doi.org/10.1145/3339825.3394929\n"
    "\tGPAC: https://doi.org/10.1145/1291233.1291452\n"
    "\n"
    "GPAC Configuration: --static-bin\n"
    "Features: GPAC_CONFIG_LINUX GPAC_64_BITS GPAC_HAS_SOCK_UN GPAC_MINIMAL_ODF GPAC_HAS_QJS "
    "GPAC_HAS_FREETYPE GPAC_HAS_PNG  GPAC_DISABLE_3D \n";

const char *const RED = "\x1b[31m";
const char *const GREY = "\x1b[37m";
const char *const RESET = "\x1b[0m";

void put(FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

QByteArray env(const char *name)
{
    return qgetenv(name);
}

std::optional<QByteArray> read_file(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

std::optional<QList<Box>> parse_boxes(const QByteArray &data)
{
    QList<Box> boxes;
    qsizetype pos = 0;
    while (pos < data.size()) {
        if (data.size() - pos < 8)
            return std::nullopt;
        const auto *p = reinterpret_cast<const unsigned char *>(data.constData() + pos);
        const quint32 size = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
        if (size < 8 || size > quint64(data.size() - pos))
            return std::nullopt;
        boxes.append({data.mid(pos + 4, 4), data.mid(pos + 8, size - 8)});
        pos += size;
    }
    if (boxes.isEmpty() || boxes.first().type != "ftyp")
        return std::nullopt;
    return boxes;
}

QByteArray serialize(const QList<Box> &boxes)
{
    QByteArray out;
    for (const Box &box : boxes) {
        const quint32 size = quint32(8 + box.payload.size());
        out.append(char(size >> 24)).append(char(size >> 16)).append(char(size >> 8)).append(char(size));
        out.append(box.type).append(box.payload);
    }
    return out;
}

QList<Chapter> chapters_of(const QList<Box> &boxes, const char *type)
{
    QList<Chapter> chapters;
    for (const Box &box : boxes) {
        if (box.type != type)
            continue;
        for (const QByteArray &line : box.payload.split('\n')) {
            const qsizetype tab = line.indexOf('\t');
            if (tab > 0)
                chapters.append({line.left(tab).toLongLong(), line.mid(tab + 1)});
        }
    }
    return chapters;
}

QByteArray chapter_payload(const QList<Chapter> &chapters)
{
    QByteArray payload;
    for (const Chapter &chapter : chapters)
        payload += QByteArray::number(chapter.ms) + '\t' + chapter.name + '\n';
    return payload;
}

// "HH:MM:SS.mmm", or "D Days, HH:MM:SS.mmm" from 25 hours on.
QByteArray format_time(qint64 ms)
{
    qint64 hours = ms / 3600000;
    QByteArray days;
    if (hours >= 25) {
        days = QByteArray::number(hours / 24) + " Days, ";
        hours %= 24;
    }
    return days
           + QString::asprintf("%02lld:%02lld:%02lld.%03lld", hours, (ms / 60000) % 60,
                               (ms / 1000) % 60, ms % 1000)
                 .toLatin1();
}

QByteArray chapter_lines(const QList<Chapter> &chapters)
{
    QByteArray text;
    int number = 1;
    for (const Chapter &chapter : chapters)
        text += "\t#" + QByteArray::number(number++) + " - " + format_time(chapter.ms) + " - \""
                + chapter.name + "\"\n";
    return text;
}

int info(const QString &file)
{
    if (const QByteArray report = env("MP4BOX_STANDIN_REPORT"); !report.isEmpty()) {
        put(stderr, read_file(QString::fromLocal8Bit(report)).value_or(QByteArray()));
        return 0;
    }
    const auto data = read_file(file);
    if (!data) {
        put(stderr, QByteArray(RED) + "Error opening file " + file.toUtf8()
                        + ": Requested URL is not valid or cannot be found\n" + RESET);
        return 1;
    }
    const auto boxes = parse_boxes(*data);
    if (!boxes) {
        put(stderr, QByteArray(RED) + "[iso file] Incomplete file while reading for dump - aborting parsing\n"
                        + RESET + "File has no movie (moov) - static data container\n");
        return 0;
    }
    const QList<Chapter> list = chapters_of(*boxes, "chpl");
    const QList<Chapter> track = chapters_of(*boxes, "chap");
    const bool has_track = std::any_of(boxes->begin(), boxes->end(),
                                       [](const Box &b) { return b.type == "chap"; });
    QByteArray report = "# Movie Info - " + QByteArray::number(has_track ? 3 : 2)
                        + " tracks - TimeScale 1000\n"
                          "Duration 00:00:10.000\n"
                          "Fragmented: no\n"
                          "Major Brand isom - version 1 - compatible brands: isom\n"
                          "Created: UNKNOWN DATE\n\n";
    if (!list.isEmpty())
        report += "Chapters:\n" + chapter_lines(list) + "\n";
    if (has_track)
        report += "Chapter Track:\n" + chapter_lines(track) + "\n";
    for (const Box &box : *boxes) {
        if (box.type != "tags")
            continue;
        report += "Meta-Data Tags:\n";
        for (const QByteArray &line : box.payload.split('\n')) {
            if (const qsizetype tab = line.indexOf('\t'); tab > 0)
                report += '\t' + line.left(tab) + ": " + line.mid(tab + 1) + '\n';
        }
        report += "\n";
    }
    report += "# Track 1 Info - ID 1 - TimeScale 12800\n"
              "Media Duration 00:00:10.000 \n"
              "Track flags: Enabled In Movie\n"
              "Media Type: vide:avc1\n"
              "\tRFC6381 Codec Parameters: avc1.64000B\n\n"
              "# Track 2 Info - ID 2 - TimeScale 44100\n"
              "Media Duration 00:00:10.023 \n"
              "Track flags: Enabled In Movie\n"
              "Media Type: soun:mp4a\n"
              "\tRFC6381 Codec Parameters: mp4a.40.2\n\n";
    if (has_track)
        report += "# Track 3 Info - ID 3 - TimeScale 1000\n"
                  "Media Duration 00:00:10.000 \n"
                  "Track flags: Disabled In Movie\n"
                  "Chapter Labels\n"
                  "Media Type: text:text\n\n";
    put(stderr, report);
    return 0;
}

// Reads "CHAPTERnn=HH:MM:SS.mmm" and "CHAPTERnnNAME=name" lines.
std::optional<QList<Chapter>> read_chapter_file(const QString &path)
{
    const auto data = read_file(path);
    if (!data)
        return std::nullopt;
    QList<Chapter> chapters;
    for (QByteArray line : data->split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        const qsizetype eq = line.indexOf('=');
        if (!line.startsWith("CHAPTER") || eq < 0)
            continue;
        const QByteArray key = line.left(eq);
        const QByteArray value = line.mid(eq + 1);
        if (key.endsWith("NAME")) {
            if (!chapters.isEmpty())
                chapters.last().name = value;
        } else {
            const QList<QByteArray> parts = value.split(':');
            if (parts.size() != 3)
                continue;
            const qint64 ms = parts[0].toLongLong() * 3600000 + parts[1].toLongLong() * 60000
                              + qint64(parts[2].toDouble() * 1000 + 0.5);
            chapters.append({ms, QByteArray()});
        }
    }
    return chapters;
}

// What MP4Box keeps of a chapter file: time order, the later name of two
// chapters at one time, names without trailing spaces and tabs.
QList<Chapter> as_stored(QList<Chapter> chapters)
{
    std::stable_sort(chapters.begin(), chapters.end(),
                     [](const Chapter &a, const Chapter &b) { return a.ms < b.ms; });
    QList<Chapter> stored;
    for (Chapter chapter : chapters) {
        while (chapter.name.endsWith(' ') || chapter.name.endsWith('\t'))
            chapter.name.chop(1);
        if (!stored.isEmpty() && stored.last().ms == chapter.ms)
            stored.last() = chapter;
        else
            stored.append(chapter);
    }
    return stored;
}

// Progress pieces as MP4Box writes them: "NAME: |===   | (NN/100)", each
// followed by a carriage return, the line cleared at the end.
void put_progress(const char *stage)
{
    int pieces = 11;
    int pause_ms = 0;
    if (const QList<QByteArray> pace = env("MP4BOX_STANDIN_PACE").split(':'); pace.size() == 2) {
        pieces = std::max(2, pace[0].toInt());
        pause_ms = pace[1].toInt();
    }
    for (int i = 0; i < pieces; ++i) {
        const int percent = i * 100 / (pieces - 1);
        const int bar = percent / 5;
        put(stderr, QByteArray(stage) + ": |" + QByteArray(bar, '=') + QByteArray(20 - bar, ' ')
                        + "| (" + QByteArray::number(percent).rightJustified(2, '0') + "/100)\r");
        std::fflush(stderr);
        if (pause_ms > 0 && i + 1 < pieces)
            std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
    }
    if (!env("MP4BOX_STANDIN_HANG").isEmpty()) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    put(stderr, QByteArray(56, ' ') + '\r');
}

struct Edit {
    QString input;
    QString output;
    std::optional<QString> chapter_file; // -chap
    bool drop_chapter_list = false;      // -udta 0:type=chpl
    QStringList removed_tracks;          // -rem
};

int edit(const Edit &edit)
{
    const auto data = read_file(edit.input);
    if (!data) {
        put(stderr, QByteArray(RED) + "Error opening file " + edit.input.toUtf8()
                        + ": Requested URL is not valid or cannot be found\n" + RESET);
        return 1;
    }
    auto boxes = parse_boxes(*data);
    if (!boxes) {
        put(stderr, QByteArray(RED) + "Error opening file " + edit.input.toUtf8()
                        + ": Invalid IsoMedia File\n" + RESET);
        return 1;
    }
    std::optional<QList<Chapter>> new_chapters;
    if (edit.chapter_file) {
        if (const QByteArray keep = env("MP4BOX_STANDIN_KEEP_CHAPTERS"); !keep.isEmpty()) {
            QFile::remove(QString::fromLocal8Bit(keep));
            QFile::copy(*edit.chapter_file, QString::fromLocal8Bit(keep));
        }
        new_chapters = read_chapter_file(*edit.chapter_file);
        if (!new_chapters) {
            put(stderr, QByteArray(RED) + "\n\tError: Requested URL is not valid or cannot be found\n"
                            + RESET);
            return 1;
        }
        put(stderr, QByteArray(GREY) + "[Chapter import] Guessed video frame rate 12800/512\n" + RESET);
    }
    QList<Box> out;
    for (const Box &box : *boxes) {
        if (box.type == "chpl" && (new_chapters || edit.drop_chapter_list))
            continue;
        if (box.type == "chap" && (new_chapters || edit.removed_tracks.contains(QStringLiteral("3"))))
            continue;
        out.append(box);
    }
    if (new_chapters)
        out.append({"chpl", chapter_payload(as_stored(*new_chapters))});
    put(stderr, QByteArray(GREY) + "0.500 secs Interleaving\n" + RESET);
    QFile file(edit.output);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        put(stderr, QByteArray(RED) + "[Core] system failure for file opening of \""
                        + edit.output.toUtf8() + "\" in mode \"w+b\": 13\n" + RESET + RED
                        + "Error: I/O Error\n" + RESET + RED + "\n\tError: I/O Error\n" + RESET);
        return 1;
    }
    // Half the output is there while MP4Box reports its progress.
    const QByteArray bytes = serialize(out);
    const qsizetype half = bytes.size() / 2;
    if (file.write(bytes.left(half)) < 0 || !file.flush()) {
        put(stderr, QByteArray(RED) + "Error: I/O Error\n" + RESET);
        return 1;
    }
    put_progress("ISO File Writing");
    if (file.write(bytes.mid(half)) < 0 || !file.flush()) {
        put(stderr, QByteArray(RED) + "Error: I/O Error\n" + RESET);
        return 1;
    }
    return 0;
}

int scripted(const QStringList &args)
{
    if (const QByteArray out = env("MP4BOX_STANDIN_STDOUT"); !out.isEmpty())
        put(stdout, read_file(QString::fromLocal8Bit(out)).value_or(QByteArray()));
    if (const QByteArray err = env("MP4BOX_STANDIN_STDERR"); !err.isEmpty())
        put(stderr, read_file(QString::fromLocal8Bit(err)).value_or(QByteArray()));
    const qsizetype out_at = args.indexOf(QStringLiteral("-out"));
    if (!env("MP4BOX_STANDIN_PARTIAL").isEmpty() && out_at >= 0 && out_at + 1 < args.size()) {
        QFile file(args[out_at + 1]);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write("\0\0\0\x10" "ftypisom", 12);
    }
    return env("MP4BOX_STANDIN_EXIT").toInt();
}

} // namespace

int main(int argc, char *argv[])
{
    if (!env("MP4BOX_STANDIN_IGNORE_TERM").isEmpty())
        std::signal(SIGTERM, SIG_IGN);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);

    if (const QByteArray log = env("MP4BOX_STANDIN_LOG"); !log.isEmpty()) {
        QFile file(QString::fromLocal8Bit(log));
        if (file.open(QIODevice::Append))
            file.write(QJsonDocument(QJsonArray::fromStringList(args)).toJson(QJsonDocument::Compact) + '\n');
    }

    const QString command = args.value(0) == QStringLiteral("-info") ? QStringLiteral("info")
                                                                      : QStringLiteral("add");
    const QString scripted_for = QString::fromLocal8Bit(env("MP4BOX_STANDIN_ON"));
    if (!env("MP4BOX_STANDIN_EXIT").isEmpty() && (scripted_for.isEmpty() || scripted_for == command))
        return scripted(args);

    if (args.size() == 1 && args[0] == QStringLiteral("-version")) {
        put(stderr, VERSION_TEXT);
        return 0;
    }
    if (args.size() == 2 && args[0] == QStringLiteral("-info"))
        return info(args[1]);
    // -no-check, then the options, then IN -out OUT.
    if (args.size() >= 4 && args[0] == QStringLiteral("-no-check")
        && args[args.size() - 2] == QStringLiteral("-out")) {
        Edit request{args[args.size() - 3], args.last(), std::nullopt, false, {}};
        // Options in pairs between -no-check and IN.
        bool understood = (args.size() - 4) % 2 == 0;
        for (qsizetype i = 1; i < args.size() - 3 && understood; i += 2) {
            if (args[i] == QStringLiteral("-chap"))
                request.chapter_file = args[i + 1];
            else if (args[i] == QStringLiteral("-udta") && args[i + 1] == QStringLiteral("0:type=chpl"))
                request.drop_chapter_list = true;
            else if (args[i] == QStringLiteral("-rem"))
                request.removed_tracks << args[i + 1];
            else
                understood = false;
        }
        // Either chapters to put in, or chapters to take out.
        const bool one_kind = request.chapter_file
                                  ? !request.drop_chapter_list && request.removed_tracks.isEmpty()
                                  : request.drop_chapter_list;
        if (understood && one_kind)
            return edit(request);
    }
    put(stderr, QByteArray(RED) + "Error - unsupported command line\n" + RESET);
    return 1;
}
