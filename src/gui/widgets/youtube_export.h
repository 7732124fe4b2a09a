#pragma once

// Before a list is written as a YouTube description (saved or copied): what
// the writing changes in it (a first chapter moved to 0:00, an "Intro"
// inserted) and why YouTube would still not show it as chapters, said in one
// question through the dialogs. A list YouTube takes as it is is written
// without one.

#include "core/chapters/chapter.h"

#include <QString>

class QWidget;

namespace sorvane {

// The changes and the problems, a paragraph each; empty when YouTube takes
// the list as it is. Hidden chapters are left out, as the writer does.
QString youtube_export_notes(const ChapterList &chapters);

// True when the list may be written: nothing to say, or the user said yes.
// verb ("Save", "Copy") ends the question; more (another question about the
// same write, such as what the format cannot hold) comes after the notes.
bool confirm_youtube_export(QWidget *parent, const QString &title, const ChapterList &chapters,
                            const QString &verb, const QString &more = QString());

} // namespace sorvane
