// A stand-in for MP4Box, for the tests. It honours the command lines that
// Sorvane uses, the way MP4Box 2.4 does:
//   -version                            GPAC's version text on standard error
//   -info FILE                          report on standard error
//   -ttxt ID FILE -std                  the text track ID as timed text (TTXT)
//                                       on standard output
//   -info FILE -ttxt ID -std            both in one run
//   [-no-check] OPTIONS... IN -out OUT  an edited copy of IN, with OPTIONS:
//     -chap CH                          the chapter list of the chapter file
//                                       CH, the chapter tracks dropped
//     -udta 0:type=chpl                 without the chapter list
//     -udta 0:type=chpl:box=FILE        the chapter list of the "chpl" box FILE
//     -add FILE:chap[:lastsampdur=MS]   a new chapter track from the TTXT FILE
//     -rem ID                           without the track ID (and the chapter
//                                       references to it)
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
// It reads and writes real MP4 files (ISO base media): it edits the movie
// box (moov) and keeps every other top-level box as its bytes, moving each
// chunk offset with the media it points at; a new chapter track's text
// samples go in a media box (mdat) of their own at the end. -info prints its
// report from those boxes; -ttxt reads the text samples where the sample
// tables place them. A file whose top-level boxes run past its end, or that
// has no movie box, is no MP4 file to it.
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

#include "mp4_boxes.h"

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QList>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <optional>
#include <thread>
#include <variant>

