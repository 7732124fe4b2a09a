#pragma once

// The program's temporary files have fixed names in the system's temporary
// folder ("{prefix}{pid}.txt"). Another user may have put a file or a link at
// such a name beforehand, so they are never written through: whatever stands
// there is removed and the file is created anew, exclusively.

#include "common/failure.h"

#include <QByteArray>
#include <QString>

namespace sorvane {

// The system's temporary folder joined with "{prefix}{pid}.txt".
QString temp_file_path(const QString &prefix);

// Removes what stands at path (a link itself, never its target) and creates a
// new file there, readable by the owner only, holding content. On a failure
// nothing is left at path that this call created.
MaybeFailure write_new_file_exclusively(const QString &path, const QByteArray &content);

// Deletes the file at path if there is one; failures are ignored.
void remove_file_if_exists(const QString &path);

// Deletes what stands at path (a file, or a link itself), if anything does.
// A folder is not deleted: that is a failure, as is any other refusal.
MaybeFailure delete_file(const QString &path);

} // namespace sorvane
