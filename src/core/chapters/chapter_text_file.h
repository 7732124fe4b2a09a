#pragma once

// The chapter text file: one "{time} {name}" line per chapter, UTF-8.
//
// Reading: strict UTF-8, a leading byte-order mark dropped; lines end at LF,
// CR LF or a lone CR and are numbered from 1, blank ones included; each line
// is trimmed of white space and skipped when empty, then split at its first
// run of white space into the time and the name (a time alone is a chapter
// without a name). The time is normalised to the canonical chapter time. The
// first line that does not fit refuses the whole text.
//
// Writing: a name's line breaks become spaces and the white space around it
// goes (neither would read back); an empty name leaves the time alone on its
// line. What is written reads back as written.

#include "core/files/failure.h"
#include "core/chapters/chapter.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace sorvane {

// A line that the format refuses.
struct ChapterLineRefusal {
    enum class Reason {
        SingleField, // no white space inside the line: a "Warning" box
        BadTime,     // a time field that is no chapter time: an "Error" box
    };
    Reason reason = Reason::SingleField;
    int line_number = 0;
    QString shown; // the trimmed line, or the time field exactly as read

    // "Warning" or "Error".
    QString title() const;
    // "Invalid format on line {n}:\n{line}" or "Invalid time format on line {n}:\n{time}".
    QString text() const;

    friend bool operator==(const ChapterLineRefusal &, const ChapterLineRefusal &) = default;
};

// What reading gave: the entries in file order, or, when the file could not
// be read or decoded or one of its lines was refused, no entries at all and
// the reason.
struct ChapterTextRead {
    ChapterList entries;
    MaybeFailure failure;                     // reading or decoding (FailureKind::Decoding)
    std::optional<ChapterLineRefusal> refusal; // a line that does not fit

    bool ok() const { return !failure && !refusal; }
};

// Reads decoded text.
ChapterTextRead parse_chapter_text(const QString &text);

// Decodes bytes as strict UTF-8 (the whole text before any line is looked at)
// and reads them.
ChapterTextRead read_chapter_text(const QByteArray &bytes);

// Reads the file at path.
ChapterTextRead read_chapter_text_file(const QString &path);

// The file content for chapters: "{time} {name}" and line_end per entry,
// encoded as UTF-8 without byte-order mark.
QByteArray format_chapter_text(const ChapterList &chapters, const QString &line_end);

} // namespace sorvane
