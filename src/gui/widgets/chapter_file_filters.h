#pragma once

// The file dialogs' filters for chapter files, built from the table of
// chapter formats, and the way back from a chosen filter to its format.

#include "core/formats/chapter_format.h"
#include "gui/widgets/dialogs.h"

#include <optional>

namespace sorvane {

// For loading: "Chapter files" (every readable format's patterns), "Text
// files", each readable format, "All files".
QList<FileFilter> chapter_load_filters();

// For saving: "Text files" (Sorvane's own text, as before), each other
// writable format, "All files" (Sorvane's own text).
QList<FileFilter> chapter_save_filters();

// The format a save filter stands for (by the filter's name); Sorvane's own
// text for the first and the last.
ChapterFormat format_of_save_filter(const QString &filter_name);
// The save filter's name for a format.
QString save_filter_of(ChapterFormat format);

} // namespace sorvane
