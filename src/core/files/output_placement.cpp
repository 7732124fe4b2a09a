#include "core/files/output_placement.h"

#include "core/files/platform.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace sorvane {

namespace {

Failure path_failure(int error_number, const QString &path)
{
    Failure failure = failure_from_errno(error_number);
    failure.path = QDir::toNativeSeparators(path);
    return failure;
}

FileIdentity from_platform(const platform::Identity &identity)
{
    return {identity.exists, identity.device, identity.inode, identity.size, identity.modified_ns};
}

// Gives the file at path the access rules mode, through the file itself.
void set_mode_of(const QString &path, unsigned mode)
{
    const int fd = platform::open_file(path, platform::Open::Write);
    if (fd < 0)
        return;
    platform::set_mode(fd, mode);
    platform::close_file(fd);
}

// The access rules of the regular file at path (a link is not followed), or -1.
int mode_of_regular_file(const QString &path)
{
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile())
        return -1;
    const int fd = platform::open_file(path, platform::Open::Read);
    if (fd < 0)
        return -1;
    const int mode = platform::regular_file_size(fd) >= 0 ? platform::file_mode(fd) : -1;
    platform::close_file(fd);
    return mode;
}

} // namespace

FileIdentity file_identity(const QString &path)
{
    return from_platform(platform::identity_of(path));
}

Result<TemporaryOutput> create_temporary_output(const QString &output_path)
{
    const QFileInfo output(output_path);
    const QString folder_path = output.absolutePath();
    Result<HeldFolder> folder =
        make_held_folder(folder_path, QStringLiteral(".%1.").arg(output.fileName()));
    if (!folder)
        return folder.failure();
    // Should this run be killed, the clean-up at start-up finds the folder.
    folder.value().leave_pointer();
    TemporaryOutput temporary;
    temporary.path_ = QDir(folder->path()).filePath(output.fileName());
    temporary.folder_ = std::move(folder.value());
    return temporary;
}

Result<Placement> put_in_place(const QString &temporary, const QString &target,
                               const std::optional<FileIdentity> &agreed)
{
    const FileIdentity standing = file_identity(target);
    const bool replace = standing.exists && agreed && *agreed == standing;
    if (standing.exists && !replace)
        return Placement::SomethingElse;

    // A new file keeps the access rules it was made with (those of a new
    // file here: MP4Box made it under this process's umask); one that
    // replaces another takes the other's.
    const int replaced_mode = replace ? mode_of_regular_file(target) : -1;
    if (replaced_mode >= 0)
        set_mode_of(temporary, unsigned(replaced_mode));

    if (replace) {
        if (platform::replace_entry(temporary, target) != 0)
            return path_failure(errno, target);
    } else if (platform::place_entry(temporary, target) != 0) {
        if (errno == EEXIST)
            return Placement::SomethingElse; // it appeared just now
        return path_failure(errno, target);
    }
    platform::sync_folder(QFileInfo(target).absolutePath());
    return Placement::Placed;
}

} // namespace sorvane
