#include "core/files/text_save.h"

#include "core/files/platform.h"
#include "core/files/temporary_folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

namespace sorvane {

namespace {

using platform::Open;

// Writes all of content to fd, then flushes it to the disk; errno on a failure.
bool write_all(int fd, const QByteArray &content)
{
    qsizetype written = 0;
    while (written < content.size()) {
        const long long count =
            platform::write_some(fd, content.constData() + written, content.size() - written);
        if (count < 0)
            return false;
        written += count;
    }
    return platform::sync_file(fd) == 0;
}

// A file that has been created or opened for writing and must be closed on
// every way out: the failure from errno, after the file is closed (and,
// when remove is set, removed again).
Failure abandon(int fd, const QString &remove)
{
    const Failure failure = failure_from_errno(errno);
    platform::close_file(fd);
    if (!remove.isEmpty())
        platform::remove_entry(remove);
    return failure;
}

// The system's text for error_number, naming the path.
Failure path_failure(int error_number, const QString &path)
{
    Failure failure = failure_from_errno(error_number);
    failure.path = QDir::toNativeSeparators(path);
    failure.message = QStringLiteral("%1: '%2'").arg(failure.message, failure.path);
    return failure;
}

// Writes content into the existing file at path, which is emptied first.
MaybeFailure write_in_place(const QString &path, const QByteArray &content)
{
    const int fd = platform::open_file(path, Open::Truncate);
    if (fd < 0)
        return failure_from_errno(errno);
    if (!write_all(fd, content))
        return abandon(fd, QString());
    if (platform::close_file(fd) != 0)
        return failure_from_errno(errno);
    return std::nullopt;
}

// A new name next to path for its temporary file: ".{name}.XXXXXX", no
// longer than the longest name the folder takes.
QString temporary_name_for(const QString &path)
{
    static constexpr char LETTERS[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QFileInfo info(path);
    const int longest = platform::longest_name(info.absolutePath());
    QString letters;
    for (int i = 0; i < 6; ++i)
        letters += QLatin1Char(LETTERS[QRandomGenerator::global()->bounded(int(sizeof LETTERS - 1))]);
    const QString start = name_within(QStringLiteral(".%1.").arg(info.fileName()), longest - 6);
    return QDir(info.absolutePath()).filePath(start + letters);
}

} // namespace

MaybeFailure write_text_file_atomically(const QString &path, const QByteArray &content)
{
    const QFileInfo standing(path);
    const bool link = standing.isSymLink();

    // A file that stands there must be writable; a folder fails here too. A
    // link is replaced as an entry: what it points to is not asked.
    int old_fd = -1;
    if (!link) {
        old_fd = platform::open_file(path, Open::Write);
        if (old_fd < 0 && errno != ENOENT)
            return failure_from_errno(errno);
    }
    const bool exists = old_fd >= 0;

    QString temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temporary = temporary_name_for(path);
        fd = platform::open_file(temporary, Open::CreateNew);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const int error_number = errno;
        if (exists) {
            platform::close_file(old_fd);
            // A folder that takes no new files, but the file itself is writable.
            if (error_number == EACCES)
                return write_in_place(path, content);
        }
        return failure_from_errno(error_number);
    }
    if (exists) {
        const int mode = platform::file_mode(old_fd);
        if (mode >= 0)
            platform::set_mode(fd, unsigned(mode));
        platform::close_file(old_fd);
    }

    if (!write_all(fd, content))
        return abandon(fd, temporary);
    if (platform::close_file(fd) != 0) {
        const Failure failure = failure_from_errno(errno);
        platform::remove_entry(temporary);
        return failure;
    }
    if (platform::replace_entry(temporary, path) != 0) {
        const Failure failure = failure_from_errno(errno);
        platform::remove_entry(temporary);
        return failure;
    }
    platform::sync_folder(QFileInfo(path).absolutePath());
    return std::nullopt;
}

MaybeFailure write_new_file_exclusively(const QString &path, const QByteArray &content)
{
    // QFile::remove unlinks a link itself; a folder is not removed and then
    // makes the exclusive creation fail.
    if (QFileInfo(path).isSymLink() || QFileInfo::exists(path))
        QFile::remove(path);

    const int fd = platform::open_file(path, Open::CreateNew, true);
    if (fd < 0)
        return path_failure(errno, path);
    qsizetype written = 0;
    while (written < content.size()) {
        const long long n =
            platform::write_some(fd, content.constData() + written, content.size() - written);
        if (n < 0) {
            const Failure failure = path_failure(errno, path);
            platform::close_file(fd);
            platform::remove_entry(path);
            return failure;
        }
        written += n;
    }
    if (platform::close_file(fd) != 0) {
        const Failure failure = path_failure(errno, path);
        platform::remove_entry(path);
        return failure;
    }
    return std::nullopt;
}

MaybeFailure delete_file(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return std::nullopt;
    if (platform::remove_entry(path) != 0)
        return path_failure(errno, path);
    return std::nullopt;
}

} // namespace sorvane
