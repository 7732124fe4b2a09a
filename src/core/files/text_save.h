#pragma once

// Saving text files so that a save that fails loses nothing: the content
// goes to a new file next to the old one, which takes its place only once
// it is complete and on the disk.
//
// Links at the path: the entry at the path is what is replaced, a symbolic
// link itself, never the file it points to (the same rule as the MP4
// outputs: output_placement.h).

#include "core/files/failure.h"

#include <QByteArray>
#include <QString>

namespace sorvane {

// Replaces the file at path by content, or creates it. The content goes to a
// new hidden file in the same folder (".{name}.XXXXXX", the part from the
// name shortened so that it fits wherever the name fits) that takes the
// place of the old one only once it is complete, and the folder is synced;
// a write that fails leaves the old file as it was. A link at path is
// replaced, not followed. Where the folder takes no new files but the file
// itself is writable, the file is written in place instead. A file that
// exists and is read-only is not replaced (permission denied). A missing
// folder is "not found". The new file keeps the access rules of the one it
// replaces, set on the file itself.
MaybeFailure write_text_file_atomically(const QString &path, const QByteArray &content);

// Removes what stands at path (a link itself, never its target) and creates a
// new file there exclusively, readable by the owner only, holding content. On
// a failure nothing is left at path that this call created.
MaybeFailure write_new_file_exclusively(const QString &path, const QByteArray &content);

// Deletes what stands at path (a file, or a link itself), if anything does.
// A folder is not deleted: that is a failure, as is any other refusal.
MaybeFailure delete_file(const QString &path);

} // namespace sorvane
