#pragma once

// Reads the chapters of an MP4-family file in this process, from its boxes,
// without MP4Box: the brands (ftyp), the movie header (moov/mvhd), whether it
// has a root object descriptor (moov/iods), each track's ID, handler, media
// timescale and chapter references (tref/chap), the chapter list
// (moov/udta/chpl), the "tool" tag (moov/udta/meta/ilst, "©too"), and the
// text samples of the chapter tracks. Media data is never read: only the
// boxes around it are skipped, wherever the movie box lies, and the chapter
// tracks' few text samples are read where their tables point.
//
// The file is untrusted, and what reading it costs is bounded by the reader,
// not by the file: every box must lie inside its parent and the file,
// containers nest at most MAX_DEPTH deep, table counts must fit the bytes of
// their box before anything is allocated, a movie holds at most MAX_TRACKS
// tracks, a track's chapter references name at most as many tracks as the
// movie holds, at most MAX_CHAPTER_SAMPLES samples are read, all chapter
// texts together (every chapter counted, however many share a sample) take
// at most MAX_CHAPTER_TEXT bytes, and each text sample is read from the file
// once however often the tables point at it. The work is linear in the
// file's boxes. A file that breaks any of this gives a failure with a short
// text of what was wrong, never a partial answer.
//
// Fragmented movies (moov/mvex) are read too: their chapters lie in the
// movie box; their duration is the movie extends header's (mvex/mehd), else
// the longest track's as the fragments (moof/traf) give it.

#include "core/chapters/chapter.h"
#include "core/files/failure.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;

namespace sorvane {

// A chapter track: a track that another track references as its chapters.
struct Mp4ChapterTrack {
    quint32 id = 0;
    QByteArray handler;       // "text", "sbtl", ...
    quint32 media_timescale = 0;
    // One chapter per sample, in decoding order: its start in milliseconds
    // (decoding time * 1000 / media timescale, rounded down, as MP4Box dumps
    // it with -ttxt) and its text.
    ChapterList chapters;
};

// A track of the movie as its boxes describe it: what the check of a written
// file compares with its input.
struct Mp4Track {
    quint32 id = 0;
    QByteArray handler;          // "soun", "vide", "text", ...
    quint32 media_timescale = 0; // of the media header
    quint64 media_duration = 0;  // of the media header, in its timescale
    quint64 sample_count = 0;    // of the sample table, and of the fragments
    // The samples' durations added up (the sample table's and the
    // fragments'), in the media timescale: what a copy of the samples keeps,
    // where the media header's duration may be written anew.
    quint64 sample_duration = 0;

    friend bool operator==(const Mp4Track &, const Mp4Track &) = default;
};

struct Mp4ChapterFile {
    QByteArray major_brand;
    QStringList compatible_brands; // four characters each, in file order
    bool has_movie = false;        // a moov box was found (else the file is refused)
    quint32 timescale = 0;         // of the movie header
    quint64 duration = 0;          // of the movie header, in its timescale
    std::optional<qint64> duration_ms; // duration * 1000 / timescale, rounded down
    bool root_iod = false;             // moov/iods
    bool fragmented = false;           // moov/mvex: the movie goes on in fragments
    std::optional<QString> tool;       // the "tool" tag
    QList<quint32> track_ids;          // every track, in file order
    QList<Mp4Track> tracks;            // the same tracks
    // A box at the top level that runs past the end of the file (the file
    // was cut short, after its movie box): what was cut; empty when whole.
    QString cut_short;
    // The chapter list (moov/udta/chpl), when the file has one: starts in
    // milliseconds (100 ns units rounded down) and names, in stored order.
    std::optional<ChapterList> chapter_list;
    // The tracks that some track references as chapters (tref/chap), in
    // file order; references to missing tracks are ignored.
    QList<Mp4ChapterTrack> chapter_tracks;

    // The ID MP4Box gives the next track it adds: one above the highest.
    quint32 next_track_id() const;
    // The tracks that are no chapter track of another, in file order.
    QList<Mp4Track> media_tracks() const;
};

inline constexpr int MP4_READER_MAX_DEPTH = 16;
inline constexpr qint64 MP4_READER_MAX_CHAPTER_SAMPLES = 10000;
inline constexpr qint64 MP4_READER_MAX_TRACKS = 1024;
inline constexpr qint64 MP4_READER_MAX_CHAPTER_TEXT = 4 * 1024 * 1024; // bytes of text as read

// Reads device (open for reading, random access) from its start.
// over_budget, when given, tells whether a failure is the refusal of a file
// that asks for more than the reader spends (the limits above, a box larger
// than the reader reads) rather than a malformed one.
Result<Mp4ChapterFile> read_mp4_chapters(QIODevice &device, bool *over_budget = nullptr);
Result<Mp4ChapterFile> read_mp4_chapters(const QString &path, bool *over_budget = nullptr);
Result<Mp4ChapterFile> read_mp4_chapters(const QByteArray &bytes);

// What a file looks like from its first bytes and its top-level boxes, for
// the words that name a file the reader refused.
enum class Mp4InputShape {
    Mp4,      // top-level boxes, all inside the file
    CutShort, // top-level boxes, one running past the end of the file
    Matroska, // an EBML header
    MpegTs,   // MPEG transport stream packets (a sync byte every 188 bytes)
    NotMedia, // none of these
};
Mp4InputShape mp4_input_shape(const QString &path);
Mp4InputShape mp4_input_shape(QIODevice &device);

} // namespace sorvane
