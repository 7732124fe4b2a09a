#pragma once

// Writing a chapter list in any of the formats Sorvane writes.

#include "core/formats/chapter_format.h"

#include <QByteArray>

namespace sorvane {

// The file content, UTF-8 without byte-order mark. Sorvane's own text keeps
// the list's order; every other format writes the chapters in time order (a
// time that does not read counts as zero). A format that cannot mark a
// chapter hidden leaves hidden chapters out. format must be writable.
QByteArray write_chapters_as(ChapterFormat format, const ChapterList &chapters,
                             const ChapterWriteOptions &options = {});

// Writes the list back into the file it was read from, in the source's
// format: what the list did not change is kept as the file had it (the text
// outside the chapters, the chapters not edited, what each chapter's origin
// holds); a chapter edited is rewritten in place, a chapter added written
// where its time puts it, a chapter deleted removed. Without a source format
// this is write_chapters_as(SorvaneText).
QByteArray write_chapters_back(const ChapterSource &source, const ChapterList &chapters,
                               const ChapterWriteOptions &options = {});

// The question to ask before write_chapters_back when an edit has no place in
// the file and it would be written afresh, losing what it holds beyond the
// list: "Matroska XML cannot keep this file as it is: chapter “Talk” was
// deleted while the chapters nested in it stay. …"; empty when the list goes
// back in place.
QString write_back_question(const ChapterSource &source, const ChapterList &chapters,
                            const ChapterWriteOptions &options = {});

// What writing chapters in format drops, each kind once with the number of
// chapters concerned; empty when the format holds everything the list has.
QList<ChapterLoss> writing_losses(ChapterFormat format, const ChapterList &chapters);

// The one question naming the losses: "Podlove cannot hold 3 chapter images;
// save without them?". losses must not be empty.
QString losses_question(ChapterFormat format, const QList<ChapterLoss> &losses);

// Why the list cannot be written in format as it stands without the media's
// length (WebVTT needs an end for its last cue), for the GUI to ask for the
// media; empty when nothing is missing.
QString missing_media_length(ChapterFormat format, const ChapterList &chapters,
                             const ChapterWriteOptions &options);

// Whether the format holds the fields beyond time and name of that kind.
bool format_holds(ChapterFormat format, ChapterLoss::Kind kind);

} // namespace sorvane
