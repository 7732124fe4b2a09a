#pragma once

// Writing a chapter list in any of the formats Sorvane writes.

#include "core/formats/chapter_format.h"

#include <QByteArray>

namespace sorvane {

// The file content, UTF-8 without byte-order mark. Sorvane's own text keeps
// the list's order; every other format writes the chapters in time order (a
// time that does not read counts as zero). format must be writable.
QByteArray write_chapters_as(ChapterFormat format, const ChapterList &chapters,
                             const ChapterWriteOptions &options = {});

} // namespace sorvane
