#pragma once

// Small helpers that many tests share: files, chapter lists and widgets.

#include "common/chapter.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QItemSelectionModel>
#include <QTreeView>
#include <QWidget>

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

// The text a chapter list view shows in a cell.
inline QString cell_text(const QTreeView *tree, int row, int column)
{
    return tree->model()->index(row, column).data().toString();
}

// "time|name" per row of a chapter list view.
inline QStringList tree_rows(const QTreeView *tree)
{
    QStringList result;
    for (int i = 0; i < tree->model()->rowCount(); ++i)
        result << cell_text(tree, i, 0) + QLatin1Char('|') + cell_text(tree, i, 1);
    return result;
}

inline int row_count(const QTreeView *tree)
{
    return tree->model()->rowCount();
}

// Makes row the current and selected row, as a click on it does.
inline void select_row(QTreeView *tree, int row)
{
    tree->setCurrentIndex(tree->model()->index(row, 0));
}

// The rows selected in a list view.
inline QList<int> selected_rows(const QTreeView *tree)
{
    QList<int> rows;
    for (const QModelIndex &index : tree->selectionModel()->selectedRows())
        rows.append(index.row());
    return rows;
}

// The button with this text on a page, or nullptr.
inline QPushButton *find_button(const QWidget *page, const QString &text)
{
    for (auto *candidate : page->findChildren<QPushButton *>())
        if (candidate->text() == text)
            return candidate;
    return nullptr;
}

// The text of a tab's status line.
inline QString status_text(const QWidget *tab)
{
    const auto *status = tab->findChild<QLabel *>(QStringLiteral("status_line"));
    return status ? status->text() : QStringLiteral("<no status line>");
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
