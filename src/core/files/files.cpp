/*
 * Reads whole files into memory and splits paths into folder, stem and extension. Both readers run
 * through read_file_bytes_up_to, which opens the file, asks its type and size of the open
 * descriptor, reads to the end and hands the bytes over only on success. The path functions work
 * on the text alone and never ask the disk; they share two helpers that return an index into the
 * path.
 */
#include "core/files/files.h"

#include "core/files/platform.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>

namespace sorvane {

namespace {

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
    // True also when there is no dot (-1) or the last one belongs to a folder: for "/a.b/c" start
    // is 5 and dot is 2, so the extension is empty.
    if (dot < start)
        return path.size();
    // Dots only at the start of the component do not make an extension.
    for (qsizetype i = start; i < dot; ++i)
        if (path[i] != QLatin1Char('.'))
            return dot;
    return path.size();
}

} // namespace

Failure not_a_regular_file(const QString &path)
{
    Failure failure{FailureKind::SystemError, QStringLiteral("Not a regular file")};
    failure.path = QDir::toNativeSeparators(path);
    return failure;
}

MaybeFailure read_file_bytes(const QString &path, QByteArray &content)
{
    // With -1 as the limit neither size check can fire, so this flag stays false and is dropped.
    bool too_large = false;
    return read_file_bytes_up_to(path, -1, content, too_large);
}

MaybeFailure read_file_bytes_up_to(const QString &path, long long max_bytes, QByteArray &content,
                                   bool &too_large)
{
    too_large = false;
    const int fd = platform::open_file(path, platform::Open::Read);
    if (fd < 0)
        return failure_from_errno(errno);
    const long long size = platform::regular_file_size(fd);
    if (size < 0) {
        platform::close_file(fd);
        // A folder is told by the system's own words.
        if (QFileInfo(path).isDir())
            return failure_from_errno(EISDIR);
        return not_a_regular_file(path);
    }
    if (max_bytes >= 0 && size > max_bytes) {
        platform::close_file(fd);
        too_large = true;
        content.clear();
        return std::nullopt;
    }
    // Gathered apart from content, which keeps its old bytes if a read fails. The size is only a
    // hint for the reserve: the loop runs until a read gives 0.
    QByteArray bytes;
    if (size > 0)
        bytes.reserve(qsizetype(size));
    char buffer[65536];
    for (;;) {
        const long long count = platform::read_some(fd, buffer, sizeof buffer);
        if (count < 0) {
            // errno is read before close_file, which may change it.
            const Failure failure = failure_from_errno(errno);
            platform::close_file(fd);
            return failure;
        }
        if (count == 0)
            break;
        bytes.append(buffer, qsizetype(count));
        // A file that grows while it is read.
        if (max_bytes >= 0 && bytes.size() > max_bytes) {
            platform::close_file(fd);
            too_large = true;
            content.clear();
            return std::nullopt;
        }
    }
    platform::close_file(fd);
    content = std::move(bytes);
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
    // With suffix "_new", "/v/film.mp4" gives "/v/film_new.mp4" and "/v/film" gives "/v/film_new".
    return path_stem(input_path) + suffix + path_extension(input_path);
}

QString path_file_name(const QString &path)
{
    return path.mid(last_component_start(path));
}

} // namespace sorvane
