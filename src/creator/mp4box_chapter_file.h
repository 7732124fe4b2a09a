#pragma once

#include "common/chapter.h"

#include <QByteArray>
#include <QString>

namespace sorvane {

// MP4Box's chapter file for a chapter list: per entry, numbered from 1 with at
// least two digits, "CHAPTER{nn}={time}" and "CHAPTER{nn}NAME={name}", each
// line ending with line_end; UTF-8 without byte-order mark.
QByteArray format_mp4box_chapter_file(const ChapterList &chapters, const QString &line_end);

// What an MP4 file can hold: at most this many chapters, and names of at most
// this many bytes in UTF-8. MP4Box does not check either and writes a broken
// file beyond them.
inline constexpr int MP4_MAX_CHAPTERS = 255;
inline constexpr int MP4_MAX_CHAPTER_NAME_BYTES = 255;

} // namespace sorvane
