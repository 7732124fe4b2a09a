#pragma once

// CUE sheets, read only: one chapter per TRACK, starting at its INDEX 01
// (mm:ss:ff, 75 frames a second) and named by the TITLE inside the track.
// INDEX 00 (the pregap) and INDEX 02 and later do not start a chapter.
// https://wiki.hydrogenaud.io/index.php?title=Cue_sheet

#include "core/formats/chapter_format.h"

namespace sorvane {

// Reads the tracks in file order; a track without TITLE is named "Track nn"
// as numbered. Commands other than FILE, TRACK, TITLE and INDEX are passed
// over. Refused: a second FILE (the times of each file start again at 0), an
// INDEX or a TRACK out of place, a track without INDEX 01, a time that is no
// mm:ss:ff.
ChapterReading read_cue_sheet(QStringView text);

// Whether the first line that is neither blank nor a REM comment starts with
// a CUE sheet command, and a TRACK line follows somewhere.
bool looks_like_cue_sheet(QStringView text);

} // namespace sorvane
