#pragma once

// The markers of a CMX 3600 edit decision list, as editors export them for
// a timeline's markers:
//
//   TITLE: Episode 12
//   FCM: NON-DROP FRAME
//
//   001  AX       V     C        00:00:00:00 00:00:10:00 01:00:00:00 01:00:10:00
//   * LOC: 01:00:05:00 RED     Opening question
//
// a locator ("* LOC: timecode color name", the Avid Media Composer form)
// marks the record-side timecode it names; and an event followed by a
// marker comment (" |C:color |M:name |D:frames", the form DaVinci Resolve
// exports a timeline's markers in) marks its record-in, for as many frames
// as it lasts. Timecodes are hh:mm:ss:ff (hh:mm:ss;ff in drop frame).
// Read only.

#include "core/formats/chapter_format.h"

#include <QStringView>

namespace sorvane {

// Reads the markers in file order, each named by its text (a locator's color
// kept with it). The frame rate: 29.97 drop frame where the list says
// "FCM: DROP FRAME" or a timecode has ";"; otherwise the list does not say
// it, and it is taken as 25 frames a second, or 30 when a frame number of
// 25 or more shows the list is not at 25 (a note says which). The record
// side of a timeline usually starts at 01:00:00:00: the whole hours before
// the earliest record timecode are taken off (a note says so). Other lines
// (edits, clip names, motion effects) are kept, not read. Refused: a
// locator or marker whose timecode does not read.
ChapterReading read_edl_markers(QStringView text);

// Whether the first line that is not blank starts with "TITLE:" or "FCM:",
// and a line starts with "FCM:" or is an event with four timecodes.
bool looks_like_edl(QStringView text);

} // namespace sorvane
