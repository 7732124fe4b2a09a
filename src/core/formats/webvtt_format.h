#pragma once

// WebVTT chapters: a "WEBVTT" file with one cue per chapter, its text the
// chapter's title. A cue time is [hh:]mm:ss.ttt, the hours left out below
// one hour by some writers.
// https://www.w3.org/TR/webvtt1/#file-using-chapter-title-text

#include "core/formats/chapter_format.h"

#include <QByteArray>

#include <optional>

namespace sorvane {

// Reads every cue in file order: its start time and its text (lines joined by
// LF, the character references &amp; &lt; &gt; &nbsp; &lrm; &rlm; and
// numeric ones replaced). NOTE, STYLE and REGION blocks are passed over; a
// block that is none of them and has no timing line is refused.
ChapterReading read_webvtt(QStringView text);

// "WEBVTT", then per chapter in time order a cue from its start to its own
// end, else the next chapter's start (the last to the media's end when known
// and later, else one second long: missing_media_length says so first),
// times as HH:MM:SS.mmm; "&", "<" and ">" escaped, and the empty lines of a
// name left out (an empty line would end the cue).
QByteArray write_webvtt(const ChapterList &chapters, const ChapterWriteOptions &options);

bool looks_like_webvtt(QStringView text);

namespace webvtt {
// [hh:]mm:ss.ttt, the hours at least two digits when present.
std::optional<qint64> cue_time_ms(QStringView time);
// The cue text with its character references replaced.
QString unescaped(const QString &text);
// "&", "<" and ">" as character references.
QString escaped_text(const QString &line);
} // namespace webvtt

} // namespace sorvane
