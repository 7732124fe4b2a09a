// A stand-in for MP4Box, for the tests. It honours the command lines that
// Sorvane uses, the way MP4Box 2.4 does:
//   -version                            GPAC's version text on standard error
//   -info FILE                          report on standard error
//   -ttxt ID FILE -std                  the text track ID as timed text (TTXT)
//                                       on standard output
//   -info FILE -ttxt ID -std            both in one run
//   [-no-check] OPTIONS... IN -out OUT  an edited copy of IN, with OPTIONS:
//     -chap CH                          chapters (list and track alike) those
//                                       of the chapter file CH
//     -udta 0:type=chpl                 without the chapter list
//     -udta 0:type=chpl:box=FILE        the chapter list of the "chpl" box FILE
//     -add FILE:chap[:lastsampdur=MS]   a new chapter track from the TTXT FILE
//     -rem ID                           without the track ID
//     -itags FILE | -itags tool[=V]     tags from a file of "name=value" lines,
//                                       or one tag set (no value: removed)
//     -ab BRAND                         BRAND among the compatible brands
//     -no-iod, -timescale T             no root IOD; movie timescale T
// An edit keeps every other box, the movie's tags among them, and leaves IN
// as it is. Like MP4Box, -chap keeps chapters in time order, keeps only the
// later name of two chapters at the same time and drops the spaces and tabs
// at the end of a name; -add names GPAC in the "tool" tag, adds a root IOD,
// takes the movie timescale 600, drops the "isom" brand of a file whose major
// brand is another, and starts a track whose first chapter is after 0 with an
// empty sample at 0; and a run writes its progress to standard error as
// "NAME: |===   | (NN/100)" pieces separated by carriage returns.
//
// Its "MP4" files are box sequences (32-bit big-endian size, 4-letter type)
// starting with an "ftyp" box (major brand, version, compatible brands).
// Chapters are kept in a top-level box "chpl" (a chapter list: lines
// "{ms}\t{name}") and, for files that model a chapter track, in boxes "chap"
// of the same form after a first line "#{track ID}" (without it: ID 3). The
// movie's tags are kept in a box "tags" (lines "{key}\t{value}"); its duration
// in milliseconds in a box "dura" (without it: 1000 hours); its timescale in
// "mvts" (without it: 1000); a root IOD is a box "iods".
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
//   MP4BOX_STANDIN_KEEP_CHAPTERS  copy each -chap or -add file's bytes to this path
//   MP4BOX_STANDIN_PACE     "N:D" for a command that writes a file: N progress
//                           pieces, D milliseconds apart, while the output is
//                           half written (default: 11 pieces at once)
//   MP4BOX_STANDIN_HANG     for a command that writes a file: after its
//                           pieces, wait forever without finishing the output
//   MP4BOX_STANDIN_APPEAR   for a command that writes a file: while it writes,
//                           another program makes this file (bytes
//                           "appeared"), unless something stands there
//   MP4BOX_STANDIN_IGNORE_TERM  ignore the request to end (SIGTERM): only a
//                           kill stops it
//   MP4BOX_STANDIN_TAMPER   spoil what an edit writes: "list" renames the last
//                           chapter of the new chapter list, "track" drops the
//                           last chapter of the new chapter track, "second
//                           track" keeps the input's chapter tracks,
//                           "renumbered track" gives the new track an ID
//                           one higher than MP4Box usually does

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QRegularExpression>
#include <QXmlStreamReader>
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
const char *const GREEN = "\x1b[32m";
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

