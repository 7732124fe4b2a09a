#pragma once

#include "core/chapters/chapter.h"

#include <QString>

#include <optional>

namespace sorvane {

// Reads "H:M:S[.f]" or "M:S[.f]" (matched at the start of the trimmed text,
// whatever follows is ignored; the fraction is a whole number of milliseconds)
// into milliseconds. Nothing when the text has neither form, or when its value
// does not fit a signed 64-bit count of milliseconds ("Invalid time format").
std::optional<qint64> time_to_ms(QStringView time_str);

// The canonical chapter time "HH:MM:SS.mmm" (hours at least two characters,
// a sign included; divisions round toward minus infinity).
QString ms_to_time(qint64 milliseconds_total);

// Sorts the entries by time, entries of equal time in the order they had; a
// time that does not read counts as zero.
void sort_by_time(ChapterList &chapters);

} // namespace sorvane
