#pragma once

// Writing a list back into the text of the file it was read from, for the
// formats whose files hold more than Sorvane edits (see write_chapters_back).

#include "core/formats/chapter_format.h"

#include <QByteArray>

#include <optional>

namespace sorvane::save_back {

// The file's text with the list written into it; nothing when the format
// keeps nothing beyond the chapters (the format's writer then writes it
// afresh) or the source holds no chapters to keep the text of.
std::optional<QByteArray> write_back(const ChapterSource &source, const ChapterList &chapters,
                                     const ChapterWriteOptions &options);

} // namespace sorvane::save_back
