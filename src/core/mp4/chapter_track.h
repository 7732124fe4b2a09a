#pragma once

// The two kinds of MP4 chapters as Sorvane writes and reads them besides
// MP4Box's report:
// - the chapter list kept in the movie's user data (a "chpl" box), which many
//   players read;
// - the QuickTime chapter track: a disabled text track that the media tracks
//   reference ("chap"), one sample per chapter, which Apple's players read.
// MP4Box imports the track from a timed-text file (TTXT, GPAC's XML form) and
// dumps a track into the same form (-ttxt).

#include "core/chapters/chapter.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace sorvane {

// The serialized "chpl" box for chapters (at most 255, names of at most 255
// bytes in UTF-8, times that read): size, "chpl", version 1, flags, four
// reserved bytes, the count, and per chapter its start in 100 ns units, the
// name's length and the UTF-8 name.
QByteArray chapter_list_box(const ChapterList &chapters);

// The chapters as a chapter track holds them. A chapter track covers the whole
// movie: when the first chapter starts after 0, the track's first chapter
// starts at 0 (as other tools write it); the list keeps the real time.
ChapterList chapters_in_track(const ChapterList &chapters);

// The timed-text file that MP4Box imports as the chapter track: one sample per
// chapter (chapters_in_track), UTF-8.
QByteArray chapter_track_ttxt(const ChapterList &chapters);

} // namespace sorvane
