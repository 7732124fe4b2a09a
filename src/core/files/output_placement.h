#pragma once

// The output file of an MP4 command: written first into a hidden folder of
// its own next to the output, then put in the output's place without ever
// replacing a file the user did not agree to replace.
//
// Links at the output: the entry at the output path is what is replaced,
// a symbolic link itself, never the file it points to (the same rule as the
// text saves: text_save.h).

#include "core/files/failure.h"
#include "core/files/temporary_folders.h"

#include <QString>

#include <optional>
#include <utility>

namespace sorvane {

// What tells one file from another, and a file from itself changed: its
// device and inode (volume and file index on Windows), size and time of
// last change. Of what stands at a path: a link itself, never its target.
struct FileIdentity {
    bool exists = false;
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = -1;
    long long modified_ns = 0;

    friend bool operator==(const FileIdentity &, const FileIdentity &) = default;
};
FileIdentity file_identity(const QString &path);

// Where MP4Box writes an output first, so that what stands at the output
// path stays as it is until the new file has been checked: a file of the
// output's name in a hidden folder made exclusively next to the output
// (".{name}.XXXXXX/{name}", the part of the folder's name taken from the
// output's name shortened so that it fits wherever the output's name fits).
// The folder is held (temporary_folders.h) while the object lives, and goes
// with it. The file itself is not made: MP4Box makes it.
class TemporaryOutput {
public:
    TemporaryOutput() = default;
    const QString &path() const { return path_; }
    bool empty() const { return path_.isEmpty(); }
    // The folder, with nothing but its lock once the file took the output's
    // place: it goes with the object, or with the object it is handed to.
    HeldFolder take_folder() { path_.clear(); return std::move(folder_); }

private:
    friend Result<TemporaryOutput> create_temporary_output(const QString &);
    HeldFolder folder_;
    QString path_;
};

// The temporary output for output_path, or why its folder could not be made
// (the system's error number kept; the failure's path is the output's folder).
Result<TemporaryOutput> create_temporary_output(const QString &output_path);

// How putting a file in place went.
enum class Placement {
    Placed,        // the new file stands at the target
    SomethingElse, // another file stands at the target: nothing was done
};

// Puts the file at temporary in the place of target, in one step, and syncs
// the folder. What stands at target is replaced only when it is the very
// file the user agreed to replace (agreed: its identity when asked, the
// same device and inode, size and time); otherwise the file is put there
// only if nothing stands there, and SomethingElse says that another file
// appeared (nothing is replaced: ask again). The new file gets the access
// rules of a file it replaces, set on the file itself (fchmod); a file that
// replaces none keeps those it was made with.
Result<Placement> put_in_place(const QString &temporary, const QString &target,
                               const std::optional<FileIdentity> &agreed);

} // namespace sorvane
