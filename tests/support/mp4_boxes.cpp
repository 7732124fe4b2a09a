/*
 * Builds MP4 boxes from the inside out as byte strings: the integer helpers make the fields, and
 * box() and full_box() wrap a finished payload, so its size is known when the header is written.
 * track_box() nests the sample tables into a whole "trak", while the movie header, chapter list
 * and tags have builders of their own. The builders keep no state and don't join their results
 * into a file, so the caller orders the boxes and supplies the chunk offset.
 */
#include "mp4_boxes.h"

#include <QtEndian>

#include <limits>

namespace sorvane::testing {

QByteArray be16(quint16 value)
{
    char bytes[2];
    qToBigEndian(value, bytes);
    // The explicit length keeps zero bytes, which would otherwise end the string: be16(1) is 00
    // 01.
    return QByteArray(bytes, 2);
}

QByteArray be32(quint32 value)
{
    char bytes[4];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 4);
}

QByteArray be64(quint64 value)
{
    char bytes[8];
    qToBigEndian(value, bytes);
    return QByteArray(bytes, 8);
}

QByteArray box(const QByteArray &type, const QByteArray &payload)
{
    // The size counts its own 8-byte header: a 5-byte payload gives 13. left(4) cuts a longer type
    // but doesn't pad a shorter one, so type needs at least four bytes.
    return be32(quint32(8 + payload.size())) + type.left(4) + payload;
}

QByteArray full_box(const QByteArray &type, quint8 version, quint32 flags, const QByteArray &payload)
{
    // The version takes the top byte and the flags the lower three: version 1 with flags 3 gives
    // 0x01000003.
    return box(type, be32((quint32(version) << 24) | (flags & 0xffffff)) + payload);
}

QByteArray chpl_box(const BoxChapters &chapters)
{
    // The chapter count and each name's length take one byte, so both must stay within 255; a name
    // counts in UTF-8 bytes, not characters. A start of 1500 ms is written as 15000000.
    QByteArray payload = QByteArray(4, '\0') + char(chapters.size());
    for (const auto &[ms, name] : chapters)
        payload += be64(quint64(ms) * 10000) + char(name.size()) + name;
    return full_box("chpl", 1, 0, payload);
}

namespace {

// The identity matrix: 0x10000 is 1.0 in 16.16 fixed point, and the last value is 1.0 in 2.30.
const QByteArray MATRIX = be32(0x10000) + be32(0) + be32(0) + be32(0) + be32(0x10000) + be32(0)
                          + be32(0) + be32(0) + be32(0x40000000);

bool fits_32(quint64 value)
{
    return value <= std::numeric_limits<quint32>::max();
}

QByteArray sample_entry(const QByteArray &handler)
{
    const QByteArray head = QByteArray(6, '\0') + be16(1); // reserved, data reference 1
    // Two channels of 16 bits; the sample rate is 16.16 fixed point, hence the shift. It stays
    // 44100 whatever the track's media timescale.
    if (handler == "soun")
        return box("mp4a", head + QByteArray(8, '\0') + be16(2) + be16(16) + be16(0) + be16(0)
                               + be32(44100u << 16));
    // The style record refers to font 1, so the font table must list that ID. The 5 is the length
    // of "Serif" and has to change with the name.
    if (handler == "text" || handler == "sbtl")
        return box("tx3g", head + be32(0) + char(1) + char(char(0xff)) + be32(0) // flags, justification, colour
                               + QByteArray(8, '\0')                           // text box
                               + be16(0) + be16(0) + be16(1) + char(0) + char(18) + be32(0xffffffff)
                               + box("ftab", be16(1) + be16(1) + char(5) + "Serif"));
    return box("mp4v", head + QByteArray(70, '\0'));
}

} // namespace

QByteArray movie_header_box(quint32 timescale, quint64 duration, quint32 next_track_id)
{
    const QByteArray tail = be32(0x10000) + be16(0x100) + QByteArray(10, '\0') + MATRIX
                            + QByteArray(24, '\0') + be32(next_track_id);
    // Only the duration decides the version: 4294967296 is the first value to need version 1,
    // which also widens both time stamps but not the timescale.
    if (fits_32(duration))
        return full_box("mvhd", 0, 0, be32(0) + be32(0) + be32(timescale) + be32(quint32(duration)) + tail);
    return full_box("mvhd", 1, 0, be64(0) + be64(0) + be32(timescale) + be64(duration) + tail);
}

