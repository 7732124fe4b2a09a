#pragma once

// Reading and writing files, with failures told apart by kind from the
// system's own error number: whole-file reads, atomic saves, the program's
// exclusive temporary files and the output files of the MP4 commands.

#include "core/files/failure.h"

#include <QByteArray>
#include <QString>

namespace sorvane {

// --- Whole files ---

// Reads the whole file at path into content. Not found (the file or a folder
// on its way is missing), permission denied, or another system error (a
// folder at path included), with the system's text.
MaybeFailure read_file_bytes(const QString &path, QByteArray &content);

// The same for a file that may be no larger than max_bytes: a larger one is
// not read (a regular file's size is asked before anything is read) and
// too_large is set, content left empty.
MaybeFailure read_file_bytes_up_to(const QString &path, long long max_bytes, QByteArray &content,
                                   bool &too_large);

// Replaces the file at path by content, or creates it. The content goes to a
// new file in the same folder that takes the place of the old one only once it
// is complete, so a write that fails leaves the old file as it was; a link at
// path is followed and its target replaced. Where the folder takes no new
// files but the file itself is writable, the file is written in place
// instead. A file that exists and is read-only is not replaced (permission
// denied). A missing folder is "not found".
MaybeFailure write_text_file_atomically(const QString &path, const QByteArray &content);

// --- Temporary files ---
//
// The program's temporary files live in private folders of their own
// (QTemporaryDir in the system's temporary folder) and next to an MP4
// output (create_temporary_output); none has a name another user could
// guess beforehand.

// The system's temporary folder (TMPDIR's folder even when it does not exist).
QString system_temporary_folder();

// Removes what stands at path (a link itself, never its target) and creates a
// new file there exclusively, readable by the owner only, holding content. On
// a failure nothing is left at path that this call created.
MaybeFailure write_new_file_exclusively(const QString &path, const QByteArray &content);

// Deletes what stands at path (a file, or a link itself), if anything does.
// A folder is not deleted: that is a failure, as is any other refusal.
MaybeFailure delete_file(const QString &path);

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

// --- The output file of an MP4 command, which MP4Box writes next to the input ---

// Where MP4Box writes an output first, so that what stands at the output path
// stays as it is until the new file has been checked: a file of the output's
// name in a hidden folder of its own, made exclusively next to the output
// (".{name}.XXXXXX/{name}"). The file itself is not made: MP4Box makes it
// (writing into an existing empty file is slower on some file systems). Its
// path, or why the folder could not be made.
Result<QString> create_temporary_output(const QString &output_path);

// Deletes a temporary output, if it is still there, and its folder, by name
// (the folder holds nothing else); failures are ignored.
void discard_temporary_output(const QString &temporary);

// Puts the temporary output in the place of what stands at target, in one
// step: the entry at target is replaced (a link itself, never its target).
// The file gets the access rules of a file it replaces, or those of a new
// file. Its folder stays, empty, for discard_temporary_output: removing a
// folder can take milliseconds (a disk that discards freed blocks at once),
// which a caller may rather spend while the next MP4Box run works.
MaybeFailure put_in_place(const QString &temporary, const QString &target);

} // namespace sorvane
