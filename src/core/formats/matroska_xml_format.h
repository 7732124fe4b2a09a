#pragma once

// Matroska XML chapters, as mkvextract writes them and mkvmerge reads them:
// Chapters / EditionEntry / ChapterAtom, each atom with its ChapterTimeStart
// ("HH:MM:SS.nnnnnnnnn") and ChapterDisplay / ChapterString; atoms may nest.
// https://www.matroska.org/technical/chapters.html

#include "core/formats/chapter_format.h"

#include <QByteArray>

namespace sorvane {

// Reads the edition flagged default (EditionFlagDefault 1), else the first:
// every atom of it, nested ones included, in time order (atoms at one time
// in the order they are written), each named by the first ChapterString of
// its first ChapterDisplay (empty without one).
ChapterReading read_matroska_xml(const QString &text);

// One edition with one atom per chapter in time order: ChapterTimeStart to
// the nanosecond, and a ChapterDisplay with the name and the language "und".
QByteArray write_matroska_xml(const ChapterList &chapters, const ChapterWriteOptions &options);

// Whether the text is XML whose root element is <Chapters>.
bool looks_like_matroska_xml(QStringView text);

} // namespace sorvane
