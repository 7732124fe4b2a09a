#pragma once

// Podcasting 2.0 JSON chapters: {"version": "1.2", "chapters": [{"startTime":
// 94, "title": "..."}, ...]}, startTime in seconds, title optional.
// https://github.com/Podcastindex-org/podcast-namespace/blob/main/chapters/jsonChapters.md

#include "core/formats/chapter_format.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>

namespace sorvane {

// Reads the chapters in file order, times rounded to the millisecond, with
// their endTime, url and img; a chapter with "toc": false is a hidden
// chapter. The fields Sorvane does not edit go into the chapter's origin. A
// refusal names the line where the broken JSON, or the chapter that does not
// fit, starts.
ChapterReading read_podcast_json(QStringView text);

// {"chapters": [...], "version": "1.2"}, the chapters in time order, each
// with its startTime in seconds, its title, and its endTime, url, img and
// "toc": false when it has them (and the other fields of a chapter read from
// JSON).
QByteArray write_podcast_json(const ChapterList &chapters, const ChapterWriteOptions &options);

// Whether the text is a JSON object: its first character that is no white
// space is "{" and it has a "chapters" key.
bool looks_like_podcast_json(QStringView text);

namespace podcast_json {
// The chapter keys Sorvane edits: startTime, title, endTime, url, img, toc.
bool is_edited_key(QStringView key);
// A time as JSON seconds: whole ones as an integer; null when it does not read.
QJsonValue seconds_value(const QString &time);
// One chapter as a JSON object.
QJsonObject chapter_object(const Chapter &chapter);
} // namespace podcast_json

} // namespace sorvane
