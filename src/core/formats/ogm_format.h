#pragma once

// OGM simple chapters, as mkvmerge and many rippers read and write them:
//
//   CHAPTER01=00:00:00.000
//   CHAPTER01NAME=Intro
//
// https://mkvtoolnix.download/doc/mkvmerge.html#mkvmerge.chapters

#include "core/formats/chapter_format.h"

#include <QByteArray>

namespace sorvane {

// Every line that is not blank is a "CHAPTERnn=H:MM:SS[.fraction]" or a
// "CHAPTERnnNAME=name" line (CHAPTER and NAME in any case); a name belongs to
// the time of the same number, in whichever order they come, and the
// chapters are in the order of their time lines. A name is kept as written
// after "=" (less the white space that ends its line); a chapter without a
// name line has an empty name.
ChapterReading read_ogm_chapters(QStringView text);

// CHAPTERnn=HH:MM:SS.mmm and CHAPTERnnNAME= lines in time order, numbered from
// 01, names on one line.
QByteArray write_ogm_chapters(const ChapterList &chapters, const ChapterWriteOptions &options);

// Whether the first line that is not blank is a CHAPTERnn= or CHAPTERnnNAME= line.
bool looks_like_ogm_chapters(QStringView text);

} // namespace sorvane
