#pragma once

#include "core/chapters/chapter.h"

#include <QByteArray>
#include <QString>

namespace sorvane {

// A name as MP4Box stores it: MP4Box drops the spaces and tabs at the end of
// a name (and keeps everything else, leading spaces included).
QString mp4box_stored_name(const QString &name);

// The chapter list with each name as MP4Box stores it: what a file written
// from this list holds, in list order.
ChapterList chapters_as_stored(const ChapterList &chapters);

// MP4Box's chapter file for a chapter list: per entry, numbered from 1 with at
// least two digits, "CHAPTER{nn}={time}" and "CHAPTER{nn}NAME={name}", each
// line ending with line_end; UTF-8 without byte-order mark. Names are written
// as MP4Box stores them.
QByteArray format_mp4box_chapter_file(const ChapterList &chapters, const QString &line_end);

// What an MP4 file can hold: at most this many chapters, and names of at most
// this many bytes in UTF-8. MP4Box does not check either and writes a broken
// file beyond them.
inline constexpr int MP4_MAX_CHAPTERS = 255;
inline constexpr int MP4_MAX_CHAPTER_NAME_BYTES = 255;

// Why the list cannot be written into an MP4 file as it is, or an empty text:
// too many chapters, a name too long, or two chapters at the same time (an
// MP4 file keeps one chapter per time; MP4Box keeps the later name and drops
// the other without a word).
QString mp4_chapter_refusal(const ChapterList &chapters);

} // namespace sorvane