namespace {

using namespace sorvane::testing;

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

struct Chapter {
    qint64 ms = 0;
    QByteArray name;
};

quint32 u32_at(const QByteArray &bytes, qsizetype pos)
{
    if (pos < 0 || pos + 4 > bytes.size())
        return 0;
    return qFromBigEndian<quint32>(bytes.constData() + pos);
}

quint64 u64_at(const QByteArray &bytes, qsizetype pos)
{
    if (pos < 0 || pos + 8 > bytes.size())
        return 0;
    return qFromBigEndian<quint64>(bytes.constData() + pos);
}

void set_u32(QByteArray &bytes, qsizetype pos, quint32 value)
{
    if (pos >= 0 && pos + 4 <= bytes.size())
        qToBigEndian(value, bytes.data() + pos);
}

void set_u64(QByteArray &bytes, qsizetype pos, quint64 value)
{
    if (pos >= 0 && pos + 8 <= bytes.size())
        qToBigEndian(value, bytes.data() + pos);
}

// A box of the movie: a container's children are read, any other box is
// kept as its bytes.
struct Node {
    QByteArray type;
    QByteArray data; // a leaf's payload; a container's bytes before its children
    QList<Node> children;
    bool container = false;
};

bool is_container(const QByteArray &type)
{
    static const QList<QByteArray> containers{"moov", "trak", "mdia", "minf", "stbl", "udta",
                                              "tref", "edts", "dinf", "mvex", "meta", "ilst"};
    return containers.contains(type);
}

// The boxes of bytes[pos, end); nothing when one runs past its parent.
std::optional<QList<Node>> parse_nodes(const QByteArray &bytes, qsizetype pos, qsizetype end, int depth)
{
    QList<Node> nodes;
    while (pos < end) {
        if (end - pos < 8)
            return std::nullopt;
        quint64 size = u32_at(bytes, pos);
        qsizetype header = 8;
        if (size == 1) {
            if (end - pos < 16)
                return std::nullopt;
            size = u64_at(bytes, pos + 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(end - pos);
        }
        if (size < quint64(header) || size > quint64(end - pos))
            return std::nullopt;
        Node node;
        node.type = bytes.mid(pos + 4, 4);
        const qsizetype payload = pos + header;
        const qsizetype box_end = pos + qsizetype(size);
        const qsizetype prefix = node.type == "meta" ? 4 : 0;
        if (is_container(node.type) && depth < 16 && box_end - payload >= prefix) {
            node.container = true;
            node.data = bytes.mid(payload, prefix);
            auto children = parse_nodes(bytes, payload + prefix, box_end, depth + 1);
            if (!children)
                return std::nullopt;
            node.children = std::move(*children);
        } else {
            node.data = bytes.mid(payload, box_end - payload);
        }
        nodes.append(std::move(node));
        pos = box_end;
    }
    return nodes;
}

QByteArray serialize(const Node &node)
{
    QByteArray payload = node.data;
    for (const Node &child : node.children)
        payload += serialize(child);
    return box(node.type, payload);
}

Node *child(Node &node, const QByteArray &type)
{
    for (Node &c : node.children)
        if (c.type == type)
            return &c;
    return nullptr;
}

const Node *child(const Node &node, const QByteArray &type)
{
    for (const Node &c : node.children)
        if (c.type == type)
            return &c;
    return nullptr;
}

const Node *path_of(const Node &node, const QList<QByteArray> &types)
{
    const Node *at = &node;
    for (const QByteArray &type : types)
        if (!(at = child(*at, type)))
            return nullptr;
    return at;
}

Node &ensure(Node &node, const QByteArray &type, const QByteArray &prefix = QByteArray())
{
    if (Node *found = child(node, type))
        return *found;
    node.children.append(Node{type, prefix, {}, true});
    return node.children.last();
}

void remove_children(Node &node, const QByteArray &type)
{
    node.children.removeIf([&](const Node &c) { return c.type == type; });
}

// A top-level box of the file, as its bytes.
struct TopBox {
    QByteArray type;
    qint64 start = 0;
    QByteArray bytes;
};

struct Movie {
    QByteArray file;
    QList<TopBox> top;
    Node moov;
};

enum class ReadError { Open, Incomplete, NoMovie };

std::variant<Movie, ReadError> read_movie(const QString &path)
{
    const auto data = read_file(path);
    if (!data)
        return ReadError::Open;
    Movie movie;
    movie.file = *data;
    qsizetype pos = 0;
    bool has_movie = false;
    while (pos < data->size()) {
        if (data->size() - pos < 8)
            return ReadError::Incomplete;
        quint64 size = u32_at(*data, pos);
        qsizetype header = 8;
        if (size == 1) {
            size = u64_at(*data, pos + 8);
            header = 16;
        } else if (size == 0) {
            size = quint64(data->size() - pos);
        }
        if (size < quint64(header) || size > quint64(data->size() - pos))
            return ReadError::Incomplete;
        const QByteArray type = data->mid(pos + 4, 4);
        if (type == "moov") {
            auto children = parse_nodes(*data, pos + header, pos + qsizetype(size), 1);
            if (!children)
                return ReadError::Incomplete;
            movie.moov = Node{"moov", QByteArray(), std::move(*children), true};
            has_movie = true;
        }
        movie.top.append({type, pos, data->mid(pos, qsizetype(size))});
        pos += qsizetype(size);
    }
    if (!has_movie)
        return ReadError::NoMovie;
    return movie;
}

// Fields of the movie header, the media headers and the track headers.
struct Header {
    quint32 timescale = 0;
    quint64 duration = 0;
};

Header time_header(const Node *node)
{
    if (!node)
        return {};
    const bool v1 = !node->data.isEmpty() && node->data[0] == 1;
    return v1 ? Header{u32_at(node->data, 20), u64_at(node->data, 24)}
              : Header{u32_at(node->data, 12), u32_at(node->data, 16)};
}

void set_time_header(Node &node, Header header)
{
    const bool v1 = !node.data.isEmpty() && node.data[0] == 1;
    if (v1) {
        set_u32(node.data, 20, header.timescale);
        set_u64(node.data, 24, header.duration);
    } else {
        set_u32(node.data, 12, header.timescale);
        set_u32(node.data, 16, quint32(std::min<quint64>(header.duration, 0xffffffffu)));
    }
}

quint32 track_id(const Node &trak)
{
    const Node *tkhd = child(trak, "tkhd");
    if (!tkhd)
        return 0;
    return u32_at(tkhd->data, !tkhd->data.isEmpty() && tkhd->data[0] == 1 ? 20 : 12);
}

bool track_enabled(const Node &trak)
{
    const Node *tkhd = child(trak, "tkhd");
    return tkhd && tkhd->data.size() >= 4 && (tkhd->data[3] & 1);
}

void scale_track_duration(Node &trak, quint32 from, quint32 to)
{
    Node *tkhd = child(trak, "tkhd");
    if (!tkhd || from == 0)
        return;
    const bool v1 = !tkhd->data.isEmpty() && tkhd->data[0] == 1;
    const quint64 duration = v1 ? u64_at(tkhd->data, 28) : u32_at(tkhd->data, 20);
    const quint64 scaled = duration * to / from;
    if (v1)
        set_u64(tkhd->data, 28, scaled);
    else
        set_u32(tkhd->data, 20, quint32(std::min<quint64>(scaled, 0xffffffffu)));
}

QByteArray handler_of(const Node &trak)
{
    const Node *hdlr = path_of(trak, {"mdia", "hdlr"});
    return hdlr ? hdlr->data.mid(8, 4) : QByteArray();
}

QByteArray sample_entry_of(const Node &trak)
{
    const Node *stsd = path_of(trak, {"mdia", "minf", "stbl", "stsd"});
    return stsd ? stsd->data.mid(12, 4) : QByteArray();
}

QList<quint32> chapter_references(const Node &trak)
{
    QList<quint32> ids;
    if (const Node *chap = path_of(trak, {"tref", "chap"}))
        for (qsizetype pos = 0; pos + 4 <= chap->data.size(); pos += 4)
            ids.append(u32_at(chap->data, pos));
    return ids;
}

QList<Node *> tracks_of(Node &moov)
{
    QList<Node *> tracks;
    for (Node &c : moov.children)
        if (c.type == "trak")
            tracks.append(&c);
    return tracks;
}

QList<const Node *> tracks_of(const Node &moov)
{
    QList<const Node *> tracks;
    for (const Node &c : moov.children)
        if (c.type == "trak")
            tracks.append(&c);
    return tracks;
}

// The IDs of the tracks that a track references as its chapters.
QList<quint32> chapter_track_ids(const Node &moov)
{
    QList<quint32> present;
    for (const Node *trak : tracks_of(moov))
        present.append(track_id(*trak));
    QList<quint32> ids;
    for (const Node *trak : tracks_of(moov))
        for (const quint32 id : chapter_references(*trak))
            if (present.contains(id) && !ids.contains(id))
                ids.append(id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

// Takes the track out, and every chapter reference to it.
void remove_track(Node &moov, quint32 id)
{
    moov.children.removeIf([&](const Node &c) { return c.type == "trak" && track_id(c) == id; });
    for (Node *trak : tracks_of(moov)) {
        Node *tref = child(*trak, "tref");
        if (!tref)
            continue;
        if (Node *chap = child(*tref, "chap")) {
            QByteArray kept;
            for (qsizetype pos = 0; pos + 4 <= chap->data.size(); pos += 4)
                if (u32_at(chap->data, pos) != id)
                    kept += chap->data.mid(pos, 4);
            chap->data = kept;
            if (kept.isEmpty())
                remove_children(*tref, "chap");
        }
        if (tref->children.isEmpty())
            remove_children(*trak, "tref");
    }
}

// A track's samples as its tables place them in the file, with their
// decoding times (media timescale units); nothing when the tables do not
// agree.
struct Sample {
    quint64 time = 0;
    QByteArray data;
};

std::optional<QList<Sample>> samples_of(const Node &trak, const QByteArray &file)
{
    const Node *stbl = path_of(trak, {"mdia", "minf", "stbl"});
    if (!stbl)
        return std::nullopt;
    const Node *stts = child(*stbl, "stts");
    const Node *stsc = child(*stbl, "stsc");
    const Node *stsz = child(*stbl, "stsz");
    const Node *stco = child(*stbl, "stco");
    const Node *co64 = child(*stbl, "co64");
    if (!stts || !stsc || !stsz || (!stco && !co64))
        return std::nullopt;
    const quint32 fixed_size = u32_at(stsz->data, 4);
    const quint32 count = u32_at(stsz->data, 8);
    if (count > 100000)
        return std::nullopt;
    QList<quint64> times;
    quint64 time = 0;
    for (quint32 e = 0, entries = u32_at(stts->data, 4); e < entries && times.size() < count; ++e) {
        const quint32 run = u32_at(stts->data, 8 + 8 * e);
        const quint32 delta = u32_at(stts->data, 12 + 8 * e);
        for (quint32 i = 0; i < run && times.size() < count; ++i, time += delta)
            times.append(time);
    }
    QList<quint64> chunks;
    const Node *offsets = stco ? stco : co64;
    for (quint32 c = 0, n = u32_at(offsets->data, 4); c < n && c < 100000; ++c)
        chunks.append(stco ? u32_at(offsets->data, 8 + 4 * c) : u64_at(offsets->data, 8 + 8 * c));
    QList<Sample> samples;
    const quint32 runs = u32_at(stsc->data, 4);
    quint32 sample = 0;
    for (qsizetype chunk = 0; chunk < chunks.size() && sample < count; ++chunk) {
        quint32 per_chunk = 0;
        for (quint32 r = 0; r < runs; ++r)
            if (u32_at(stsc->data, 8 + 12 * r) <= quint32(chunk + 1))
                per_chunk = u32_at(stsc->data, 12 + 12 * r);
        quint64 at = chunks[chunk];
        for (quint32 i = 0; i < per_chunk && sample < count; ++i, ++sample) {
            const quint32 size = fixed_size ? fixed_size : u32_at(stsz->data, 12 + 4 * sample);
            if (at + size > quint64(file.size()))
                return std::nullopt;
            samples.append({times.value(sample), file.mid(qsizetype(at), size)});
            at += size;
        }
    }
    if (samples.size() != qsizetype(count))
        return std::nullopt;
    return samples;
}

// The chapters of a text track: each sample's text at its start.
std::optional<QList<Chapter>> track_chapters(const Node &trak, const QByteArray &file)
{
    const auto samples = samples_of(trak, file);
    const Header media = time_header(path_of(trak, {"mdia", "mdhd"}));
    if (!samples || media.timescale == 0)
        return std::nullopt;
    QList<Chapter> chapters;
    for (const Sample &sample : *samples) {
        const quint32 length = sample.data.size() >= 2 ? (quint32(quint8(sample.data[0])) << 8) | quint8(sample.data[1]) : 0;
        chapters.append({qint64(sample.time * 1000 / media.timescale), sample.data.mid(2, length)});
    }
    return chapters;
}

// The chapter list of the movie (moov/udta/chpl), if any.
std::optional<QList<Chapter>> chapter_list(const Node &moov)
{
    const Node *chpl = path_of(moov, {"udta", "chpl"});
    if (!chpl)
        return std::nullopt;
    const QByteArray &p = chpl->data;
    const qsizetype head = !p.isEmpty() && p[0] == 1 ? 9 : 5;
    if (p.size() < head)
        return std::nullopt;
    QList<Chapter> chapters;
    qsizetype pos = head;
    for (int i = 0; i < quint8(p[head - 1]) && pos + 9 <= p.size(); ++i) {
        const quint64 start = u64_at(p, pos);
        const int length = quint8(p[pos + 8]);
        chapters.append({qint64(start / 10000), p.mid(pos + 9, length)});
        pos += 9 + length;
    }
    return chapters;
}

QList<QPair<QByteArray, QByteArray>> tags_of(const Node &moov)
{
    QList<QPair<QByteArray, QByteArray>> tags;
    if (const Node *ilst = path_of(moov, {"udta", "meta", "ilst"}))
        for (const Node &item : ilst->children)
            if (item.data.size() >= 16 && item.data.mid(4, 4) == "data")
                tags.append({tag_name(item.type), item.data.mid(16, qsizetype(u32_at(item.data, 0)) - 16)});
    return tags;
}

void set_tags(Node &moov, const QList<QPair<QByteArray, QByteArray>> &tags)
{
    Node &udta = ensure(moov, "udta");
    remove_children(udta, "meta");
    if (tags.isEmpty())
        return;
    const QByteArray meta = tags_meta_box(tags);
    auto parsed = parse_nodes(meta, 0, meta.size(), 2);
    if (parsed)
        udta.children.append(parsed->first());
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

// The brands of the file's "ftyp" box: major, version, compatible ones.
struct Brands {
    bool present = false;
    QByteArray major = "isom";
    quint32 version = 1;
    QList<QByteArray> compatible;
};

Brands brands_of(const Movie &movie)
{
    Brands brands;
    for (const TopBox &top : movie.top) {
        if (top.type != "ftyp")
            continue;
        const QByteArray ftyp = top.bytes.mid(8);
        brands.present = true;
        if (ftyp.size() >= 8) {
            brands.major = ftyp.left(4);
            brands.version = u32_at(ftyp, 4);
            for (qsizetype pos = 8; pos + 4 <= ftyp.size(); pos += 4)
                brands.compatible.append(ftyp.mid(pos, 4));
        }
        break;
    }
    return brands;
}

QByteArray ftyp_box(const Brands &brands)
{
    QByteArray payload = brands.major + be32(brands.version);
    for (const QByteArray &brand : brands.compatible)
        payload += brand;
    return box("ftyp", payload);
}

qint64 to_ms(quint64 value, quint32 timescale)
{
    return timescale ? qint64(value * 1000 / timescale) : 0;
}

int info(const QString &file)
{
    if (const QByteArray report = env("MP4BOX_STANDIN_REPORT"); !report.isEmpty()) {
        put(stderr, read_file(QString::fromLocal8Bit(report)).value_or(QByteArray()));
        return 0;
    }
    const auto read = read_movie(file);
    if (std::holds_alternative<ReadError>(read)) {
        if (std::get<ReadError>(read) == ReadError::Open) {
            put(stderr, QByteArray(RED) + "Error opening file " + file.toUtf8()
                            + ": Requested URL is not valid or cannot be found\n" + RESET);
            return 1;
        }
        put(stderr, QByteArray(RED) + "[iso file] Incomplete box - start 0\n" + RESET + RED
                        + "[iso file] Incomplete file while reading for dump - aborting parsing\n"
                        + RESET + "File has no movie (moov) - static data container\n");
        return 0;
    }
    const Movie &movie = std::get<Movie>(read);
    const Header header = time_header(child(movie.moov, "mvhd"));
    const Brands brands = brands_of(movie);
    const QList<const Node *> tracks = tracks_of(movie.moov);
    const QList<quint32> chapter_ids = chapter_track_ids(movie.moov);
    QByteArray compatible;
    for (const QByteArray &brand : brands.compatible)
        compatible += (compatible.isEmpty() ? "" : " ") + brand;
    QByteArray report = "# Movie Info - " + QByteArray::number(tracks.size()) + (tracks.size() == 1 ? " track - TimeScale " : " tracks - TimeScale ")
                        + QByteArray::number(header.timescale) + "\n"
                        + "Duration " + format_time(to_ms(header.duration, header.timescale)) + "\n"
                        + "Fragmented: " + (child(movie.moov, "mvex") ? "yes" : "no") + "\n";
    if (brands.present)
        report += "Major Brand " + brands.major + " - version " + QByteArray::number(brands.version)
                  + " - compatible brands: " + compatible + "\n";
    report += "Created: UNKNOWN DATE\n";
    if (child(movie.moov, "iods"))
        report += "File has root IOD (9 bytes)\n";
    report += "\n";
    // The list when there is one, else the first chapter track.
    const std::optional<QList<Chapter>> list = chapter_list(movie.moov);
    if (list && !list->isEmpty()) {
        report += "Chapters:\n" + chapter_lines(*list) + "\n";
    } else {
        for (const Node *trak : tracks) {
            if (!chapter_ids.contains(track_id(*trak)))
                continue;
            if (const auto chapters = track_chapters(*trak, movie.file))
                report += "Chapter Track:\n" + chapter_lines(*chapters) + "\n";
            break;
        }
    }
    if (const auto tags = tags_of(movie.moov); !tags.isEmpty()) {
        report += "Meta-Data Tags:\n";
        for (const auto &[name, value] : tags)
            report += '\t' + name + ": " + value + '\n';
        report += "\n";
    }
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const Node &trak = *tracks[i];
        const Header media = time_header(path_of(trak, {"mdia", "mdhd"}));
        const Node *stsz = path_of(trak, {"mdia", "minf", "stbl", "stsz"});
        report += "# Track " + QByteArray::number(i + 1) + " Info - ID "
                  + QByteArray::number(track_id(trak)) + " - TimeScale "
                  + QByteArray::number(media.timescale) + "\n"
                  + "Media Duration " + format_time(to_ms(media.duration, media.timescale)) + " \n"
                  + "Track flags: " + (track_enabled(trak) ? "Enabled" : "Disabled") + " In Movie\n";
        if (chapter_ids.contains(track_id(trak)))
            report += "Chapter Labels\n";
        report += "Media Samples: " + QByteArray::number(stsz ? u32_at(stsz->data, 8) : 0) + "\n"
                  + "Media Type: " + handler_of(trak) + ":" + sample_entry_of(trak) + "\n\n";
    }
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
    const auto read = read_movie(file);
    if (!std::holds_alternative<Movie>(read)) {
        put(stderr, QByteArray(RED) + "Error opening file " + file.toUtf8() + "\n" + RESET);
        return 1;
    }
    const Movie &movie = std::get<Movie>(read);
    for (const Node *trak : tracks_of(movie.moov)) {
        if (QString::number(track_id(*trak)) != id || handler_of(*trak) != "text")
            continue;
        const auto chapters = track_chapters(*trak, movie.file);
        if (!chapters)
            break;
        const Header media = time_header(path_of(*trak, {"mdia", "mdhd"}));
        QByteArray ttxt = "<?xml version=\"1.0\" encoding=\"UTF-8\" ?>\n"
                          "<!-- GPAC 3GPP Text Stream -->\n"
                          "<TextStream version=\"1.1\">\n"
                          "<TextStreamHeader width=\"0\" height=\"0\" layer=\"0\" "
                          "translation_x=\"0\" translation_y=\"0\">\n"
                          "</TextStreamHeader>\n";
        for (const Chapter &chapter : *chapters)
            ttxt += "<TextSample sampleTime=\"" + format_time(chapter.ms)
                    + "\" sampleDescriptionIndex=\"1\" xml:space=\"preserve\">"
                    + xml_escaped(chapter.name) + "</TextSample>\n";
        ttxt += "<TextSample sampleTime=\"" + format_time(to_ms(media.duration, media.timescale))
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

void set_tag(QList<QPair<QByteArray, QByteArray>> &tags, const QByteArray &name,
             const std::optional<QByteArray> &value)
{
    for (qsizetype i = 0; i < tags.size(); ++i) {
        if (tag_atom(tags[i].first) == tag_atom(name)) {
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

BoxChapters box_chapters(const QList<Chapter> &chapters)
{
    BoxChapters pairs;
    for (const Chapter &chapter : chapters)
        pairs.append({chapter.ms, chapter.name});
    return pairs;
}

// Moves each chunk offset of the input's tracks by as much as the top-level
// box that holds it moved.
void relocate(Node &node, const QList<TopBox> &before, const QList<qint64> &after, quint32 skipped_track)
{
    if (node.type == "trak" && track_id(node) == skipped_track)
        return;
    const auto moved = [&](quint64 offset) {
        for (qsizetype i = 0; i < before.size(); ++i)
            if (offset >= quint64(before[i].start) && offset < quint64(before[i].start + before[i].bytes.size()))
                return offset + quint64(after[i] - before[i].start);
        return offset;
    };
    if (node.type == "stco") {
        for (quint32 i = 0, n = u32_at(node.data, 4); i < n; ++i)
            set_u32(node.data, 8 + 4 * i, quint32(moved(u32_at(node.data, 8 + 4 * i))));
    } else if (node.type == "co64") {
        for (quint32 i = 0, n = u32_at(node.data, 4); i < n; ++i)
            set_u64(node.data, 8 + 8 * i, moved(u64_at(node.data, 8 + 8 * i)));
    }
    for (Node &c : node.children)
        relocate(c, before, after, skipped_track);
}

int edit(const Edit &edit)
{
    const auto read = read_movie(edit.input);
    if (std::holds_alternative<ReadError>(read)) {
        put(stderr, QByteArray(RED) + "Error opening file " + edit.input.toUtf8()
                        + (std::get<ReadError>(read) == ReadError::Open
                               ? ": Requested URL is not valid or cannot be found\n"
                               : ": Invalid IsoMedia File\n")
                        + RESET);
        return 1;
    }
    const Movie &input = std::get<Movie>(read);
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

    Node moov = input.moov;
    const QList<quint32> old_chapter_tracks = chapter_track_ids(moov);
    quint32 highest = 0;
    for (const Node *trak : tracks_of(moov))
        highest = std::max(highest, track_id(*trak));
    {
        Node &udta = ensure(moov, "udta");
        if (new_chapters || new_list || edit.drop_chapter_list)
            remove_children(udta, "chpl");
        if (new_chapters)
            udta.children.prepend(Node{"chpl", chpl_box(box_chapters(as_stored(*new_chapters))).mid(8), {}, false});
        if (new_list)
            udta.children.prepend(Node{"chpl", chpl_box(box_chapters(*new_list)).mid(8), {}, false});
    }
    // -chap replaces the chapter tracks too; "second track" keeps them.
    for (const quint32 id : old_chapter_tracks) {
        if (tamper == "second track")
            break;
        if (new_chapters || edit.removed_tracks.contains(QString::number(id)))
            remove_track(moov, id);
    }
    for (const QString &id : edit.removed_tracks)
        if (!old_chapter_tracks.contains(id.toUInt()))
            remove_track(moov, id.toUInt());

    const bool has_mvhd = child(moov, "mvhd") != nullptr;
    Header movie = time_header(child(moov, "mvhd"));
    const std::optional<quint32> timescale =
        edit.timescale ? std::optional(edit.timescale->toUInt())
                       : new_track ? std::optional(600u) : std::nullopt;
    if (has_mvhd && timescale && movie.timescale && *timescale != movie.timescale) {
        for (Node *trak : tracks_of(moov))
            scale_track_duration(*trak, movie.timescale, *timescale);
        movie.duration = movie.duration * *timescale / movie.timescale;
        movie.timescale = *timescale;
    }

    Brands brands = brands_of(input);
    QList<QPair<QByteArray, QByteArray>> tags = tags_of(moov);
    quint32 new_id = 0;
    QByteArray new_data; // the new chapter track's samples, in a media box of their own
    TrackSpec text;
    if (new_track) {
        // "renumbered track": MP4Box skipped an ID (as after a track removed before).
        new_id = highest + (tamper == "renumbered track" ? 2 : 1);
        text.id = new_id;
        text.handler = "text";
        text.enabled = false;
        for (qsizetype i = 0; i < new_track->size(); ++i) {
            const qint64 end = i + 1 < new_track->size() ? (*new_track)[i + 1].ms
                                                         : (*new_track)[i].ms + edit.last_duration.value_or(1000);
            text.durations << quint32(std::max<qint64>(0, end - (*new_track)[i].ms));
            const QByteArray sample = text_sample((*new_track)[i].name);
            text.sizes << quint32(sample.size());
            new_data += sample;
        }
        quint64 length = 0;
        for (const quint32 d : text.durations)
            length += d;
        text.movie_duration = movie.timescale ? length * movie.timescale / 1000 : 0;
        movie.duration = std::max(movie.duration, text.movie_duration);
        for (Node *trak : tracks_of(moov)) {
            if (chapter_track_ids(moov).contains(track_id(*trak)) || handler_of(*trak) == "text")
                continue;
            Node &chap = ensure(ensure(*trak, "tref"), "chap");
            chap.container = false;
            chap.data += be32(new_id);
        }
        set_tag(tags, "tool", QByteArray("GPAC-2.4-revrelease"));
        if (brands.major != "isom")
            brands.compatible.removeAll("isom");
        if (!edit.no_iod && !child(moov, "iods"))
            moov.children.insert(1, Node{"iods", be32(0) + QByteArray::fromHex("10071004ffffffffff"), {}, false});
    }
    if (edit.no_iod)
        remove_children(moov, "iods");
    for (const auto &[name, value] : edit.tags)
        set_tag(tags, name, value);
    set_tags(moov, tags);
    if (const Node *udta = child(moov, "udta"); udta && udta->children.isEmpty())
        remove_children(moov, "udta");
    for (const QByteArray &brand : edit.added_brands)
        if (!brands.compatible.contains(brand))
            brands.compatible.append(brand);
    if (has_mvhd) {
        set_time_header(*child(moov, "mvhd"), movie);
        QByteArray &data = child(moov, "mvhd")->data;
        quint32 next = 0;
        for (const Node *trak : tracks_of(moov))
            next = std::max(next, track_id(*trak));
        set_u32(data, data.size() - 4, std::max(next, new_id) + 1);
    }

    // The new file: the input's top-level boxes in order (the movie box
    // edited), the new chapter track's samples at the end; every chunk offset
    // follows its media.
    const auto layout = [&](const QByteArray &moov_bytes) {
        QList<qint64> starts;
        qint64 at = 0;
        for (const TopBox &top : input.top) {
            starts.append(at);
            at += top.type == "ftyp" ? ftyp_box(brands).size()
                                     : top.type == "moov" ? moov_bytes.size() : top.bytes.size();
        }
        starts.append(at); // the new samples' box
        return starts;
    };
    if (new_track) {
        const QByteArray trak = track_box(text); // its offset set below: the size stays
        moov.children.append(parse_nodes(trak, 0, trak.size(), 1)->first());
    }
    QList<qint64> starts = layout(serialize(moov));
    relocate(moov, input.top, starts, new_id);
    if (new_track) {
        text.chunk_offset = quint32(starts.last() + 8);
        const QByteArray trak = track_box(text);
        moov.children.last() = parse_nodes(trak, 0, trak.size(), 1)->first();
    }
    QByteArray bytes;
    for (const TopBox &top : input.top)
        bytes += top.type == "ftyp" ? ftyp_box(brands) : top.type == "moov" ? serialize(moov) : top.bytes;
    if (new_track)
        bytes += box("mdat", new_data);

    put(stderr, QByteArray(GREY) + "0.500 secs Interleaving\n" + RESET);
    QFile file(edit.output);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        put(stderr, QByteArray(RED) + "[Core] system failure for file opening of \""
                        + edit.output.toUtf8() + "\" in mode \"w+b\": 13\n" + RESET + RED
                        + "Error: I/O Error\n" + RESET + RED + "\n\tError: I/O Error\n" + RESET);
        return 1;
    }
    // Half the output is there while MP4Box reports its progress.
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
