#pragma once

// Small helpers that the widget tests share: list views, buttons, status lines.

#include "test_helpers.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QWidget>

namespace sorvane::testing {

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

} // namespace sorvane::testing
