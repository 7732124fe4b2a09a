// In-place editing of chapter names in the Creator tab's list view: a line
// edit laid over the name cell; Return or leaving it commits, Escape cancels.

#include "creator/chapter_creator_tab.h"

#include "common/event_hook.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QTreeWidget>

namespace sorvane {

namespace {

const QString NAME_COLUMN = QStringLiteral("name");

// The list view column with the identifier column_id, or -1.
int column_index(const QTreeWidget *tree, const QString &column_id)
{
    for (int column = 0; column < tree->columnCount(); ++column)
        if (tree->headerItem()->data(column, Qt::UserRole).toString() == column_id)
            return column;
    return -1;
}

QString column_id(const QTreeWidget *tree, int column)
{
    if (column < 0 || column >= tree->columnCount())
        return QString();
    return tree->headerItem()->data(column, Qt::UserRole).toString();
}

// Ends the open edit. The editor's events no longer reach the tab from here
// on (the focus-out it gets on the way included); it is deleted once control
// is back in the event loop, since this may run inside one of its own event
// handlers.
void close_editor(ChapterCreatorTab &tab)
{
    QLineEdit *editor = tab.edit_entry;
    for (auto *hook : editor->findChildren<EventHook *>(Qt::FindDirectChildrenOnly))
        editor->removeEventFilter(hook);
    tab.edit_entry = nullptr;
    tab.edit_item = nullptr;
    tab.edit_item_index.reset();
    tab.edit_column.clear();
    tab.tree->setFocus(Qt::OtherFocusReason);
    editor->hide();
    editor->deleteLater();
}

} // namespace

void ChapterCreatorTab::on_double_click(QMouseEvent *event)
{
    // The event comes from the list view's cell area (its viewport): headings
    // and their separators are not part of it. Outside the rows there is no
    // cell.
    const QPoint position = event->position().toPoint();
    if (!tree->indexAt(position).isValid())
        return;
    QTreeWidgetItem *item = tree->itemAt(position);
    if (!item)
        return;
    if (column_id(tree, tree->columnAt(position.x())) == NAME_COLUMN)
        start_edit(item, NAME_COLUMN);
}

void ChapterCreatorTab::on_enter_key(QKeyEvent *event)
{
    Q_UNUSED(event);
    const QList<QTreeWidgetItem *> selection = tree->selectedItems();
    if (selection.isEmpty())
        return;
    start_edit(selection.constFirst(), NAME_COLUMN);
}

void ChapterCreatorTab::start_edit(QTreeWidgetItem *item, const QString &column)
{
    if (edit_entry)
        finish_edit();

    const int position = item ? tree->indexOfTopLevelItem(item) : -1;
    const int column_number = column_index(tree, column);
    if (position < 0 || column_number < 0)
        return;
    const QString text = item->text(column_number);

    // A cell scrolled out of view has no place for an editor.
    const QRect cell = tree->visualRect(tree->model()->index(position, column_number));
    if (!cell.isValid() || !tree->viewport()->rect().intersects(cell))
        return;

    // A child of the list view itself, not of its viewport, so that scrolling
    // leaves it where it was placed.
    auto *editor = new QLineEdit(tree);
    editor->setContextMenuPolicy(Qt::NoContextMenu); // a menu would take the focus and commit
    editor->setText(text);
    editor->selectAll();
    editor->setGeometry(QRect(tree->viewport()->mapTo(tree, cell.topLeft()), cell.size()));
    editor->show();
    editor->raise();
    editor->setFocus(Qt::OtherFocusReason);

    edit_entry = editor;
    edit_item = item;
    edit_item_index = position;
    edit_column = column;

    EventHook::install(editor, [this](QObject *watched, QEvent *event) {
        if (watched != edit_entry) // an event that arrives after its edit ended
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            switch (static_cast<QKeyEvent *>(event)->key()) {
            case Qt::Key_Return:
                finish_edit();
                return true;
            case Qt::Key_Escape:
                cancel_edit();
                return true;
            default:
                return false;
            }
        case QEvent::FocusOut:
            finish_edit();
            return false;
        default:
            return false;
        }
    });
}

void ChapterCreatorTab::finish_edit()
{
    if (!edit_entry)
        return;
    const QString name = edit_entry->text().trimmed();
    const int position = edit_item_index.value_or(-1);
    if (!name.isEmpty() && position >= 0 && position < chapters.size()) {
        chapters[position] = Chapter{chapters[position].time, name};
        // The row is only touched while it is still the one the edit began on.
        const int column_number = column_index(tree, edit_column);
        if (column_number >= 0 && position < tree->topLevelItemCount()
            && tree->topLevelItem(position) == edit_item)
            edit_item->setText(column_number, name);
        status_var.set(QStringLiteral("Updated: %1").arg(name));
    }
    close_editor(*this);
}

void ChapterCreatorTab::cancel_edit()
{
    if (!edit_entry)
        return;
    close_editor(*this);
}

} // namespace sorvane
