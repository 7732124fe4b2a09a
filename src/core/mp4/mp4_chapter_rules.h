#pragma once

// What an MP4 file can hold of a chapter list, and how names are kept.

#include "core/chapters/chapter.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace sorvane {

// A name as an MP4 file keeps it: without the spaces and tabs at its end
// (which MP4Box drops from chapter names; everything else is kept, leading
// spaces included).
QString mp4box_stored_name(const QString &name);

// The chapter list with each name as an MP4 file keeps it: what a file written
// from this list holds, in list order.
ChapterList chapters_as_stored(const ChapterList &chapters);

// What an MP4 file can hold: at most this many chapters, and names of at most
// this many bytes in UTF-8. MP4Box does not check either and writes a broken
// file beyond them.
inline constexpr int MP4_MAX_CHAPTERS = 255;
inline constexpr int MP4_MAX_CHAPTER_NAME_BYTES = 255;

// For a name longer than an MP4 file holds, a line that says so ("Longer than
// an MP4 file holds: 300 bytes in UTF-8, at most 255."); otherwise empty.
QString mp4_name_length_note(const QString &name);

// Why the list cannot be written into an MP4 file as it is, or an empty text:
// too many chapters, a name too long, or two chapters at the same time (an
// MP4 file keeps one chapter per time; MP4Box keeps the later name and drops
// the other without a word).
QString mp4_chapter_refusal(const ChapterList &chapters);

// Where the chapters found in a file first differ from those written into it.
struct ChapterDifference {
    int number = 0;                  // the chapter's place in time order, from 1
    std::optional<Chapter> expected; // nothing: the file holds one chapter more
    std::optional<Chapter> found;    // nothing: the chapter is missing from the file

    friend bool operator==(const ChapterDifference &, const ChapterDifference &) = default;
};

// Compares the chapters written into a file with those read back from it,
// entry by entry: count, time in milliseconds and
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

} // namespace sorvane
