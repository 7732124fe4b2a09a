#include "common/file_io.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifndef Q_OS_WIN
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace sorvane {

namespace {

enum class Access { Read, Write };

#ifndef Q_OS_WIN
// Asks the system once more about path and its folder, to learn why opening,
// writing or replacing the file failed. Nothing when no reason shows.
MaybeFailure probe_failure(const QString &path, Access access)
{
    const QByteArray file = QFile::encodeName(path);
    struct stat info {};
    if (::stat(file.constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode))
            return failure_from_errno(EISDIR);
        const int mode = access == Access::Read ? R_OK : W_OK;
        if (::faccessat(AT_FDCWD, file.constData(), mode, AT_EACCESS) != 0)
            return failure_from_errno(errno);
        if (access == Access::Read)
            return std::nullopt;
    } else if (access == Access::Read || errno != ENOENT) {
        return failure_from_errno(errno);
    }
    // Writing: the folder must exist and take new entries (unless the file is
    // already there and writable, which the direct write covers).
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::stat(folder.constData(), &info) != 0)
        return failure_from_errno(errno);
    if (!S_ISDIR(info.st_mode))
        return failure_from_errno(ENOTDIR);
    if (::stat(file.constData(), &info) != 0
        && ::faccessat(AT_FDCWD, folder.constData(), W_OK | X_OK, AT_EACCESS) != 0)
        return failure_from_errno(errno);
    return std::nullopt;
}
#endif

// The failure of an operation on device, which works on path.
Failure explain_failure(const QString &path, Access access, const QFileDevice &device)
{
#ifdef Q_OS_WIN
    const QFileInfo info(path);
    if (!info.absoluteDir().exists() || (access == Access::Read && !info.exists()))
        return Failure{FailureKind::NotFound, device.errorString()};
    const bool refused = info.exists() && !info.isDir()
                         && (access == Access::Read ? !info.isReadable() : !info.isWritable());
    if (device.error() == QFileDevice::PermissionsError || refused)
        return Failure{FailureKind::PermissionDenied, device.errorString()};
    return Failure{FailureKind::SystemError, device.errorString()};
#else
    if (auto reason = probe_failure(path, access))
        return *reason;
    return Failure{FailureKind::SystemError, device.errorString()};
#endif
}

} // namespace

MaybeFailure read_file_bytes(const QString &path, QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return explain_failure(path, Access::Read, file);
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return explain_failure(path, Access::Read, file);
    content = std::move(bytes);
    return std::nullopt;
}

MaybeFailure write_text_file_atomically(const QString &path, const QByteArray &content)
{
    QSaveFile file(path);
    // A folder that takes no new files but holds a writable file: write in place.
    file.setDirectWriteFallback(true);
    // Unbuffered, so that every write reaches the file here and a failure
    // shows: QSaveFile::commit() does not notice a failure of the last flush
    // of a buffered write (it would put a cut-off file in place).
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return explain_failure(path, Access::Write, file);
    // A short write (a full disk) is tried again, so that the system says why.
    qint64 written = 0;
    while (written < content.size()) {
        const qint64 count = file.write(content.constData() + written, content.size() - written);
        if (count <= 0) {
            const Failure failure = explain_failure(path, Access::Write, file);
            file.cancelWriting(); // the old file stays; the new one is dropped
            return failure;
        }
        written += count;
    }
    if (!file.commit())
        return explain_failure(path, Access::Write, file);
    return std::nullopt;
}

} // namespace sorvane