QByteArray track_box(const TrackSpec &track)
{
    const bool sound = track.handler == "soun";
    const quint32 flags = track.enabled ? 0x3 : 0x6; // in the movie (and preview); enabled or not
    const QByteArray tkhd_tail = be32(0) + be32(0) + be16(0) + be16(sound ? 1 : 0)
                                 + be16(sound ? 0x100 : 0) + be16(0) + MATRIX + be32(0) + be32(0);
    const QByteArray tkhd =
        fits_32(track.movie_duration)
            ? full_box("tkhd", 0, flags, be32(0) + be32(0) + be32(track.id) + be32(0)
                                             + be32(quint32(track.movie_duration)) + tkhd_tail)
            : full_box("tkhd", 1, flags, be64(0) + be64(0) + be32(track.id) + be32(0)
                                             + be64(track.movie_duration) + tkhd_tail);
    // Summed in 64 bits, so that long tracks of 32-bit durations don't wrap. The sum is in media
    // timescale units and isn't checked against movie_duration, which the caller sets in the
    // movie's timescale.
    quint64 media_duration = 0;
    for (const quint32 d : track.durations)
        media_duration += d;
    // 0x55c4 is the language code "und", packed five bits to a letter.
    const QByteArray mdhd =
        fits_32(media_duration)
            ? full_box("mdhd", 0, 0, be32(0) + be32(0) + be32(track.media_timescale)
                                         + be32(quint32(media_duration)) + be16(0x55c4) + be16(0))
            : full_box("mdhd", 1, 0, be64(0) + be64(0) + be32(track.media_timescale)
                                         + be64(media_duration) + be16(0x55c4) + be16(0));
    const QByteArray hdlr = full_box("hdlr", 0, 0, be32(0) + track.handler + QByteArray(12, '\0') + '\0');
    // Time to sample: runs of equal durations.
    QByteArray stts_entries;
    quint32 runs = 0;
    for (qsizetype i = 0; i < track.durations.size();) {
        // Durations 10, 10, 20 become the runs (2, 10) and (1, 20). The first comparison is of an
        // element with itself, so j moves on by at least one and the loop ends.
        qsizetype j = i;
        while (j < track.durations.size() && track.durations[j] == track.durations[i])
            ++j;
        stts_entries += be32(quint32(j - i)) + be32(track.durations[i]);
        ++runs;
        i = j;
    }
    QByteArray sizes;
    for (const quint32 size : track.sizes)
        sizes += be32(size);
    // The count comes from sizes, while the runs above come from durations: both lists need the
    // same length for the tables to agree.
    const quint32 count = quint32(track.sizes.size());
    // With samples, the chunk tables hold one entry: chunk 1, holding all of them. Without samples
    // both are empty, and chunk_offset goes unused. The zero before the count in "stsz" says that
    // sizes are listed one by one.
    const QByteArray stbl =
        full_box("stsd", 0, 0, be32(1) + sample_entry(track.handler))
        + full_box("stts", 0, 0, be32(runs) + stts_entries)
        + full_box("stsc", 0, 0, count ? be32(1) + be32(1) + be32(count) + be32(1) : be32(0))
        + full_box("stsz", 0, 0, be32(0) + be32(count) + sizes)
        + full_box("stco", 0, 0, count ? be32(1) + be32(track.chunk_offset) : be32(0));
    const QByteArray media_header =
        sound ? full_box("smhd", 0, 0, be32(0)) : full_box("nmhd", 0, 0, QByteArray());
    // Flag 1 on "url " says that the media data is in the same file; the sample entries point here
    // with data reference 1.
    const QByteArray dinf = box("dinf", full_box("dref", 0, 0, be32(1) + full_box("url ", 0, 1, QByteArray())));
    return box("trak", tkhd + track.tref
                           + box("mdia", mdhd + hdlr + box("minf", media_header + dinf + box("stbl", stbl))));
}

QByteArray text_sample(const QByteArray &text)
{
    return be16(quint16(text.size())) + text;
}

namespace {

// Order matters to tag_name(), which takes the first match: "title" stands before "name" for the
// atom they share. Some literals are split because a letter such as the A of "ART" would be read
// as part of the hex escape.
const QList<QPair<QByteArray, QByteArray>> TAG_ATOMS{
    {"tool", "\xa9too"},   {"title", "\xa9nam"}, {"name", "\xa9nam"},   {"artist", "\xa9" "ART"},
    {"album", "\xa9" "alb"}, {"comment", "\xa9" "cmt"}, {"genre", "\xa9" "gen"},
    {"created", "\xa9" "day"}, {"writer", "\xa9" "wrt"}, {"album_artist", "aART"},
};

} // namespace

QByteArray tag_atom(const QByteArray &name)
{
    for (const auto &[tag, atom] : TAG_ATOMS)
        if (tag == name)
            return atom;
    // Pads or cuts to four bytes: "ab" gets two spaces, "encoder" becomes "enco".
    return name.leftJustified(4, ' ', true);
}

QByteArray tag_name(const QByteArray &atom)
{
    for (const auto &[tag, known] : TAG_ATOMS)
        if (known == atom)
            return tag;
    return atom;
}

QByteArray tags_meta_box(const QList<QPair<QByteArray, QByteArray>> &tags)
{
    QByteArray items;
    for (const auto &[name, value] : tags)
        items += box(tag_atom(name), box("data", be32(1) + be32(0) + value));
    const QByteArray hdlr = full_box("hdlr", 0, 0, be32(0) + "mdir" + "appl" + QByteArray(8, '\0') + '\0');
    return full_box("meta", 0, 0, hdlr + box("ilst", items));
}

} // namespace sorvane::testing
