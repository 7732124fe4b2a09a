#pragma once

// Writing a list back into the text of the file it was read from, for the
// formats whose files hold more than Sorvane edits (see write_chapters_back).

#include "core/formats/chapter_format.h"

#include <QByteArray>

#include <optional>

namespace sorvane::save_back {

// The file's text with the list written into it; nothing when the format
// keeps nothing beyond the chapters (the format's writer then writes it
// afresh) or the source holds no chapters to keep the text of. Nothing with
// why set ("chapter “Intro” was deleted while the chapters nested in it
// stay") when an edit has no place in the file: written afresh, the file
// loses what it held beyond the list.
std::optional<QByteArray> write_back(const ChapterSource &source, const ChapterList &chapters,
                                     const ChapterWriteOptions &options, QString *why = nullptr);

} // namespace sorvane::save_back
