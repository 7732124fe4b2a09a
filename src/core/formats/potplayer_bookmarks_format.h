#pragma once

// PotPlayer's bookmark files (.pbf, written next to the media when bookmarks
// are added): UTF-16 LE with its byte-order mark, an INI-like section
//
//   [Bookmark]
//   0=125000*Intro*28000000480000...
//   1=754320*The middle*...
//
// each entry numbered from 0: the time in milliseconds, "*", the name, "*",
// and a thumbnail of the frame as hexadecimal bytes. Read only.

#include "core/formats/chapter_format.h"

#include <QStringView>

namespace sorvane {

// Reads the [Bookmark] entries in file order. The thumbnail is kept with the
// chapter (its origin's "thumbnail") and left out of what the preview shows
// of the line. Lines of other sections and blank lines are kept, not read.
// Refused: an entry of [Bookmark] whose time is no count of milliseconds.
ChapterReading read_potplayer_bookmarks(QStringView text);

// Whether the first line that is not blank is "[Bookmark]".
bool looks_like_potplayer_bookmarks(QStringView text);

} // namespace sorvane
