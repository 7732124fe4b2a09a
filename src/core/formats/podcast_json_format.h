#pragma once

// Podcasting 2.0 JSON chapters: {"version": "1.2", "chapters": [{"startTime":
// 94, "title": "..."}, ...]}, startTime in seconds, title optional.
// https://github.com/Podcastindex-org/podcast-namespace/blob/main/chapters/jsonChapters.md

#include "core/formats/chapter_format.h"

#include <QByteArray>

namespace sorvane {

// Reads the chapters in file order, times rounded to the millisecond. A
// chapter with "toc": false is a silent marker, not shown as a chapter, and
// is left out. A refusal names the line where the broken JSON, or the
// chapter that does not fit, starts.
ChapterReading read_podcast_json(QStringView text);

// {"chapters": [...], "version": "1.2"}, the chapters in time order, each
// with its startTime in seconds and its title.
QByteArray write_podcast_json(const ChapterList &chapters, const ChapterWriteOptions &options);

// Whether the text is a JSON object: its first character that is no white
// space is "{" and it has a "chapters" key.
bool looks_like_podcast_json(QStringView text);

} // namespace sorvane
