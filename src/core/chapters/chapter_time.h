#pragma once

#include "core/chapters/chapter.h"

#include <QString>

#include <optional>

namespace sorvane {

// Reads "H:M:S[.f]" or "M:S[.f]" (the whole text, white space around it
// aside) into milliseconds. The fraction is a decimal fraction of a second
// after a point or a comma (".5" is 500 ms), rounded to the millisecond.
// Nothing when the text has neither form, has anything after the time, or
// when its value does not fit a signed 64-bit count of milliseconds
// ("Invalid time format").
std::optional<qint64> time_to_ms(QStringView time_str);

// The canonical chapter time "HH:MM:SS.mmm" (hours at least two characters,
// a sign included; divisions round toward minus infinity).
QString ms_to_time(qint64 milliseconds_total);

// Sorts the entries by time, entries of equal time in the order they had; a
// time that does not read counts as zero.
void sort_by_time(ChapterList &chapters);

} // namespace sorvane
