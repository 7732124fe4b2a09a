/*
 * Wraps the system's file calls behind one set of functions, written once for Windows and once for
 * the other systems, of which one half is compiled. Failures come back as a negative result, with
 * errno telling why where a system call failed, so callers need no system-specific code. A
 * descriptor from open_file goes through the read, write, size and mode calls and must end in
 * close_file; one from take_lock stands for the lock and ends in release_lock. To put a file in
 * place, callers compare identity_of, then use replace_entry or place_entry, then sync_folder.
 */
#include <QtGlobal>
#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

#include "core/files/platform.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace sorvane::platform {

#ifdef Q_OS_WIN

namespace {

// The pointer is into the string's own buffer, so the string must outlive its use. A temporary
// passed within the system call's own expression lives long enough. The cast holds because wchar_t
// has 16 bits on Windows.
const wchar_t *wide(const QString &native_path)
{
    return reinterpret_cast<const wchar_t *>(native_path.utf16());
}

// errno for the few Windows error codes that placing a file meets.
int errno_from_windows_error(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS:
        return EEXIST;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
        return ENAMETOOLONG;
    default:
        // Every code without a case of its own becomes a plain input/output error, so errno is
        // never left at a stale value.
        return EIO;
    }
}

int move_file(const QString &from, const QString &to, DWORD flags)
{
    const QString native_from = QDir::toNativeSeparators(from);
    const QString native_to = QDir::toNativeSeparators(to);
    // Write-through makes the call wait until the move is on disk, which matters because
    // sync_folder does nothing in this half.
    if (::MoveFileExW(wide(native_from), wide(native_to), flags | MOVEFILE_WRITE_THROUGH))
        return 0;
    // MoveFileExW reports through GetLastError, while callers read errno: put_in_place relies on
    // EEXIST to learn that another file appeared.
    errno = errno_from_windows_error(::GetLastError());
    return -1;
}

} // namespace

int open_file(const QString &path, Open mode, bool)
{
    const QString native_path = QDir::toNativeSeparators(path);
    // Binary mode keeps line ends and byte counts as they are; no-inherit keeps programs started
    // meanwhile from holding the file open.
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
    // The folder's access rules apply to a private file.
    return ::_wopen(wide(native_path), flags, _S_IREAD | _S_IWRITE);
}

long long read_some(int fd, char *data, long long size)
{
    // _read takes an unsigned count and returns an int, so one call is capped at 1 GiB. A short
    // count is not the end of the file; only 0 is.
    return ::_read(fd, data, unsigned(std::min<long long>(size, 1 << 30)));
}

long long write_some(int fd, const char *data, long long size)
{
    // At most 1 GiB goes out in one call, so the caller must go on from the returned count until
    // all is written.
    return ::_write(fd, data, unsigned(std::min<long long>(size, 1 << 30)));
}

int sync_file(int fd) { return ::_commit(fd); }
int close_file(int fd) { return ::_close(fd); }

long long regular_file_size(int fd)
{
    struct _stat64 state {};
    if (::_fstat64(fd, &state) != 0 || (state.st_mode & _S_IFMT) != _S_IFREG)
        return -1;
    return state.st_size;
}

int set_mode(int, unsigned) { return 0; }
// The -1 makes put_in_place skip copying access rules to the new file.
int file_mode(int) { return -1; }

int remove_entry(const QString &path)
{
    return ::_wunlink(wide(QDir::toNativeSeparators(path)));
}

int make_private_folder(const QString &path)
{
    return ::_wmkdir(wide(QDir::toNativeSeparators(path)));
}

int replace_entry(const QString &from, const QString &to)
{
    return move_file(from, to, MOVEFILE_REPLACE_EXISTING);
}

int place_entry(const QString &from, const QString &to)
{
    // Without MOVEFILE_REPLACE_EXISTING the move fails when anything stands at to.
    return move_file(from, to, 0);
}

int sync_folder(const QString &) { return 0; }
int longest_name(const QString &) { return 255; }

