#pragma once

// The markers of two video editors' project files, both MLT XML documents
// (root <mlt>, the frame rate in <profile frame_rate_num frame_rate_den>):
//
// Kdenlive guides (Kdenlive's dev-docs/fileformat.md): a JSON array of
// {"pos": frames, "comment": text, "type": category[, "duration": frames]}
// in a <property> of the sequence's <tractor> named
// "kdenlive:sequenceproperties.guides" (projects with sequences), or of the
// bin playlist named "kdenlive:docproperties.guides" (earlier projects);
// projects of Kdenlive up to 0.9 held <guide time="seconds" comment="…"/>
// elements instead.
//
// Shotcut markers: in the timeline's <tractor>, a <properties
// name="shotcut:markers"> holding one <properties name="0">, "1"… per marker
// with the properties text, start and end (hh:mm:ss.mmm; a point marker has
// its end at its start) and color.
//
// Both read only.

#include "core/formats/chapter_format.h"

#include <QString>
#include <QStringView>

namespace sorvane {

// The guides of the first sequence, else of the document, else the old
// <guide> elements, in file order; a guide's duration gives its chapter an
// end, its type and other fields are kept with it. Refused: XML or guides'
// JSON that does not parse, a position that is no frame count, guides in
// frames without a frame rate.
ChapterReading read_kdenlive_guides(const QString &text);

// The markers in file order, a region marker with its end, the color kept
// with it. Refused: XML that does not parse, a time that does not read.
ChapterReading read_shotcut_markers(const QString &text);

// An MLT document Kdenlive wrote: its root is <mlt> (or <kdenlivedoc>) and it
// holds Kdenlive's properties.
bool looks_like_kdenlive_project(QStringView text);

// An MLT document Shotcut wrote: its root is <mlt> and it holds Shotcut's
// properties.
bool looks_like_shotcut_project(QStringView text);

} // namespace sorvane
