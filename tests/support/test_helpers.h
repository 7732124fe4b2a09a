#pragma once

// Small helpers that many tests share: files and chapter lists.

#include "core/chapters/chapter.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <QCoroTask>

#include <optional>
#include <utility>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace sorvane::testing {

// The result of a coroutine, the event loop running until it is there.
template <typename T>
T wait_for(QCoro::Task<T> task)
{
    std::optional<T> result;
    QCoro::waitFor([&]() -> QCoro::Task<> { result.emplace(co_await std::move(task)); }());
    return std::move(*result);
}

// The whole file, or "<unreadable>" when it cannot be read.
inline QByteArray read_bytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

inline bool write_bytes(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

// Makes link_path a second name of target: a hard link, or a symbolic one.
// Links are made on POSIX systems only (see SORVANE_REQUIRE_LINKS); elsewhere
// this fails.
inline bool make_link(const QString &target, const QString &link_path, bool hard)
{
#ifdef Q_OS_UNIX
    if (!hard)
        return QFile::link(target, link_path);
    return ::link(QFile::encodeName(target).constData(), QFile::encodeName(link_path).constData())
           == 0;
#else
    Q_UNUSED(target);
    Q_UNUSED(link_path);
    Q_UNUSED(hard);
    return false;
#endif
}

// "time|name" per entry.
inline QStringList chapter_rows(const ChapterList &chapters)
{
    QStringList result;
    for (const Chapter &chapter : chapters)
        result << chapter.time + QLatin1Char('|') + chapter.name;
    return result;
}

// A temporary folder of its own that serves as the system's temporary folder
// (TMPDIR) while the object lives.
class PrivateTempFolder {
public:
    PrivateTempFolder() : old_tmpdir_(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(dir_.path()));
    }
    ~PrivateTempFolder() { qputenv("TMPDIR", old_tmpdir_); }
    PrivateTempFolder(const PrivateTempFolder &) = delete;
    PrivateTempFolder &operator=(const PrivateTempFolder &) = delete;

    bool isValid() const { return dir_.isValid(); }
    QString path() const { return dir_.path(); }
    QString filePath(const QString &name) const { return dir_.filePath(name); }
    // What the folder holds, by name.
    QStringList entries() const
    {
        return QDir(dir_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                           | QDir::NoDotAndDotDot);
    }

private:
    QTemporaryDir dir_;
    QByteArray old_tmpdir_;
};

} // namespace sorvane::testing

// At the start of a test function that makes links: skips it, visibly, where
// links are not made (Windows, whose links need rights that tests lack).
#ifdef Q_OS_UNIX
#define SORVANE_REQUIRE_LINKS() \
    do {                         \
    } while (false)
#else
#define SORVANE_REQUIRE_LINKS() QSKIP("links are made and tested on POSIX systems")
#endif
