#pragma once

// Reaper's list of markers and regions as its Region/Marker Manager exports
// it to CSV (the Reaper user guide, "The Region/Marker Manager"):
//
//   #,Name,Start,End,Length,Color
//   M1,Intro,0:00.000,,,
//   R1,"Verse, first",0:10.000,0:30.500,0:20.500,FF8000
//
// a marker's id is M and its number, a region's R and its number; times are
// written as the ruler shows them, which Sorvane reads in minutes and
// seconds (m:ss.mmm, h:mm:ss.mmm). Names with a comma or a quote are quoted,
// a quote doubled. Read only.

#include "core/formats/chapter_format.h"

#include <QStringView>

namespace sorvane {

// Reads the rows in file order: a marker is a chapter, a region a chapter
// with its end. The columns are found by the header's names (Name, Start,
// End; Color kept with the chapter). Refused: a row that is no marker or
// region, a quote not closed, a region without an end, a time in measures
// and beats (with what to set in Reaper), any other time that is no
// m:ss.mmm or h:mm:ss.mmm.
ChapterReading read_reaper_markers(QStringView text);

// Whether the first line that is not blank is the header "#,Name,Start,…".
bool looks_like_reaper_markers(QStringView text);

namespace reaper_markers {
// The fields of one CSV line; nothing when a quoted field is not closed.
std::optional<QStringList> csv_fields(QStringView line);
} // namespace reaper_markers

} // namespace sorvane
