#pragma once

// Audacity's label files, as "Export Labels" writes them and "Import Labels"
// reads them (the Audacity manual, "Importing and Exporting Labels"): one
// label a line,
//
//   2.150000<TAB>2.150000<TAB>point label at 2.15 seconds
//   3.400000<TAB>6.100000<TAB>region label from 3.4 to 6.1 seconds
//
// times in seconds with a decimal point. A point label has its end equal to
// its start; a region label gives the chapter an end. In the extended style
// a label line is followed by its spectral selection, "\<TAB>low<TAB>high"
// in hertz.

#include "core/formats/chapter_format.h"

#include <QByteArray>
#include <QStringView>

#include <optional>

namespace sorvane {

// Reads the labels in file order: a label's text is everything after its
// second tab (empty without one), a region's end its chapter's end. Spectral
// selection lines and blank lines are the file's own. Refused: a line with
// no tab, a time that is no count of seconds, an end before its start, a
// spectral selection line before any label.
ChapterReading read_audacity_labels(QStringView text);

// One label a chapter in time order: "start<TAB>end<TAB>name", seconds with
// six decimals; a chapter without an end after its start is a point label.
// Names on one line.
QByteArray write_audacity_labels(const ChapterList &chapters, const ChapterWriteOptions &options);

// Whether the first line that is not blank is "seconds<TAB>seconds", with or
// without a text after another tab.
bool looks_like_audacity_labels(QStringView text);

namespace audacity_labels {
// "3.400000": milliseconds as seconds with six decimals.
QString seconds_text(qint64 ms);
// "3.400000\t6.100000\tName", without a line end.
QString label_line(qint64 start_ms, qint64 end_ms, const QString &name);
// Whether the line is a spectral selection line ("\<TAB>…").
bool is_spectral_line(QStringView line);
} // namespace audacity_labels

} // namespace sorvane