QList<Chapter> parse_chapter_lines(const QByteArray &payload)
{
    QList<Chapter> chapters;
    for (const QByteArray &line : payload.split('\n')) {
        const qsizetype tab = line.indexOf('\t');
        if (tab > 0 && !line.startsWith('#'))
            chapters.append({line.left(tab).toLongLong(), line.mid(tab + 1)});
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

// The chapter list of the file (its first "chpl" box), if any.
std::optional<QList<Chapter>> chapter_list(const QList<Box> &boxes)
{
    for (const Box &box : boxes)
        if (box.type == "chpl")
            return parse_chapter_lines(box.payload);
    return std::nullopt;
}

struct Track {
    int id = 3;
    QList<Chapter> chapters;
};

int track_id(const Box &box)
{
    if (box.payload.startsWith('#'))
        return box.payload.mid(1, box.payload.indexOf('\n') - 1).toInt();
    return 3;
}

QList<Track> chapter_tracks(const QList<Box> &boxes)
{
    QList<Track> tracks;
    for (const Box &box : boxes)
        if (box.type == "chap")
            tracks.append({track_id(box), parse_chapter_lines(box.payload)});
    return tracks;
}

const Box *find_box(const QList<Box> &boxes, const char *type)
{
    for (const Box &box : boxes)
        if (box.type == type)
            return &box;
    return nullptr;
}

qint64 duration_of(const QList<Box> &boxes)
{
    const Box *box = find_box(boxes, "dura");
    return box ? box->payload.toLongLong() : qint64(1000) * 3600000;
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

// The brands of an "ftyp" payload: major, version, compatible ones.
struct Brands {
    QByteArray major = "isom";
    quint32 version = 1;
    QList<QByteArray> compatible;
};

Brands brands_of(const QList<Box> &boxes)
{
    Brands brands;
    const QByteArray &ftyp = boxes.first().payload;
    if (ftyp.size() >= 8) {
        brands.major = ftyp.left(4);
        const auto *p = reinterpret_cast<const unsigned char *>(ftyp.constData() + 4);
        brands.version = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
        for (qsizetype pos = 8; pos + 4 <= ftyp.size(); pos += 4)
            brands.compatible.append(ftyp.mid(pos, 4));
    }
    return brands;
}

QByteArray ftyp_payload(const Brands &brands)
{
    QByteArray payload = brands.major;
    payload.append(char(brands.version >> 24)).append(char(brands.version >> 16));
    payload.append(char(brands.version >> 8)).append(char(brands.version));
    for (const QByteArray &brand : brands.compatible)
        payload += brand;
    return payload;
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
        put(stderr, QByteArray(RED) + "[iso file] Incomplete box - start 0\n" + RESET + RED
                        + "[iso file] Incomplete file while reading for dump - aborting parsing\n"
                        + RESET + "File has no movie (moov) - static data container\n");
        return 0;
    }
    const std::optional<QList<Chapter>> list = chapter_list(*boxes);
    const QList<Track> tracks = chapter_tracks(*boxes);
    const Brands brands = brands_of(*boxes);
    const Box *timescale = find_box(*boxes, "mvts");
    QByteArray compatible;
    for (const QByteArray &brand : brands.compatible)
        compatible += (compatible.isEmpty() ? "" : " ") + brand;
    QByteArray report = "# Movie Info - " + QByteArray::number(2 + tracks.size())
                        + " tracks - TimeScale " + (timescale ? timescale->payload : "1000") + "\n"
                        + "Duration " + format_time(duration_of(*boxes)) + "\n"
                        + "Fragmented: no\n"
                          "Major Brand " + brands.major + " - version "
                        + QByteArray::number(brands.version) + " - compatible brands: " + compatible
                        + "\nCreated: UNKNOWN DATE\n";
    if (find_box(*boxes, "iods"))
        report += "File has root IOD (9 bytes)\n";
    report += "\n";
    // The list when there is one, else the first chapter track.
    if (list && !list->isEmpty())
        report += "Chapters:\n" + chapter_lines(*list) + "\n";
    else if (!tracks.isEmpty())
        report += "Chapter Track:\n" + chapter_lines(tracks.first().chapters) + "\n";
    if (const Box *tags = find_box(*boxes, "tags")) {
        report += "Meta-Data Tags:\n";
        for (const QByteArray &line : tags->payload.split('\n')) {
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
    for (const Track &track : tracks)
        report += "# Track " + QByteArray::number(track.id) + " Info - ID "
                  + QByteArray::number(track.id) + " - TimeScale 1000\n"
                  "Media Duration 00:00:10.000 \n"
                  "Track flags: Disabled In Movie\n"
                  "Chapter Labels\n"
                  "Media Samples: " + QByteArray::number(track.chapters.size()) + "\n"
                  "Media Type: text:tx3g\n\n";
    put(stderr, report);
    return 0;
}

QByteArray xml_escaped(const QByteArray &text)
{
    QByteArray out;
    for (const unsigned char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else if (c >= 0x80)
            out += char(c); // completed below
        else
            out += char(c);
    }
    // Non-ASCII characters as character references, as MP4Box writes them.
    QByteArray referenced;
    for (const QChar c : QString::fromUtf8(out)) {
        if (c.unicode() < 0x80)
            referenced += char(c.unicode());
        else
            referenced += "&#" + QByteArray::number(c.unicode()) + ";";
    }
    return referenced;
}

// -ttxt ID FILE -std
int dump_track(const QString &id, const QString &file)
{
    const auto data = read_file(file);
    const auto boxes = data ? parse_boxes(*data) : std::nullopt;
    if (!boxes) {
        put(stderr, QByteArray(RED) + "Error opening file " + file.toUtf8() + "\n" + RESET);
        return 1;
    }
    for (const Track &track : chapter_tracks(*boxes)) {
        if (QString::number(track.id) != id)
            continue;
        QByteArray ttxt = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                          "<!-- GPAC 3GPP Text Stream -->\n"
                          "<TextStream version=\"1.1\">\n"
                          "<TextStreamHeader width=\"0\" height=\"0\" layer=\"0\" "
                          "translation_x=\"0\" translation_y=\"0\">\n"
                          "</TextStreamHeader>\n";
        for (const Chapter &chapter : track.chapters)
            ttxt += "<TextSample sampleTime=\"" + format_time(chapter.ms)
                    + "\" sampleDescriptionIndex=\"1\" xml:space=\"preserve\">"
                    + xml_escaped(chapter.name) + "</TextSample>\n";
        ttxt += "<TextSample sampleTime=\"" + format_time(duration_of(*boxes))
                + "\" text=\"\" />\n</TextStream>\n";
        put(stdout, ttxt);
        put(stderr, "TTXT Extract: |====================| (100/100)\r" + QByteArray(56, ' ')
                        + "\rConversion done\n");
        return 0;
    }
    put(stderr, QByteArray(RED) + "Cannot find track ID " + id.toUtf8() + "\n" + RESET);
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

// A serialized "chpl" box: version 1, flags, reserved, count, then per
// chapter a 64-bit start in 100 ns units, a length byte and the name.
std::optional<QList<Chapter>> read_chapter_list_box(const QString &path)
{
    const auto data = read_file(path);
    if (!data || data->size() < 17 || data->mid(4, 4) != "chpl")
        return std::nullopt;
    const auto *p = reinterpret_cast<const unsigned char *>(data->constData());
    QList<Chapter> chapters;
    qsizetype pos = 17;
    for (int i = 0; i < p[16]; ++i) {
        if (pos + 9 > data->size())
            return std::nullopt;
        quint64 start = 0;
        for (int b = 0; b < 8; ++b)
            start = (start << 8) | p[pos + b];
        const int length = p[pos + 8];
        if (pos + 9 + length > data->size())
            return std::nullopt;
        chapters.append({qint64(start / 10000), data->mid(pos + 9, length)});
        pos += 9 + length;
    }
    return chapters;
}

// The samples of a TTXT file.
std::optional<QList<Chapter>> read_ttxt(const QString &path)
{
    const auto data = read_file(path);
    if (!data)
        return std::nullopt;
    QXmlStreamReader xml(*data);
    QList<Chapter> chapters;
    static const QRegularExpression time(QStringLiteral("^(\\d+):(\\d\\d):(\\d\\d)\\.(\\d\\d\\d)$"));
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement() || xml.name() != QLatin1String("TextSample"))
            continue;
        const QRegularExpressionMatch match =
            time.match(xml.attributes().value(QLatin1String("sampleTime")).toString());
        if (!match.hasMatch())
            return std::nullopt;
        const qint64 ms = match.captured(1).toLongLong() * 3600000
                          + match.captured(2).toLongLong() * 60000
                          + match.captured(3).toLongLong() * 1000 + match.captured(4).toLongLong();
        chapters.append({ms, xml.readElementText().toUtf8()});
    }
    if (xml.hasError())
        return std::nullopt;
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
    if (const QByteArray appear = env("MP4BOX_STANDIN_APPEAR"); !appear.isEmpty()) {
        QFile file(QString::fromLocal8Bit(appear));
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            file.write("appeared");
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
    std::optional<QString> chapter_file;  // -chap
    bool drop_chapter_list = false;       // -udta 0:type=chpl
    std::optional<QString> list_box;      // -udta 0:type=chpl:box=FILE
    std::optional<QString> track_file;    // -add FILE:chap
    std::optional<qint64> last_duration;  // :lastsampdur=MS
    QStringList removed_tracks;           // -rem
    QList<QPair<QByteArray, std::optional<QByteArray>>> tags; // -itags
    QList<QByteArray> added_brands;       // -ab
    bool no_iod = false;                  // -no-iod
    std::optional<QByteArray> timescale;  // -timescale
};

void keep_copy(const QString &file)
{
    if (const QByteArray keep = env("MP4BOX_STANDIN_KEEP_CHAPTERS"); !keep.isEmpty()) {
        QFile::remove(QString::fromLocal8Bit(keep));
        QFile::copy(file, QString::fromLocal8Bit(keep));
    }
}

QList<QPair<QByteArray, QByteArray>> tags_of(const QList<Box> &boxes)
{
    QList<QPair<QByteArray, QByteArray>> tags;
    if (const Box *box = find_box(boxes, "tags"))
        for (const QByteArray &line : box->payload.split('\n'))
            if (const qsizetype tab = line.indexOf('\t'); tab > 0)
                tags.append({line.left(tab), line.mid(tab + 1)});
    return tags;
}

void set_tag(QList<QPair<QByteArray, QByteArray>> &tags, const QByteArray &name,
             const std::optional<QByteArray> &value)
{
    for (qsizetype i = 0; i < tags.size(); ++i) {
        if (tags[i].first == name) {
            if (value)
                tags[i].second = *value;
            else
                tags.removeAt(i);
            return;
        }
    }
    if (value)
        tags.append({name, *value});
}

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
        keep_copy(*edit.chapter_file);
        new_chapters = read_chapter_file(*edit.chapter_file);
        if (!new_chapters) {
            put(stderr, QByteArray(RED) + "\n\tError: Requested URL is not valid or cannot be found\n"
                            + RESET);
            return 1;
        }
        put(stderr, QByteArray(GREY) + "[Chapter import] Guessed video frame rate 12800/512\n" + RESET);
    }
    std::optional<QList<Chapter>> new_list;
    if (edit.list_box) {
        new_list = read_chapter_list_box(*edit.list_box);
        if (!new_list) {
            put(stderr, QByteArray(RED) + "Error: Invalid box file " + edit.list_box->toUtf8()
                            + "\n" + RESET);
            return 1;
        }
    }
    const QByteArray tamper = env("MP4BOX_STANDIN_TAMPER");
    if (new_list && !new_list->isEmpty() && tamper == "list")
        new_list->last().name += "!";
    std::optional<QList<Chapter>> new_track;
    if (edit.track_file) {
        keep_copy(*edit.track_file);
        new_track = read_ttxt(*edit.track_file);
        if (!new_track) {
            put(stderr, QByteArray(RED) + "[TTXT] Error parsing " + edit.track_file->toUtf8()
                            + "\n" + RESET);
            return 1;
        }
        if (!new_track->isEmpty() && tamper == "track")
            new_track->removeLast();
        // A text track starts at 0: an empty sample fills the time before the first.
        if (!new_track->isEmpty() && new_track->first().ms > 0)
            new_track->prepend({0, QByteArray()});
        put(stderr, QByteArray(GREEN) + "Track Importing Timed Text - Text track 0 x 0 font Serif "
                                        "(size 18) layer 0\n" + RESET);
    }

    int highest_track = 2;
    for (const Track &track : chapter_tracks(*boxes))
        highest_track = std::max(highest_track, track.id);
    QList<Box> out;
    Brands brands = brands_of(*boxes);
    QList<QPair<QByteArray, QByteArray>> tags = tags_of(*boxes);
    for (const Box &box : *boxes) {
        if (box.type == "chpl" && (new_chapters || new_list || edit.drop_chapter_list))
            continue;
        if (box.type == "chap" && env("MP4BOX_STANDIN_TAMPER") != "second track"
            && (new_chapters || edit.removed_tracks.contains(QString::number(track_id(box)))))
            continue;
        if (box.type == "tags" || box.type == "ftyp")
            continue; // written below
        if ((box.type == "iods" && edit.no_iod) || box.type == "mvts")
            continue;
        out.append(box);
    }
    if (new_chapters)
        out.append({"chpl", chapter_payload(as_stored(*new_chapters))});
    if (new_list)
        out.append(Box{"chpl", chapter_payload(*new_list)});
    if (new_track) {
        // "renumbered track": MP4Box skipped an ID (as after a track removed before).
        const int new_id = highest_track + (tamper == "renumbered track" ? 2 : 1);
        out.append({"chap", "#" + QByteArray::number(new_id) + "\n"
                                + chapter_payload(*new_track)});
        set_tag(tags, "tool", QByteArray("GPAC-2.4-revrelease"));
        if (brands.major != "isom")
            brands.compatible.removeAll("isom");
        if (!edit.no_iod && !find_box(out, "iods"))
            out.append(Box{"iods", "root"});
        out.append(Box{"mvts", edit.timescale.value_or(QByteArray("600"))});
    } else if (edit.timescale) {
        out.append(Box{"mvts", *edit.timescale});
    } else if (const Box *timescale = find_box(*boxes, "mvts")) {
        out.append(*timescale);
    }
    for (const auto &[name, value] : edit.tags)
        set_tag(tags, name, value);
    for (const QByteArray &brand : edit.added_brands)
        if (!brands.compatible.contains(brand))
            brands.compatible.append(brand);
    out.prepend({"ftyp", ftyp_payload(brands)});
    if (!tags.isEmpty()) {
        QByteArray payload;
        for (const auto &[key, value] : tags)
            payload += key + '\t' + value + '\n';
        out.append({"tags", payload});
    }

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

// The edit options between the command's start and "IN -out OUT"; false for
// a command line MP4Box would not take as Sorvane means it.
bool read_edit(const QStringList &args, Edit &request)
{
    qsizetype i = args.value(0) == QStringLiteral("-no-check") ? 1 : 0;
    const qsizetype end = args.size() - 3;
    static const QRegularExpression add(QStringLiteral("^(.+):chap(?::lastsampdur=([0-9]+))?$"));
    while (i < end) {
        const QString &option = args[i];
        if (option == QStringLiteral("-no-iod")) {
            request.no_iod = true;
            ++i;
            continue;
        }
        if (i + 1 >= end)
            return false;
        const QString &value = args[i + 1];
        if (option == QStringLiteral("-chap")) {
            request.chapter_file = value;
        } else if (option == QStringLiteral("-udta") && value == QStringLiteral("0:type=chpl")) {
            request.drop_chapter_list = true;
        } else if (option == QStringLiteral("-udta") && value.startsWith(QStringLiteral("0:type=chpl:box="))) {
            request.list_box = value.mid(16);
        } else if (option == QStringLiteral("-add")) {
            const QRegularExpressionMatch match = add.match(value);
            if (!match.hasMatch())
                return false;
            request.track_file = match.captured(1);
            if (match.hasCaptured(2))
                request.last_duration = match.captured(2).toLongLong();
        } else if (option == QStringLiteral("-rem")) {
            request.removed_tracks << value;
        } else if (option == QStringLiteral("-itags")) {
            if (const auto file = read_file(value)) {
                for (const QByteArray &line : file->split('\n'))
                    if (const qsizetype eq = line.indexOf('='); eq > 0)
                        request.tags.append({line.left(eq), line.mid(eq + 1)});
            } else {
                const qsizetype eq = value.indexOf(QLatin1Char('='));
                const QByteArray name = value.left(eq).toUtf8();
                const QByteArray tag_value = eq < 0 ? QByteArray() : value.mid(eq + 1).toUtf8();
                request.tags.append({name, tag_value.isEmpty() ? std::nullopt
                                                               : std::optional(tag_value)});
            }
        } else if (option == QStringLiteral("-ab")) {
            request.added_brands << value.toLatin1().leftJustified(4, ' ', true);
        } else if (option == QStringLiteral("-timescale")) {
            request.timescale = value.toLatin1();
        } else {
            return false;
        }
        i += 2;
    }
    return i == end;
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

    const QString command = args.value(0) == QStringLiteral("-info")
                                ? QStringLiteral("info")
                                : args.value(0) == QStringLiteral("-ttxt") ? QStringLiteral("ttxt")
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
    // Both in one run: the report, then the track's dump.
    if (args.size() == 5 && args[0] == QStringLiteral("-info") && args[2] == QStringLiteral("-ttxt")
        && args[4] == QStringLiteral("-std")) {
        const int status = info(args[1]);
        return status != 0 ? status : dump_track(args[3], args[1]);
    }
    if (args.size() == 4 && args[0] == QStringLiteral("-ttxt") && args[3] == QStringLiteral("-std"))
        return dump_track(args[1], args[2]);
    if (args.size() >= 4 && args[args.size() - 2] == QStringLiteral("-out")) {
        Edit request;
        request.input = args[args.size() - 3];
        request.output = args.last();
        // Chapters to put in, or chapters to take out.
        if (read_edit(args, request)
            && (request.chapter_file || request.track_file || request.list_box
                || request.drop_chapter_list || !request.removed_tracks.isEmpty()))
            return edit(request);
    }
    put(stderr, QByteArray(RED) + "Error - unsupported command line\n" + RESET);
    return 1;
}
