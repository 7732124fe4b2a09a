#pragma once

// Chapters in a YouTube video description: one "timestamp title" line per
// chapter, the timestamp M:SS, MM:SS or H:MM:SS. Lists are pasted from
// descriptions in other shapes too, which the reader takes: "[1:23] Title",
// "(1:23) Title", "1:23 - Title" (also with an en or em dash, ":" or "|"),
// and the time at the end, "Title 1:23" or "Title - 1:23". Every other line
// of a description is left alone.
//
// YouTube's rules for a list it shows as chapters (first at 0:00, at least
// three, each at least 10 s, ascending) are checked by the compatibility
// check, not here: https://support.google.com/youtube/answer/9884579

#include "core/formats/chapter_format.h"

#include <QByteArray>
#include <QStringList>

namespace sorvane {

struct YouTubeListReading {
    ChapterReading reading;
    int chapter_lines = 0;   // lines read as chapters
    int separated_lines = 0; // of them, lines with a separator before the title ("1:23 - Title")
};

// One line of a description as the reader sees it. A list marker may come
// first ("• ", "- ", "* ", "1. ", "1) "); then the timestamp, bare or in
// brackets or parentheses, an optional separator and the title; or the title,
// an optional separator and the timestamp at the end. A line that starts with
// what looks like a time but is none ("16:9 version", "1:75", "1:23.5") is not
// read, and says why; it does not stop the rest from being read.
struct YouTubeLine {
    enum class Kind { None, Chapter, NotRead };
    Kind kind = Kind::None;
    qint64 ms = 0;
    QString title;
    QString why;             // for NotRead
    bool separated = false;  // a separator between the timestamp and the title
    bool time_first = false; // the timestamp before the title
    // Where the timestamp's own characters and the title stand in the line
    // (for rewriting the line in place).
    qsizetype time_begin = 0, time_end = 0;
    qsizetype title_begin = 0, title_end = 0;
};
YouTubeLine read_youtube_line(QStringView line);

// Where the text after a list marker at the start of line ("• ", "- ", "* ",
// "1. ", "1) ") starts; 0 without one.
qsizetype youtube_list_marker_end(QStringView line);

// Reads every line that starts or ends with a timestamp (read_youtube_line),
// saying for each line what became of it; a text without any timestamp line
// is refused as a whole.
YouTubeListReading read_youtube_list(QStringView text);
ChapterReading read_youtube_description(QStringView text);

// What a list becomes for YouTube, which shows a description's timestamps as
// chapters only from 0:00: a first chapter within 10 s of the start moves
// there; a later one gets an "Intro" at 0:00 before it. Each change is said
// (for the GUI to show before it writes), and so is why YouTube would still
// not show the chapters (fewer than 3, one shorter than 10 s).
struct YouTubeExport {
    ChapterList chapters; // in time order
    QStringList changes;
    QStringList problems;
};
YouTubeExport prepare_youtube_export(const ChapterList &chapters);

// "M:SS - Title" lines (H:MM:SS from one hour on) of prepare_youtube_export's
// list, whole seconds (a chapter starts at the second it falls in), names on
// one line. The separator keeps a name that starts with one ("- Part") as it
// is, and tells the list from Sorvane's own text.
QByteArray write_youtube_description(const ChapterList &chapters, const ChapterWriteOptions &options);

// The timestamp as YouTube descriptions write it: "0:00", "12:34", "1:02:03".
QString youtube_timestamp(qint64 ms);

} // namespace sorvane
