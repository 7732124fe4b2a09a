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

namespace sorvane {

struct YouTubeListReading {
    ChapterReading reading;
    int chapter_lines = 0;   // lines read as chapters
    int separated_lines = 0; // of them, lines with a separator before the title ("1:23 - Title")
};

// Reads the lines that start with a timestamp; when none does, the lines that
// end with one. A line that starts with what looks like a time but is none
// ("1:2", "1:75", "1:23.5") is refused; a text without any timestamp line is
// refused as a whole.
YouTubeListReading read_youtube_list(QStringView text);
ChapterReading read_youtube_description(QStringView text);

// "M:SS - Title" lines (H:MM:SS from one hour on) in time order, whole
// seconds (a chapter starts at the second it falls in), names on one line.
// The separator keeps a name that starts with one ("- Part") as it is, and
// tells the list from Sorvane's own text. A list that does not start at 0:00
// gets an "Intro" line at 0:00 before it, since YouTube takes a list as
// chapters only from there.
QByteArray write_youtube_description(const ChapterList &chapters, const ChapterWriteOptions &options);

// The timestamp as YouTube descriptions write it: "0:00", "12:34", "1:02:03".
QString youtube_timestamp(qint64 ms);

} // namespace sorvane
