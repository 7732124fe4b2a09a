#pragma once

// Reading the chapter section of an MP4Box information report.

#include "common/chapter.h"

#include <QString>

namespace sorvane {

// The chapter entries of the report's chapter section, in report order.
//
// The section starts at a line that, trimmed, is "Chapters:" (a chapter list)
// or "Chapter Track:" (a chapter track); such a line is skipped wherever it
// stands, also inside the section. Each other line of the section is matched
// from its first character against
//     \s*#\d+\s*-\s*(TIME)\s*-\s*"(.+)"
// where TIME is "HH:MM:SS.mmm" or MP4Box's form for 25 hours and more,
// "D Days, HH:MM:SS.mmm"; what follows the match is ignored, and the name runs
// to the last double quote of the line. A line that is no entry is skipped
// when blank or indented by a tab or four spaces; any other line ends the
// section, and nothing after it is read.
//
// The time is kept as the report gives it ("HH:MM:SS.mmm", not range-tested);
// the Days form becomes the same text with D * 24 + HH hours
// ("4 Days, 04:00:00.000" -> "100:00:00.000"). The name is kept exactly.
// An empty or null report gives no entries.
ChapterList parse_chapters_from_info(const QString &mp4_info);

} // namespace sorvane
