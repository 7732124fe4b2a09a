#include "common/temp_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>

#ifdef Q_OS_WIN
#include <QFileDevice>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace sorvane {

namespace {

// The system's text for error_number, naming the path.
[[maybe_unused]] Failure path_failure(int error_number, const QString &path)
{
    Failure failure = failure_from_errno(error_number);
    failure.message = QStringLiteral("%1: '%2'").arg(failure.message, QDir::toNativeSeparators(path));
    return failure;
}

} // namespace

QString temp_file_path(const QString &prefix)
{
    QString folder = QDir::tempPath();
    if (folder.isEmpty()) {
        // Qt gives an empty path when the folder named by TMPDIR does not
        // exist; keep that folder, so that writing there fails, rather than
        // writing into the working folder.
        folder = qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp"));
    }
    return QDir(folder).filePath(prefix + QString::number(QCoreApplication::applicationPid())
                                 + QStringLiteral(".txt"));
}

MaybeFailure write_new_file_exclusively(const QString &path, const QByteArray &content)
{
    // QFile::remove unlinks a link itself; a folder is not removed and then
    // makes the exclusive creation fail.
    if (QFileInfo(path).isSymLink() || QFileInfo::exists(path))
        QFile::remove(path);

#ifdef Q_OS_WIN
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        const FailureKind kind = file.error() == QFileDevice::PermissionsError
                                     ? FailureKind::PermissionDenied
                                     : (QFileInfo(path).absoluteDir().exists()
                                            ? FailureKind::SystemError
                                            : FailureKind::NotFound);
        return Failure{kind, file.errorString()};
    }
    if (file.write(content) != content.size() || !file.flush()) {
        const Failure failure{FailureKind::SystemError, file.errorString()};
        file.close();
        QFile::remove(path);
        return failure;
    }
    file.close();
    return std::nullopt;
#else
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    if (fd < 0)
        return path_failure(errno, path);
    qsizetype written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + written, size_t(content.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const Failure failure = path_failure(errno, path);
            ::close(fd);
            ::unlink(native.constData());
            return failure;
        }
        written += n;
    }
    if (::close(fd) != 0) {
        const Failure failure = path_failure(errno, path);
        ::unlink(native.constData());
        return failure;
    }
    return std::nullopt;
#endif
}

MaybeFailure delete_file(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
#ifdef Q_OS_WIN
    QFile file(path);
    if (info.isDir())
        return Failure{FailureKind::SystemError,
                       QStringLiteral("Is a directory: '%1'").arg(QDir::toNativeSeparators(path))};
    if (!file.remove())
        return Failure{file.error() == QFileDevice::PermissionsError ? FailureKind::PermissionDenied
                                                                     : FailureKind::SystemError,
                       file.errorString()};
#else
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        return path_failure(errno, path);
#endif
    return std::nullopt;
}

void remove_file_if_exists(const QString &path)
{
    if (path.isEmpty())
        return;
    const QFileInfo info(path);
    if (info.isSymLink() || info.isFile())
        QFile::remove(path);
}

} // namespace sorvane
