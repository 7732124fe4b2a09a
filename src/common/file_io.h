#pragma once

// Reading and writing whole files, with failures told apart by kind.

#include "common/failure.h"

#include <QByteArray>
#include <QString>

namespace sorvane {

// Reads the whole file at path into content. Not found (the file or a folder
// on its way is missing), permission denied, or another system error (a
// folder at path included), with the system's text.
MaybeFailure read_file_bytes(const QString &path, QByteArray &content);

// Replaces the file at path by content, or creates it. The content goes to a
// new file in the same folder that takes the place of the old one only once it
// is complete, so a write that fails leaves the old file as it was. Where the
// folder takes no new files but the file itself is writable, the file is
// written in place instead. A file that exists and is read-only is not
// replaced (permission denied). A missing folder is "not found".
MaybeFailure write_text_file_atomically(const QString &path, const QByteArray &content);

// Whether the two paths name the same file (the same entry, a link to it, or
// another hard link of it). False when either does not exist.
bool is_same_file(const QString &a, const QString &b);

} // namespace sorvane
