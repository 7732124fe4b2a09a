#pragma once

// Reading a chapter file or a pasted text in whichever format it is: the
// bytes decoded, the format recognised from the content alone, the chapters
// read; and a plain list of names recognised as such.
//
// Decoding: every format, Sorvane's own text included, is read as UTF-8 when
// the bytes are valid UTF-8, else as Windows-1252 (and the
// result says so); a byte-order mark of UTF-16 or UTF-32 is followed. A file
// larger than MAX_CHAPTER_FILE_BYTES is refused before it is read, and bytes
// with a NUL in them are refused as binary.
//
// Recognition: a format with a mark of its own at the start of the text
// (";FFMETADATA", "WEBVTT", a <Chapters> root element, a JSON object with
// "chapters", a CHAPTERnn= line, a CUE sheet command) is read as that format,
// and its refusal of a line is the answer when it does not fit. Otherwise the
// text is a list of lines, read both as Sorvane's own text and as a YouTube
// description: when only one reads it, that one (Sorvane writes its own
// times to the millisecond, which YouTube's reader refuses); when both read
// the same chapters, Sorvane's own text (written back, it keeps the
// milliseconds a YouTube description would drop); when they differ because
// every chapter line has a separator before its title ("1:23 - Title"), the
// YouTube description; when they differ otherwise (a separator on some lines
// only: is "- Part" a name?), the text is ambiguous and refused, naming both.

#include "core/files/failure.h"
#include "core/formats/chapter_format.h"

#include <QByteArray>
#include <QStringList>

#include <optional>

namespace sorvane {

// No chapter file is larger: a list of 100,000 chapters in the most verbose
// format (Matroska XML) takes about 25 MB.
inline constexpr qint64 MAX_CHAPTER_FILE_BYTES = 50 * 1024 * 1024;

struct ChapterFileRead {
    ChapterList chapters;
    std::optional<ChapterFormat> format; // what the text was read as
    bool windows_1252 = false;           // the bytes were no UTF-8 and were read as Windows-1252
    MaybeFailure failure;                // the file could not be read, or Sorvane's own text was no UTF-8
    std::optional<ChapterTextRefusal> refusal; // the content was refused
    QList<ChapterFormat> tried;          // the formats recognition tried
    // The file as read, for writing back (null when nothing was read).
    ChapterSource source;
    // What became of each line, for the preview (the line-based formats say).
    QList<ChapterLineOutcome> lines;
    // What the reader assumed, for the preview (ChapterReading::notes).
    QStringList notes;
    // What the preview shows of a line where not the line itself.
    QMap<int, QString> shown_lines;
    // Every format that reads the text without refusing it, in the order of
    // readable_chapter_formats(): what the preview offers to choose among.
    QList<ChapterFormat> readable_as;
    // The text decoded (empty when the bytes could not be), for reading it
    // again as another format.
    QString text;

    bool ok() const { return !failure && !refusal; }

    // For the status line after a read: "Read as WebVTT chapters", with
    // " (not UTF-8: read as Windows-1252)" when it was.
    QString status_text() const;
};

// Recognises the format of bytes and reads them.
ChapterFileRead read_chapters(const QByteArray &bytes);
// The same for text already decoded (pasted).
ChapterFileRead read_chapters_from_text(const QString &text);
// Reads bytes as the given format (which must be readable), with the same
// decoding rules.
ChapterFileRead read_chapters_as(ChapterFormat format, const QByteArray &bytes);

// The text of read read again as format (one of read.readable_as), with the
// same decoding; the formats offered stay those of read.
ChapterFileRead reread_as(const ChapterFileRead &read, ChapterFormat format);

// Reads the file at path, recognising its format, or as format when given.
ChapterFileRead read_chapter_file(const QString &path,
                                  std::optional<ChapterFormat> format = std::nullopt);

// The format Overwrite keeps for the chapter file at path: the one the file
// is in now (Sorvane's own text for a file that is gone or does not read);
// nothing when that format is one Sorvane reads but does not write.
std::optional<ChapterFormat> format_kept_on_overwrite(const QString &path);

// Reads decoded text as the given readable format.
ChapterReading read_text_as(ChapterFormat format, const QString &text);

// A plain list of names, one per line, without times: the lines that are not
// blank, trimmed; nothing when the text is empty or blank, or when a
// chapter format reads it or recognises it (a refused line included).
std::optional<QStringList> names_only(const QString &text);

} // namespace sorvane
