#pragma once

// The program's temporary folders and their clean-up. Each folder is made
// exclusively, readable by its owner only, and carries a lock file that its
// run holds while it lives (the system lets the lock go when the process
// ends, however it ends). A folder whose lock no living run holds is a
// leftover of a run that was killed: remove_leftovers() removes those, and
// only those, at start-up (the system's temporary folder) and before a run
// writes into a folder (hidden output folders).

#include "core/files/failure.h"

#include <QString>

namespace sorvane {

// The system's temporary folder (TMPDIR's folder even when it does not exist).
QString system_temporary_folder();

// name itself when its encoding takes at most max_bytes bytes, else its
// longest start that does (cut between characters, never inside one).
QString name_within(const QString &name, int max_bytes);

// A folder of the program's own, held by its lock while the object lives.
class HeldFolder {
public:
    HeldFolder() = default;
    HeldFolder(HeldFolder &&other) noexcept;
    HeldFolder &operator=(HeldFolder &&other) noexcept;
    HeldFolder(const HeldFolder &) = delete;
    HeldFolder &operator=(const HeldFolder &) = delete;
    // Removes the folder with all it holds.
    ~HeldFolder();

    bool held() const { return lock_ >= 0; }
    const QString &path() const { return path_; }
    // Removes the folder with all it holds (links themselves, never what they
    // point to), then lets its lock go. Nothing when it is gone already.
    void remove();

    // Leaves a pointer to this folder in the system's temporary folder
    // ("sorvane-XXXXXX.where", held as the folder is), so that the clean-up
    // at start-up finds the folder should this run be killed: for folders
    // made elsewhere (next to an output). Goes with the folder.
    void leave_pointer();

private:
    friend Result<HeldFolder> make_held_folder(const QString &, const QString &);
    QString path_;
    int lock_ = -1;
    QString pointer_;
    int pointer_lock_ = -1;
};

// Makes the folder "{prefix}XXXXXX" (six random letters and digits) in parent,
// with its lock held. The prefix is shortened so that the name fits where
// the name prefix fits (a name near the file system's limit still gets its
// folder). A failure keeps the system's error number and names parent.
Result<HeldFolder> make_held_folder(const QString &parent, const QString &prefix);

// The program's private folder in the system's temporary folder: "sorvane-XXXXXX".
Result<HeldFolder> make_private_temporary_folder();

// Removes from folder the program's folders ("sorvane-XXXXXX", and hidden
// ".{name}.XXXXXX" output folders) whose lock no living run holds, and the
// folders that such a run's pointers ("sorvane-XXXXXX.where") name: the
// number of folders removed. A folder without the program's lock file is
// not the program's and stays, as does one just being made.
int remove_leftovers(const QString &folder);

// What the status line says of removed leftovers ("Removed 2 temporary
// folders left by an earlier run"); empty for none.
QString leftovers_removed_status(int count);

} // namespace sorvane
