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

QString temp_file_path(const QString &prefix)
{
    return QDir(QDir::tempPath())
        .filePath(prefix + QString::number(QCoreApplication::applicationPid()) + QStringLiteral(".txt"));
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
        return failure_from_errno(errno);
    qsizetype written = 0;
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + written, size_t(content.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const Failure failure = failure_from_errno(errno);
            ::close(fd);
            ::unlink(native.constData());
            return failure;
        }
        written += n;
    }
    if (::close(fd) != 0) {
        const Failure failure = failure_from_errno(errno);
        ::unlink(native.constData());
        return failure;
    }
    return std::nullopt;
#endif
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
