#pragma once

// What the user is told when an action fails: one table from the action and
// the kind of failure to the message.

#include "core/files/failure.h"

#include <QString>

namespace sorvane {

enum class FailedAction {
    AddChapters,          // "Add to MP4"
    RemoveChapters,       // the Remover
    ExtractChapters,      // the Extractor reading the MP4 file
    SaveExtracted,        // the Extractor saving the chapters it read
    LoadChapterFile,      // "Load from TXT"
    SaveChapterFile,      // "Save to TXT"
    OverwriteChapterFile, // "Overwrite"
};

// The message for failure of action on the file at path: a first line that
// the kind of failure chooses, a line break, and the path or the system's
// text.
QString failure_message(FailedAction action, const Failure &failure, const QString &path = {});

} // namespace sorvane
