#pragma once

// Small builders of MP4 (ISO base media) boxes, for the tests and the MP4Box
// stand-in alike: sizes and fields big-endian, one sample chunk per track.
// Only Qt Core: the stand-in is a program of its own.

#include <QByteArray>
#include <QList>
#include <QPair>

namespace sorvane::testing {

QByteArray be16(quint16 value);
QByteArray be32(quint32 value);
QByteArray be64(quint64 value);

// A box: 32-bit size, the four-letter type, the payload.
QByteArray box(const QByteArray &type, const QByteArray &payload);
// A full box: version and flags before the payload.
QByteArray full_box(const QByteArray &type, quint8 version, quint32 flags, const QByteArray &payload);

// Chapters as pairs (milliseconds, name in UTF-8).
using BoxChapters = QList<QPair<qint64, QByteArray>>;

// The chapter list box (version 1): starts in 100 ns units, each name after
// its length byte.
QByteArray chpl_box(const BoxChapters &chapters);

// The movie header (version 0, or 1 when the duration needs 64 bits).
QByteArray movie_header_box(quint32 timescale, quint64 duration, quint32 next_track_id);

// A track whose samples lie in one chunk at chunk_offset: their durations
// (media timescale units) and sizes. handler: "soun", "text", ...; tref: the
// track's reference box, or empty; enabled: the track header's flag.
// Sound tracks get an "mp4a" entry, text tracks a "tx3g" one.
struct TrackSpec {
    quint32 id = 1;
    QByteArray handler = "soun";
    quint32 media_timescale = 1000;
    quint64 movie_duration = 0; // of the track header, in the movie's timescale
    QList<quint32> durations;
    QList<quint32> sizes;
    quint32 chunk_offset = 0;
    QByteArray tref;
    bool enabled = true;
};
QByteArray track_box(const TrackSpec &track);

// A text sample as a chapter track holds it: a 16-bit length, then the text.
QByteArray text_sample(const QByteArray &text);

// The four-letter atom of a tag name ("tool" is "\xa9too"), as MP4Box names
// them; a name of four characters is taken as it is.
QByteArray tag_atom(const QByteArray &name);
// The tag name of an atom, the other way round.
QByteArray tag_name(const QByteArray &atom);
// The movie's tags as "udta/meta" holds them (a metadata handler and an
// "ilst" of UTF-8 values); pairs (name, value).
QByteArray tags_meta_box(const QList<QPair<QByteArray, QByteArray>> &tags);

} // namespace sorvane::testing
