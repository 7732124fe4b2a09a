#include <QtGlobal>
#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "core/files/files.h"


#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace sorvane {

namespace {

// --- The system's own file calls: every failure comes with errno ---

enum class Open {
    Read,          // an existing file, for reading
    Write,         // an existing file, for writing, not truncated
    Truncate,      // an existing file, for writing, emptied
    CreateNew,     // a new file; fails if anything stands there, a link never followed
};

#ifdef Q_OS_WIN

const wchar_t *wide(const QString &native_path)
{
    return reinterpret_cast<const wchar_t *>(native_path.utf16());
}

int open_native(const QString &path, Open mode, bool private_file = false)
{
    const QString native_path = QDir::toNativeSeparators(path);
    int flags = _O_BINARY | _O_NOINHERIT;
    switch (mode) {
    case Open::Read:
        flags |= _O_RDONLY;
        break;
    case Open::Write:
        flags |= _O_WRONLY;
        break;
    case Open::Truncate:
        flags |= _O_WRONLY | _O_TRUNC;
        break;
    case Open::CreateNew:
        flags |= _O_WRONLY | _O_CREAT | _O_EXCL;
        break;
    }
    Q_UNUSED(private_file); // the folder's access rules apply
    return ::_wopen(wide(native_path), flags, _S_IREAD | _S_IWRITE);
}

long long read_some(int fd, char *data, long long size)
{
    return ::_read(fd, data, unsigned(std::min<long long>(size, 1 << 30)));
}

long long write_some(int fd, const char *data, long long size)
{
    return ::_write(fd, data, unsigned(std::min<long long>(size, 1 << 30)));
}

int sync_file(int fd)
{
    return ::_commit(fd);
}

// The size of an open regular file; -1 for anything else (a pipe, a device).
long long regular_file_size(int fd)
{
    struct _stat64 state {};
    if (::_fstat64(fd, &state) != 0 || (state.st_mode & _S_IFMT) != _S_IFREG)
        return -1;
    return state.st_size;
}

int close_file(int fd)
{
    return ::_close(fd);
}

int remove_entry(const QString &path)
{
    return ::_wunlink(wide(QDir::toNativeSeparators(path)));
}

// errno for the few Windows error codes that a replacement meets.
int errno_from_windows_error(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    default:
        return EIO;
    }
}

