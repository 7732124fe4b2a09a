#pragma once

// The chapter file formats Sorvane reads and writes, the table the file
// dialogs are built from, and what a reader gives back.

#include "core/chapters/chapter.h"

#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace sorvane {

enum class ChapterFormat {
    SorvaneText,  // "HH:MM:SS.mmm Name" lines
    YouTube,      // a video description with "1:23 Title" lines
    Ogm,          // CHAPTER01=00:00:00.000 / CHAPTER01NAME=...
    FfMetadata,   // ;FFMETADATA1 with [CHAPTER] sections
    MatroskaXml,  // <Chapters><EditionEntry><ChapterAtom>...
    WebVtt,       // WEBVTT with one cue per chapter
    PodcastJson,  // Podcasting 2.0 JSON chapters
    CueSheet,     // TRACK / TITLE / INDEX 01 (read only)
    Podlove,      // Podlove Simple Chapters (write only)
    AudacityLabels,     // start<TAB>end<TAB>text lines, seconds
    ReaperMarkers,      // Reaper's marker and region list as CSV (read only)
    CmxEdl,             // locators and markers of a CMX 3600 EDL (read only)
    PotPlayerBookmarks, // PotPlayer's .pbf bookmarks (read only)
    KdenliveGuides,     // the guides of a Kdenlive project (read only)
    ShotcutMarkers,     // the markers of a Shotcut project (read only)
};

struct ChapterFormatInfo {
    ChapterFormat format;
    QString name;      // for the user: "WebVTT chapters"
    QString patterns;  // for a file dialog: "*.vtt"
    QString extension; // the default one, with its dot: ".vtt"
    bool readable = false;
    bool writable = false;

    // "WebVTT chapters (*.vtt)", as a file dialog's filter line.
    QString filter() const { return QStringLiteral("%1 (%2)").arg(name, patterns); }
};

// Every format, in the order the dialogs offer them.
const QList<ChapterFormatInfo> &chapter_formats();
const ChapterFormatInfo &chapter_format_info(ChapterFormat format);

// The readable ones, in the order detection tries them.
QList<ChapterFormat> readable_chapter_formats();
QList<ChapterFormat> writable_chapter_formats();

// "Sorvane chapter text, YouTube description and WebVTT chapters".
QString format_names(const QList<ChapterFormat> &formats);

// A short name for questions: "Podlove", "WebVTT", "ffmpeg metadata".
QString format_short_name(ChapterFormat format);

// The key a chapter's origin names its format by ("json", "vtt"), and back.
QString chapter_format_key(ChapterFormat format);
std::optional<ChapterFormat> chapter_format_from_key(QStringView key);

// The file a list was read from, as reading leaves it for writing back:
// writing the list into the same format and file rewrites only what changed
// (see write_chapters_back). What lies outside the chapters (JSON top-level
// fields and version, Matroska editions, ffmpeg metadata's global tags and
// stream sections, a WebVTT header and notes, a YouTube description's prose)
// is in text, where the format's writer finds it again.
struct ChapterSource {
    // Unique among the files read while Sorvane runs; the chapters read from
    // it carry it in their origin. 0 for none.
    quint64 id = 0;
    std::optional<ChapterFormat> format;
    // The text as read, decoded, byte-order mark dropped.
    QString text;
    // The bytes were read as Windows-1252.
    bool windows_1252 = false;
    // The text started with a byte-order mark (written back with one).
    bool byte_order_mark = false;
    // The line end the text uses most ("\n" when it has none).
    QString line_end = QStringLiteral("\n");
    // What a reader noted of the file as a whole beyond its text.
    QJsonObject fields;

    bool isNull() const { return id == 0; }
};

// A new id for a ChapterSource.
quint64 next_chapter_source_id();

// What became of one line of a text read (for the preview of an import).
struct ChapterLineOutcome {
    enum class Kind {
        Chapter,   // the line starts chapter `chapter`
        Part,      // the line belongs to chapter `chapter` (a cue's text, an XML element)
        Prose,     // text around the chapters, kept but not read
        NotRead,   // looked like a chapter but was not read; `why` says why
        Structure, // the format's own lines: a header, markup, a blank line
    };
    int line_number = 0; // from 1
    Kind kind = Kind::Prose;
    qsizetype chapter = -1; // the chapter's index in the list read, or -1
    QString why;            // for NotRead: "Time 16:9 is followed by no name"

    friend bool operator==(const ChapterLineOutcome &, const ChapterLineOutcome &) = default;
};

// Why a text was not read. A refusal of one line names it by its number.
struct ChapterTextRefusal {
    enum class Kind {
        Line,      // a line (or an element) of a recognised format does not fit it
        Unknown,   // no format recognises the text
        Ambiguous, // two formats read it as different lists
        TooLarge,  // the file is larger than a chapter file can be
        Binary,    // the file holds binary data
    };
    Kind kind = Kind::Line;
    int line_number = 0; // from 1; 0 when the refusal is about no one line
    QString title;       // a message box's title: "Warning" or "Error"
    QString text;        // "Invalid time format on line 4:\nSTART=x"

    friend bool operator==(const ChapterTextRefusal &, const ChapterTextRefusal &) = default;
};

// "Invalid format on line {n}:\n{shown}", an "Error".
ChapterTextRefusal invalid_line(int line_number, const QString &shown);
// "Invalid time format on line {n}:\n{time}", an "Error".
ChapterTextRefusal invalid_time(int line_number, const QString &time);
// "{what} on line {n}:\n{shown}", an "Error".
ChapterTextRefusal refused_line(const QString &what, int line_number, const QString &shown);

// What one reader made of a text: the chapters in the file's order (or
// flattened in time order where the format nests them), or a refusal and no
// chapters.
struct ChapterReading {
    ChapterList chapters;
    std::optional<ChapterTextRefusal> refusal;
    // What became of each line, where the reader says (the line-based formats).
    QList<ChapterLineOutcome> lines;
    // What the reader noted of the file as a whole (ChapterSource::fields).
    QJsonObject file_fields;
    // What the reader assumed in reading the text, for the preview to say
    // ("Timecodes read at 25 frames a second: …").
    QStringList notes;
    // What the preview shows of a line, by its number, where not the line
    // itself (a bookmark's thumbnail data left out).
    QMap<int, QString> shown_lines;

    bool ok() const { return !refusal; }
};

inline ChapterReading refused(ChapterTextRefusal refusal)
{
    ChapterReading reading;
    reading.refusal = std::move(refusal);
    return reading;
}

// What a writer is told besides the chapters.
struct ChapterWriteOptions {
    // The media's length in milliseconds, when known: where the last chapter
    // ends in the formats that write ends (WebVTT, ffmpeg metadata).
    std::optional<qint64> media_length_ms;
    // The line end of Sorvane's own text format (the others are written with LF).
    QString line_end = QStringLiteral("\n");
};

// What writing a list in a format would drop, one kind of field at a time,
// for the one question a Save As asks.
struct ChapterLoss {
    enum class Kind {
        EndTimes,    // "chapter end times"
        Urls,        // "chapter links"
        Images,      // "chapter images"
        Hidden,      // "hidden chapters": written as ordinary ones
        OtherFields, // what another format's file held for its chapters
    };
    Kind kind = Kind::EndTimes;
    qsizetype count = 0; // the chapters concerned

    friend bool operator==(const ChapterLoss &, const ChapterLoss &) = default;
};



} // namespace sorvane
