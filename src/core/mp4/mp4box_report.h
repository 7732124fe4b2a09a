#pragma once

// Reading MP4Box's information report ("-info"): its chapters, whether it
// has any, and which tracks are chapter tracks.

#include "core/chapters/chapter.h"

#include <QString>
#include <QStringList>

#include <optional>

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

// Where the chapters found in a file first differ from those written into it.
struct ChapterDifference {
    int number = 0;                  // the chapter's place in time order, from 1
    std::optional<Chapter> expected; // nothing: the file holds one chapter more
    std::optional<Chapter> found;    // nothing: the chapter is missing from the file

    friend bool operator==(const ChapterDifference &, const ChapterDifference &) = default;
};

// Compares the chapters written into a file with those its report shows
// (parse_chapters_from_info), entry by entry: count, time in milliseconds and
// name, exactly. MP4Box keeps chapters in time order, so the written list is
// taken in time order (equal times in list order). Nothing when they agree.
std::optional<ChapterDifference> first_chapter_difference(const ChapterList &written,
                                                          const ChapterList &found);

// The error box text for a difference: which chapter, what was written and
// what the file holds.
// where names the chapter kind that differs ("chapter track"); empty for the
// chapter list.
QString chapter_difference_text(const ChapterDifference &difference,
                                const QString &where = QString());

// The chapter section's kind: "Chapters:" shows the chapter list (also when
// the file has a chapter track besides), "Chapter Track:" a chapter track.
enum class ReportedChapters { None, List, Track };
ReportedChapters reported_chapters(const QString &mp4_info);

// What the report says of the movie as a whole.
struct MovieFacts {
    bool iso_media = false;           // a movie was read ("# Movie Info ...")
    std::optional<qint64> duration_ms; // "Duration HH:MM:SS.mmm"
    std::optional<qint64> timescale;   // of the movie header
    bool root_iod = false;             // "File has root IOD"
    QStringList compatible_brands;     // four characters each, in file order
    std::optional<QString> tool;       // the "tool" tag of "Meta-Data Tags:"
};
MovieFacts read_movie_facts(const QString &mp4_info);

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

} // namespace sorvane
