#pragma once

#include "core/chapters/chapter.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

class QLockFile;

namespace sorvane {

// A chapter list kept by an earlier run that never saved nor discarded it.
struct RecoveredList {
    ChapterList chapters;
    std::optional<QString> file; // the chapter text file it belonged to
    QDateTime kept_at;
};

// Keeps an unsaved chapter list in a file of its own, so that a crash or a
// kill does not lose it: "list-{id}.json" in a folder (the program's data
// folder), written atomically, next to a lock file that this object holds
// while it lives. A list whose lock nobody holds any more (its program ended
// without discarding it) is offered to the next run.
class ChapterRecovery {
public:
    // The folder the lists go into: "recovery" in the program's data folder.
    static QString default_folder();

    explicit ChapterRecovery(const QString &folder = default_folder());
    ~ChapterRecovery();
    ChapterRecovery(const ChapterRecovery &) = delete;
    ChapterRecovery &operator=(const ChapterRecovery &) = delete;

    // Writes the list in place of the one kept before. False when it could
    // not be written (the folder cannot be made, the disk is full).
    bool keep(const ChapterList &chapters, const std::optional<QString> &file);
    // Removes the kept list (it was saved or given up on purpose).
    void discard();
    // The file the list is kept in (it may not exist).
    QString path() const { return path_; }

    // The newest list that an earlier run left; it is claimed: no other run
    // offers it. Lists that do not read are removed.
    std::optional<RecoveredList> claim_left_list();
    // Removes the list claimed last (restored or refused by the user).
    void remove_claimed();

private:
    QString folder_;
    QString path_;
    std::unique_ptr<QLockFile> lock_;
    QString claimed_path_;
    std::unique_ptr<QLockFile> claimed_lock_;
};

} // namespace sorvane
