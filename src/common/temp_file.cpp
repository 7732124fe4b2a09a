#include "common/temp_file.h"

#include "common/native_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>


namespace sorvane {

namespace {

// The system's text for error_number, naming the path.
Failure path_failure(int error_number, const QString &path)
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

    const int fd = native::open_file(path, native::Open::CreateNew);
    if (fd < 0)
        return path_failure(errno, path);
    qsizetype written = 0;
    while (written < content.size()) {
        const long long n = native::write_some(fd, content.constData() + written,
                                               content.size() - written);
        if (n < 0) {
            const Failure failure = path_failure(errno, path);
            native::close_file(fd);
            native::remove_entry(path);
            return failure;
        }
        written += n;
    }
    if (native::close_file(fd) != 0) {
        const Failure failure = path_failure(errno, path);
        native::remove_entry(path);
        return failure;
    }
    return std::nullopt;
}

MaybeFailure delete_file(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    if (native::remove_entry(path) != 0)
        return path_failure(errno, path);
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
