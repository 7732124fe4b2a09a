#include "common/file_io.h"

#include "common/native_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace sorvane {

namespace {

enum class Access { Read, Write };

// Asks the system once more about path and its folder, to learn why opening,
// writing or replacing the file failed. Nothing when no reason shows.
MaybeFailure probe_failure(const QString &path, Access access)
{
    const QFileInfo info(path);
    if (info.isDir())
        return failure_from_errno(EISDIR);
    if (access == Access::Read || info.exists()) {
        const int fd = native::open_file(path, access == Access::Read ? native::Open::Read
                                                                      : native::Open::Write);
        if (fd < 0)
            return failure_from_errno(errno);
        native::close_file(fd);
        return std::nullopt;
    }
    // A new file: its folder must exist and take new entries.
    const QString probe = QDir(info.absolutePath())
                              .filePath(QStringLiteral(".sorvane-probe-%1")
                                            .arg(QCoreApplication::applicationPid()));
    const int fd = native::open_file(probe, native::Open::CreateProbe);
    if (fd < 0)
        return failure_from_errno(errno);
    native::close_file(fd);
    return std::nullopt;
}

// The failure of an operation on device, which works on path.
Failure explain_failure(const QString &path, Access access, const QFileDevice &device)
{
    if (auto reason = probe_failure(path, access))
        return *reason;
    return Failure{FailureKind::SystemError, device.errorString()};
}

} // namespace

bool is_same_file(const QString &a, const QString &b)
{
#ifdef Q_OS_WIN
    const QString first = QFileInfo(a).canonicalFilePath();
    return !first.isEmpty() && first.compare(QFileInfo(b).canonicalFilePath(), Qt::CaseInsensitive) == 0;
#else
    struct stat first {}, second {};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0
           && ::stat(QFile::encodeName(b).constData(), &second) == 0
           && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
#endif
}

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