// Puts the file at from in the place of the file at to.
int replace_entry(const QString &from, const QString &to)
{
    if (::MoveFileExW(wide(QDir::toNativeSeparators(from)), wide(QDir::toNativeSeparators(to)),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return 0;
    errno = errno_from_windows_error(::GetLastError());
    return -1;
}

// Gives the new file the access rules of the file it replaces.
void copy_mode(int, int) {}

#else

int open_native(const QString &path, Open mode, bool private_file = false)
{
    const QByteArray native_path = QFile::encodeName(path);
    int flags = O_CLOEXEC;
    switch (mode) {
    case Open::Read:
        flags |= O_RDONLY;
        break;
    case Open::Write:
        flags |= O_WRONLY | O_NONBLOCK; // a FIFO at the path must not stall the open
        break;
    case Open::Truncate:
        flags |= O_WRONLY | O_TRUNC;
        break;
    case Open::CreateNew:
        flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
    }
    int fd;
    do {
        fd = ::open(native_path.constData(), flags, private_file ? 0600 : 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

long long read_some(int fd, char *data, long long size)
{
    ssize_t count;
    do {
        count = ::read(fd, data, size_t(size));
    } while (count < 0 && errno == EINTR);
    return count;
}

long long write_some(int fd, const char *data, long long size)
{
    ssize_t written;
    do {
        written = ::write(fd, data, size_t(size));
    } while (written < 0 && errno == EINTR);
    return written;
}

int sync_file(int fd)
{
    return ::fsync(fd);
}

// The size of an open regular file; -1 for anything else (a pipe, a device).
long long regular_file_size(int fd)
{
    struct stat state {};
    if (::fstat(fd, &state) != 0 || !S_ISREG(state.st_mode))
        return -1;
    return state.st_size;
}

int close_file(int fd)
{
    return ::close(fd);
}

int remove_entry(const QString &path)
{
    return ::unlink(QFile::encodeName(path).constData());
}

int replace_entry(const QString &from, const QString &to)
{
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData());
}

// Gives the new file (new_fd) the access rules of the file it replaces (old_fd).
void copy_mode(int old_fd, int new_fd)
{
    struct stat old_state {};
    if (::fstat(old_fd, &old_state) == 0)
        ::fchmod(new_fd, old_state.st_mode & 07777);
}

#endif

// Writes all of content to fd, then flushes it to the disk; errno on a failure.
bool write_all(int fd, const QByteArray &content)
{
    qsizetype written = 0;
    while (written < content.size()) {
        const long long count = write_some(fd, content.constData() + written,
                                           content.size() - written);
        if (count < 0)
            return false;
        written += count;
    }
    return sync_file(fd) == 0;
}

// A file that has been created or opened for writing and must be closed on
// every way out: the failure from errno, after the file is closed (and,
// when remove is set, removed again).
Failure abandon(int fd, const QString &remove)
{
    const Failure failure = failure_from_errno(errno);
    close_file(fd);
    if (!remove.isEmpty())
        remove_entry(remove);
    return failure;
}

// The system's text for error_number, naming the path.
Failure path_failure(int error_number, const QString &path)
{
    Failure failure = failure_from_errno(error_number);
    failure.message = QStringLiteral("%1: '%2'").arg(failure.message, QDir::toNativeSeparators(path));
    return failure;
}

// The file that a chain of links at path ends in (path itself when it is none).
QString follow_links(QString path)
{
    for (int i = 0; i < 40; ++i) {
        const QFileInfo info(path);
        if (!info.isSymLink())
            break;
        path = info.symLinkTarget();
    }
    return path;
}

// Writes content into the existing file at path, which is emptied first.
MaybeFailure write_in_place(const QString &path, const QByteArray &content)
{
    const int fd = open_native(path, Open::Truncate);
    if (fd < 0)
        return failure_from_errno(errno);
    if (!write_all(fd, content))
        return abandon(fd, QString());
    if (close_file(fd) != 0)
        return failure_from_errno(errno);
    return std::nullopt;
}

qsizetype last_component_start(const QString &path)
{
    qsizetype start = path.lastIndexOf(QLatin1Char('/')) + 1;
#ifdef Q_OS_WIN
    start = std::max(start, path.lastIndexOf(QLatin1Char('\\')) + 1);
#endif
    return start;
}

qsizetype extension_start(const QString &path)
{
    const qsizetype start = last_component_start(path);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < start)
        return path.size();
    // Dots only at the start of the component do not make an extension.
    for (qsizetype i = start; i < dot; ++i)
        if (path[i] != QLatin1Char('.'))
            return dot;
    return path.size();
}

} // namespace

MaybeFailure read_file_bytes(const QString &path, QByteArray &content)
{
    bool too_large = false;
    return read_file_bytes_up_to(path, -1, content, too_large);
}

MaybeFailure read_file_bytes_up_to(const QString &path, long long max_bytes, QByteArray &content,
                                   bool &too_large)
{
    too_large = false;
    const int fd = open_native(path, Open::Read);
    if (fd < 0)
        return failure_from_errno(errno);
    const long long size = regular_file_size(fd);
    if (max_bytes >= 0 && size > max_bytes) {
        close_file(fd);
        too_large = true;
        content.clear();
        return std::nullopt;
    }
    QByteArray bytes;
    if (size > 0)
        bytes.reserve(qsizetype(size));
    char buffer[65536];
    for (;;) {
        const long long count = read_some(fd, buffer, sizeof buffer);
        if (count < 0)
            return abandon(fd, QString());
        if (count == 0)
            break;
        bytes.append(buffer, qsizetype(count));
        // A file that grows while it is read, or one of no known size.
        if (max_bytes >= 0 && bytes.size() > max_bytes) {
            close_file(fd);
            too_large = true;
            content.clear();
            return std::nullopt;
        }
    }
    close_file(fd);
    content = std::move(bytes);
    return std::nullopt;
}

MaybeFailure write_text_file_atomically(const QString &path, const QByteArray &content)
{
    const QString target = follow_links(path);

    // A file that stands there must be writable; a folder fails here too.
    const int old_fd = open_native(target, Open::Write);
    if (old_fd < 0 && errno != ENOENT)
        return failure_from_errno(errno);
    const bool exists = old_fd >= 0;

    QString temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = QStringLiteral("%1.%2").arg(
            target, QString::number(QRandomGenerator::global()->generate(), 36));
        fd = open_native(temporary, Open::CreateNew);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const int error_number = errno;
        if (exists) {
            close_file(old_fd);
            // A folder that takes no new files, but the file itself is writable.
            if (error_number == EACCES)
                return write_in_place(target, content);
        }
        return failure_from_errno(error_number);
    }
    if (exists) {
        copy_mode(old_fd, fd);
        close_file(old_fd);
    }

    if (!write_all(fd, content))
        return abandon(fd, temporary);
    if (close_file(fd) != 0) {
        const Failure failure = failure_from_errno(errno);
        remove_entry(temporary);
        return failure;
    }
    if (replace_entry(temporary, target) != 0) {
        const Failure failure = failure_from_errno(errno);
        remove_entry(temporary);
        return failure;
    }
    return std::nullopt;
}

QString system_temporary_folder()
{
    QString folder = QDir::tempPath();
    if (folder.isEmpty()) {
        // Qt gives an empty path when the folder named by TMPDIR does not
        // exist; keep that folder, so that writing there fails, rather than
        // writing into the working folder.
        folder = qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp"));
    }
    return folder;
}

MaybeFailure write_new_file_exclusively(const QString &path, const QByteArray &content)
{
    // QFile::remove unlinks a link itself; a folder is not removed and then
    // makes the exclusive creation fail.
    if (QFileInfo(path).isSymLink() || QFileInfo::exists(path))
        QFile::remove(path);

    const int fd = open_native(path, Open::CreateNew, true);
    if (fd < 0)
        return path_failure(errno, path);
    qsizetype written = 0;
    while (written < content.size()) {
        const long long n = write_some(fd, content.constData() + written, content.size() - written);
        if (n < 0) {
            const Failure failure = path_failure(errno, path);
            close_file(fd);
            remove_entry(path);
            return failure;
        }
        written += n;
    }
    if (close_file(fd) != 0) {
        const Failure failure = path_failure(errno, path);
        remove_entry(path);
        return failure;
    }
    return std::nullopt;
}

MaybeFailure delete_file(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    if (remove_entry(path) != 0)
        return path_failure(errno, path);
    return std::nullopt;
}

QString path_extension(const QString &path)
{
    return path.mid(extension_start(path));
}

QString path_stem(const QString &path)
{
    return path.left(extension_start(path));
}

QString output_path_for(const QString &input_path, const QString &suffix)
{
    return path_stem(input_path) + suffix + path_extension(input_path);
}

QString path_file_name(const QString &path)
{
    return path.mid(last_component_start(path));
}

Result<QString> create_temporary_output(const QString &output_path)
{
    const QFileInfo output(output_path);
    QTemporaryDir folder(output.dir().filePath(QStringLiteral(".%1.XXXXXX").arg(output.fileName())));
    folder.setAutoRemove(false);
    if (!folder.isValid()) {
        // QTemporaryDir keeps no error number: ask the output's folder itself.
        const QFileInfo parent(output.absolutePath());
        const int error_number = !parent.exists() ? ENOENT
                                 : !parent.isWritable() ? EACCES
                                                        : EIO;
        return path_failure(error_number, output.absolutePath());
    }
    return QDir(folder.path()).filePath(output.fileName());
}

void discard_temporary_output(const QString &temporary)
{
    if (temporary.isEmpty())
        return;
    remove_entry(temporary); // nothing there once it took the output's place
    QDir().rmdir(QFileInfo(temporary).absolutePath());
}

MaybeFailure put_in_place(const QString &temporary, const QString &target)
{
#ifndef Q_OS_WIN
    // The new file gets the access rules of the file it replaces, or those
    // of a file made anew.
    struct stat target_state {};
    mode_t mode = 0;
    if (::stat(QFile::encodeName(target).constData(), &target_state) == 0
        && S_ISREG(target_state.st_mode)) {
        mode = target_state.st_mode & 07777;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    ::chmod(QFile::encodeName(temporary).constData(), mode);
#endif
    if (replace_entry(temporary, target) != 0)
        return path_failure(errno, target);
    return std::nullopt;
}

} // namespace sorvane
