#pragma once

// ffmpeg's metadata file (the ffmetadata muxer and demuxer): a ";FFMETADATA1"
// header, global key=value tags, then sections; a [CHAPTER] section holds
// TIMEBASE=num/den, START=, END= and its tags, of which "title" is the
// chapter's name. Lines starting with ";" or "#" are comments; "=", ";", "#",
// "\" and a line break in a key or a value are escaped with a backslash.
// https://ffmpeg.org/ffmpeg-formats.html#Metadata-1

#include "core/formats/chapter_format.h"

#include <QByteArray>

namespace sorvane {

// Reads the [CHAPTER] sections in file order. START counts in TIMEBASE units,
// nanoseconds when a section has no TIMEBASE (as ffmpeg reads it); END is not
// needed, the chapter ends where the next begins.
ChapterReading read_ffmetadata(QStringView text);

// ";FFMETADATA1", then per chapter in time order TIMEBASE=1/1000, START, END
// (the chapter's own end, else the next chapter's START; for the last, the
// media's end when known and later, else none: ffmpeg ends it at the media's
// end) and the escaped title, the fields in the order ffmpeg expects them.
QByteArray write_ffmetadata(const ChapterList &chapters, const ChapterWriteOptions &options);

bool looks_like_ffmetadata(QStringView text);

namespace ffmetadata {
// A value with "=", ";", "#", "\\" and line breaks escaped by a backslash.
QString escaped(const QString &value);
} // namespace ffmetadata

} // namespace sorvane
