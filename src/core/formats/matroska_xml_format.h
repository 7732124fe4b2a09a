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
// its first ChapterDisplay (empty without one), with its ChapterTimeEnd and
// ChapterFlagHidden. A chapter's origin keeps its place among the edition's
// atoms and its ChapterUID.
ChapterReading read_matroska_xml(const QString &text);

namespace matroska_xml {
// "HH:MM:SS.nnnnnnnnn".
QString time_text(qint64 ms);
} // namespace matroska_xml

// One edition with one atom per chapter in time order: ChapterTimeStart to
// the nanosecond, ChapterTimeEnd and ChapterFlagHidden when the chapter has
// them, and a ChapterDisplay with the name and the language "und"; the
// ChapterUID of a chapter read from Matroska XML.
QByteArray write_matroska_xml(const ChapterList &chapters, const ChapterWriteOptions &options);

// Whether the text is XML whose root element is <Chapters>.
bool looks_like_matroska_xml(QStringView text);

} // namespace sorvane
