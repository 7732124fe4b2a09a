#pragma once

// Sorvane's own chapter text, "{time} {name}" lines, as one of the chapter
// formats: the reader and the writer of chapters/chapter_text_file.h with
// their texts and their strict UTF-8 rule.

#include "core/formats/chapter_format.h"

#include <QByteArray>

namespace sorvane {

// Reads decoded text; a refused line keeps its "Warning" or "Error" and text.
ChapterReading read_sorvane_text(const QString &text);

// "{time} {name}" and options.line_end per chapter in list order, UTF-8.
QByteArray write_sorvane_text(const ChapterList &chapters, const ChapterWriteOptions &options);

// Whether a line starts the way every line of this format does: a field that
// reads as a chapter time, then white space.
bool starts_with_chapter_time(QStringView line);

} // namespace sorvane
