#pragma once

// Matroska XML chapters, as mkvextract writes them and mkvmerge reads them:
// Chapters / EditionEntry / ChapterAtom, each atom with its ChapterTimeStart
// ("HH:MM:SS.nnnnnnnnn") and ChapterDisplay / ChapterString; atoms may nest.
// https://www.matroska.org/technical/chapters.html

#include "core/formats/chapter_format.h"

#include <QByteArray>
#include <QStringView>

#include <optional>

namespace sorvane {

// Reads the edition flagged default (EditionFlagDefault 1), else the first:
// every atom of it, nested ones included, in time order (atoms at one time
// in the order they are written), each named by the first ChapterString of
// its first ChapterDisplay (empty without one).
// Plain chapter files (elements and text, as Sorvane and mkvextract write
// them) are read in one pass of their own; anything else, and every refusal,
// by Qt's XML reader.
ChapterReading read_matroska_xml(const QString &text);

namespace matroska_xml {
// The two ways of reading, apart (for the tests and the fuzz target): the
// one pass gives nothing wherever it does not read the text as Qt's reader
// would (it then leaves it to that reader).
std::optional<ChapterList> read_plain(QStringView text);
ChapterReading read_with_qt(const QString &text);
} // namespace matroska_xml

// One edition with one atom per chapter in time order: ChapterTimeStart to
// the nanosecond, and a ChapterDisplay with the name and the language "und".
QByteArray write_matroska_xml(const ChapterList &chapters, const ChapterWriteOptions &options);

// Whether the text is XML whose root element is <Chapters>.
bool looks_like_matroska_xml(QStringView text);

} // namespace sorvane