Identity identity_of(const QString &path)
{
    Identity identity;
    // No access rights are asked for and all sharing is allowed, so a file in use elsewhere can
    // still be looked at. Backup semantics lets folders be opened too, and the reparse-point flag
    // opens a link itself.
    const HANDLE file = ::CreateFileW(wide(QDir::toNativeSeparators(path)), 0,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                                      nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return identity;
    BY_HANDLE_FILE_INFORMATION info {};
    if (::GetFileInformationByHandle(file, &info)) {
        identity.exists = true;
        identity.device = info.dwVolumeSerialNumber;
        identity.inode = (quint64(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
        identity.size = (qint64(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        identity.modified_ns = ((qint64(info.ftLastWriteTime.dwHighDateTime) << 32)
                                | info.ftLastWriteTime.dwLowDateTime) * 100;
    }
    ::CloseHandle(file);
    return identity;
}

int take_lock(const QString &path, bool create)
{
    // A file opened without sharing is held until its handle closes, which
    // the system does when the process ends.
    int fd = -1;
    // With create, an existing file makes the call fail; without it, a missing one does.
    const int flags = _O_RDWR | _O_BINARY | _O_NOINHERIT | (create ? _O_CREAT | _O_EXCL : 0);
    if (::_wsopen_s(&fd, wide(QDir::toNativeSeparators(path)), flags, _SH_DENYRW,
                    _S_IREAD | _S_IWRITE) != 0) {
        // A file held elsewhere gives EACCES here; it is turned into the number flock gives for a
        // lock already held.
        if (errno == EACCES)
            errno = EWOULDBLOCK;
        return -1;
    }
    return fd;
}

void release_lock(int fd)
{
    if (fd >= 0)
        ::_close(fd);
}

#else

int open_file(const QString &path, Open mode, bool private_file)
{
    const QByteArray native_path = QFile::encodeName(path);
    int flags = O_CLOEXEC;
    switch (mode) {
    case Open::Read:
        // A FIFO at the path must not stall the open; the caller refuses
        // anything but a regular file before it reads.
        flags |= O_RDONLY | O_NONBLOCK;
        break;
    case Open::Write:
        // A link as the last component makes the open fail instead of being written through, and a
        // FIFO without a reader fails at once instead of waiting.
        flags |= O_WRONLY | O_NONBLOCK | O_NOFOLLOW;
        break;
    case Open::Truncate:
        flags |= O_WRONLY | O_NONBLOCK | O_TRUNC | O_NOFOLLOW;
        break;
    case Open::CreateNew:
        flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
    }
    int fd;
    do {
        // The mode counts only when the file is created, and the umask still takes bits from it:
        // 0666 under umask 022 gives 0644.
        fd = ::open(native_path.constData(), flags, private_file ? 0600 : 0666);
    } while (fd < 0 && errno == EINTR);
    // CreateNew is left out because it never set O_NONBLOCK.
    if (fd >= 0 && mode != Open::CreateNew) {
        // Reads and writes of a regular file block as usual.
        const int status = ::fcntl(fd, F_GETFL);
        if (status >= 0)
            ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK);
    }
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

int sync_file(int fd) { return ::fsync(fd); }
int close_file(int fd) { return ::close(fd); }

long long regular_file_size(int fd)
{
    struct stat state {};
    if (::fstat(fd, &state) != 0 || !S_ISREG(state.st_mode))
        return -1;
    return state.st_size;
}

int set_mode(int fd, unsigned mode) { return ::fchmod(fd, mode_t(mode)); }

int file_mode(int fd)
{
    struct stat state {};
    if (::fstat(fd, &state) != 0)
        return -1;
    // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644
    // becomes 0644.
    return int(state.st_mode & 07777);
}

int remove_entry(const QString &path)
{
    return ::unlink(QFile::encodeName(path).constData());
}

int make_private_folder(const QString &path)
{
    return ::mkdir(QFile::encodeName(path).constData(), 0700);
}

int replace_entry(const QString &from, const QString &to)
{
    // rename swaps the entry in one step, but only within one file system; the temporary folder
    // next to the output meets that.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData());
}

int place_entry(const QString &from, const QString &to)
{
    const QByteArray native_from = QFile::encodeName(from);
    const QByteArray native_to = QFile::encodeName(to);
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, native_from.constData(), AT_FDCWD, native_to.constData(),
                    RENAME_NOREPLACE) == 0)
        return 0;
    // Only errors that can mean the call is unsupported go on to the link. Others, EEXIST among
    // them, are final and reach the caller in errno.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
        return -1;
#endif
    // A file system that refuses the one-step call: a new name for the file
    // (which fails when anything stands there), then the old name goes.
    if (::link(native_from.constData(), native_to.constData()) != 0)
        return -1;
    ::unlink(native_from.constData());
    // The file already stands at its new name, so an old name that could not be removed does not
    // count as a failure.
    return 0;
}

int sync_folder(const QString &folder)
{
    // A rename changes the folder, not the file, so the folder itself is synced for the new entry
    // to outlast a crash.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    const int result = ::fsync(fd);
    ::close(fd);
    return result;
}

int longest_name(const QString &folder)
{
    const long longest = ::pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
    // pathconf gives -1 on an error or when there is no limit; both fall back to 255. Larger
    // answers are capped at 4096, so the result is always from 1 to 4096.
    return longest > 0 ? int(std::min<long>(longest, 4096)) : 255;
}

Identity identity_of(const QString &path)
{
    Identity identity;
    struct stat state {};
    // lstat describes a link itself, so a link swapped in for a file shows as a different
    // identity.
    if (::lstat(QFile::encodeName(path).constData(), &state) != 0)
        return identity;
    identity.exists = true;
    identity.device = state.st_dev;
    identity.inode = state.st_ino;
    identity.size = state.st_size;
    // Seconds and nanoseconds become one number: 5 s and 20 ns give 5000000020.
    identity.modified_ns = (long long)state.st_mtim.tv_sec * 1000000000LL + state.st_mtim.tv_nsec;
    return identity;
}

int take_lock(const QString &path, bool create)
{
    // Close-on-exec matters for the lock: a started program that inherited the descriptor would
    // share it and keep it held after this process ends.
    const int flags = O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT | O_EXCL : 0);
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(), flags, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    // Held by the open file: the system lets it go when the process ends,
    // however it ends.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        // close may change errno, and the caller needs flock's reason, EWOULDBLOCK when another
        // holds the lock.
        const int error_number = errno;
        ::close(fd);
        errno = error_number;
        return -1;
    }
    return fd;
}

void release_lock(int fd)
{
    // A negative descriptor means no lock was taken and is ignored. Closing is what frees the
    // lock; the file itself stays.
    if (fd >= 0)
        ::close(fd);
}

#endif

} // namespace sorvane::platform
