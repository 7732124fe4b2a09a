/*
 * Joins chapters into UTF-8 bytes and puts bytes into a file, as two separate steps, so the whole
 * content exists before the file is opened. Opening truncates the target, so its old content is
 * gone before the first byte is written. Success is an empty result, and a failure carries a kind
 * and the system's text.
 */
#include "extractor/extracted_chapter_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <QFileDevice>
#else
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace sorvane {

QByteArray extracted_chapter_text(const ChapterList &chapters, const QString &line_end)
{
    QString text;
    for (const Chapter &chapter : chapters)
        text += chapter.time + QLatin1Char(' ') + chapter.name + line_end;
    return text.toUtf8();
}

MaybeFailure write_extracted_chapter_file(const QString &path, const QByteArray &content)
{
#ifdef Q_OS_WIN
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        const QFileInfo info(path);
        FailureKind kind = FailureKind::SystemError;
        if (!info.absoluteDir().exists())
            kind = FailureKind::NotFound;
        else if (file.error() == QFileDevice::PermissionsError
                 || (info.exists() && !info.isDir() && !info.isWritable()))
            kind = FailureKind::PermissionDenied;
        return Failure{kind, file.errorString()};
    }
    if (file.write(content) != content.size() || !file.flush()) {
        const Failure failure{FailureKind::SystemError, file.errorString()};
        file.close();
        return failure;
    }
    file.close();
    return std::nullopt;
#else
    const auto failure = [&path](int error_number) {
        Failure failure = failure_from_errno(error_number);
        failure.message = QStringLiteral("%1: '%2'").arg(failure.message, QDir::toNativeSeparators(path));
        return failure;
    };
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return failure(errno);
    qsizetype written = 0;
    while (written < content.size()) {
        // One call may take fewer bytes than offered, so the loop goes on from the count so far:
        // of 10000 bytes, a return of 4096 leaves 5904.
        const ssize_t n = ::write(fd, content.constData() + written, size_t(content.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Copied first, because close may set errno itself.
            const int error_number = errno;
            ::close(fd);
            return failure(error_number);
        }
        written += n;
    }
    // Some file systems report a delayed write error only here, so the result counts as part of
    // the write.
    if (::close(fd) != 0)
        return failure(errno);
    return std::nullopt;
#endif
}

} // namespace sorvane
