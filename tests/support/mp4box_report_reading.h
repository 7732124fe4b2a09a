#pragma once

// Reading MP4Box's information report ("-info") for the tests: its chapters,
// whether it has any, and which tracks are chapter tracks. Sorvane itself
// reads files in process (mp4_chapter_reader.h) and shows MP4Box's report
// only as MP4Box's words; the tests read the real MP4Box's report to compare
// the reader with it.

#include "core/chapters/chapter.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace sorvane::testing {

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

// The chapter section's kind: "Chapters:" shows the chapter list (also when
// the file has a chapter track besides), "Chapter Track:" a chapter track.
enum class ReportedChapters { None, List, Track };
ReportedChapters reported_chapters(const QString &mp4_info);

// Whether a report holds a chapter section: a line that, trimmed, is
// "Chapters:" (a chapter list) or "Chapter Track:" (a chapter track).
bool has_chapters(const QString &mp4_info);

// The IDs of the chapter tracks in an information report: the tracks whose
// section ("# Track N Info - ID N - ...") has a line "Chapter Labels", in
// report order. A copy keeps such a track unless it is removed by ID.
QStringList chapter_track_ids(const QString &mp4_info);

// The ID that the next track added to the file will have, as MP4Box gives
// IDs: one above the highest track ID of the report (1 when it shows none).
int next_track_id(const QString &mp4_info);

// The chapters of a chapter track dumped by MP4Box (-ttxt): each sample's
// time and text, in order; the closing marker that ends the dump (a sample
// written with an empty "text" attribute) is not a chapter. A character
// outside the BMP, which MP4Box dumps as two references (one per UTF-16
// unit), is read as the one character. Nothing when the text is no such dump.
std::optional<ChapterList> parse_chapter_track_ttxt(const QString &ttxt);

} // namespace sorvane::testing
