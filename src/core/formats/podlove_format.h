#pragma once

// Podlove Simple Chapters, write only: the chapters of a podcast episode as
// XML for a feed, times in Normal Play Time.
// https://podlove.org/simple-chapters/

#include "core/formats/chapter_format.h"

#include <QByteArray>

namespace sorvane {

// <psc:chapters version="1.2" xmlns:psc="http://podlove.org/simple-chapters">
// with a <psc:chapter start="HH:MM:SS.mmm" title="..."/> per chapter in time
// order.
QByteArray write_podlove_chapters(const ChapterList &chapters, const ChapterWriteOptions &options);

// Whether the text's root element is psc:chapters: a Podlove file, which
// Sorvane does not read.
bool looks_like_podlove_chapters(QStringView text);

} // namespace sorvane
