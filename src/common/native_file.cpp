/*
 * Wraps the system's open, write, close and unlink calls behind four functions, once for Windows
 * and once for POSIX. A descriptor from open_file() goes to write_some(), repeatedly if need be
 * because one call may take only part of the data, and then to close_file(). Callers must read
 * errno straight after a failure, before another call changes it.
 */
#include "common/native_file.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#ifdef Q_OS_WIN
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace sorvane::native {

#ifdef Q_OS_WIN

namespace {

const wchar_t *wide(const QString &native_path)
{
    // The pointer is valid only while native_path lives, so callers hold the converted path in a
    // local variable.
    return reinterpret_cast<const wchar_t *>(native_path.utf16());
}

} // namespace

int open_file(const QString &path, Open mode)
{
    const QString native_path = QDir::toNativeSeparators(path);
    // Binary mode keeps line feeds from being written as CR LF; child processes do not inherit the
    // descriptor.
    int flags = _O_BINARY | _O_NOINHERIT;
    switch (mode) {
    case Open::Read:
        flags |= _O_RDONLY;
        break;
    case Open::Write:
        flags |= _O_WRONLY;
        break;
    case Open::CreateNew:
        flags |= _O_WRONLY | _O_CREAT | _O_EXCL;
        break;
    case Open::CreateProbe:
        flags |= _O_WRONLY | _O_CREAT | _O_EXCL | _O_TEMPORARY;
        break;
    }
    return ::_wopen(wide(native_path), flags, _S_IREAD | _S_IWRITE);
}

long long write_some(int fd, const char *data, long long size)
{
    // _write takes an unsigned count but returns an int, so a call is capped at 1 GiB; 3 GiB needs
    // at least three calls.
    const unsigned chunk = size > (1 << 30) ? (1u << 30) : unsigned(size);
    return ::_write(fd, data, chunk);
}

int close_file(int fd)
{
    return ::_close(fd);
}

int remove_entry(const QString &path)
{
    const QString native_path = QDir::toNativeSeparators(path);
    return ::_wunlink(wide(native_path));
}

#else

int open_file(const QString &path, Open mode)
{
    const QByteArray native_path = QFile::encodeName(path);
    int flags = O_CLOEXEC;
    switch (mode) {
    case Open::Read:
        flags |= O_RDONLY;
        break;
    case Open::Write:
        flags |= O_WRONLY;
        break;
    case Open::CreateNew:
    case Open::CreateProbe:
        flags |= O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW;
        break;
    }
    const int fd = ::open(native_path.constData(), flags, 0600);
    // Unlinking an open file drops its name at once while the descriptor stays usable until it is
    // closed.
    if (fd >= 0 && mode == Open::CreateProbe)
        ::unlink(native_path.constData());
    return fd;
}

long long write_some(int fd, const char *data, long long size)
{
    ssize_t written;
    do {
        // EINTR means a signal came before any byte was written, so the same call can be repeated
        // without duplicating data.
        written = ::write(fd, data, size_t(size));
    } while (written < 0 && errno == EINTR);
    return written;
}

int close_file(int fd)
{
    return ::close(fd);
}

int remove_entry(const QString &path)
{
    return ::unlink(QFile::encodeName(path).constData());
}

#endif

} // namespace sorvane::native
