#pragma once

// Reading files, and the names of outputs, with failures told apart by kind
// from the system's own error number. The rest of files/ is one header per
// concern, all included here: atomic text saves (text_save.h), the program's
// temporary folders and their clean-up (temporary_folders.h), the placement
// of MP4 outputs (output_placement.h); the system calls under them are in
// platform.cpp.

#include "core/files/failure.h"
#include "core/files/output_placement.h"
#include "core/files/temporary_folders.h"
#include "core/files/text_save.h"

#include <QByteArray>
#include <QString>

namespace sorvane {

// --- Whole files ---

// Reads the whole file at path into content. Not found (the file or a folder
// on its way is missing), permission denied, or another system error, with
// the system's text. Anything but a regular file (a folder, a FIFO, a
// device) is refused before a byte is read, so that reading never waits for
// a writer.
MaybeFailure read_file_bytes(const QString &path, QByteArray &content);

// The same for a file that may be no larger than max_bytes: a larger one is
// not read (its size is asked before anything is read) and too_large is
// set, content left empty.
MaybeFailure read_file_bytes_up_to(const QString &path, long long max_bytes, QByteArray &content,
                                   bool &too_large);

// The failure for a path that is not a regular file ("Not a regular file").
Failure not_a_regular_file(const QString &path);

// --- Output names ---

// The extension of a path: from the last dot of its last component to its
// end, dot included; empty when that component has no dot, or only dots at
// its start (".profile", "..x").
QString path_extension(const QString &path);

// The path without its extension.
QString path_stem(const QString &path);

// "{stem}{suffix}{ext}": an output name in the input's folder.
QString output_path_for(const QString &input_path, const QString &suffix);

// The last component of a path.
QString path_file_name(const QString &path);

} // namespace sorvane
