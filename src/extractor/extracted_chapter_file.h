#pragma once

// Writing extracted chapters as a chapter text file, the file that the
// Creator loads: one "{time} {name}" line per entry.

#include "common/failure.h"
#include "creator/chapter.h"

#include <QByteArray>
#include <QString>

namespace sorvane {

// "{time} {name}" and line_end per entry, in list order, as UTF-8 without
// byte-order mark. Nothing is quoted or escaped.
QByteArray extracted_chapter_text(const ChapterList &chapters, const QString &line_end);

// Creates the file at path, or replaces its content, with content. Not found
// (a missing folder), permission denied, or another system error, with the
// system's text.
MaybeFailure write_extracted_chapter_file(const QString &path, const QByteArray &content);

} // namespace sorvane
