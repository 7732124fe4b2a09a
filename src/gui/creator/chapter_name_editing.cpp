// In-place editing of chapter names in the Creator tab's list view: a line
// edit laid over the name cell; Return or leaving it commits, Escape cancels.

#include "gui/creator/chapter_creator_tab.h"

#include "gui/creator/chapter_list_model.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QItemSelectionModel>
#include <QTreeView>

namespace sorvane {

namespace {

const QString NAME_COLUMN = QStringLiteral("name");

} // namespace

void ChapterCreatorTab::on_double_click(QMouseEvent *event)
{
    // The event comes from the list view's cell area (its viewport): headings
    // and their separators are not part of it. Outside the rows there is no
    // cell.
    const QPoint position = event->position().toPoint();
    const QModelIndex cell = tree_->indexAt(position);
    if (!cell.isValid())
        return;
    if (ChapterListModel::column_id(tree_->columnAt(position.x())) == NAME_COLUMN)
        start_edit(cell.row(), NAME_COLUMN);
}

void ChapterCreatorTab::on_enter_key(QKeyEvent *event)
{
    Q_UNUSED(event);
    const QModelIndexList selection = tree_->selectionModel()->selectedRows();
    if (selection.isEmpty())
        return;
    start_edit(selection.constFirst().row(), NAME_COLUMN);
}

void ChapterCreatorTab::start_edit(int row, const QString &column)
{
    if (edit_entry_)
        finish_edit();

    const int column_number = ChapterListModel::column_of(column);
    if (row < 0 || row >= model_->rowCount() || column_number < 0)
        return;
    const QModelIndex index = model_->index(row, column_number);
    const QString text = index.data().toString();

    // A cell scrolled out of view has no place for an editor.
    const QRect cell = tree_->visualRect(index);
    if (!cell.isValid() || !tree_->viewport()->rect().intersects(cell))
        return;

    // A child of the list view itself, not of its viewport, so that scrolling
    // leaves it where it was placed.
    auto *editor = new QLineEdit(tree_);
    editor->setContextMenuPolicy(Qt::NoContextMenu); // a menu would take the focus and commit
    editor->setText(text);
    editor->selectAll();
    editor->setGeometry(QRect(tree_->viewport()->mapTo(tree_, cell.topLeft()), cell.size()));
    editor->show();
    editor->raise();
    editor->setFocus(Qt::OtherFocusReason);

    edit_entry_ = editor;
    edit_cell_ = index;
    edit_item_index_ = row;
    edit_column_ = column;

    editor->installEventFilter(this); // editor_event
}

bool ChapterCreatorTab::editor_event(QEvent *event)
{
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
}

void ChapterCreatorTab::finish_edit()
{
    if (!edit_entry_)
        return;
    const QString name = edit_entry_->text().trimmed();
    const int position = edit_item_index_.value_or(-1);
    if (!name.isEmpty() && position >= 0 && position < chapters_.size()) {
        chapters_[position] = Chapter{chapters_[position].time, name};
        // The row is only touched while it is still the one the edit began on.
        if (edit_cell_.isValid() && edit_cell_.row() == position)
            model_->set_name(position, name);
        set_status(QStringLiteral("Updated: %1").arg(name));
    }
    close_editor();
}

void ChapterCreatorTab::cancel_edit()
{
    if (!edit_entry_)
        return;
    close_editor();
}

void ChapterCreatorTab::close_editor()
{
    // The editor's events no longer reach the tab from here on (the focus-out
    // it gets on the way included); it is deleted once control is back in the
    // event loop, since this may run inside one of its own event handlers.
    QLineEdit *editor = edit_entry_;
    editor->removeEventFilter(this);
    edit_entry_ = nullptr;
    edit_cell_ = QPersistentModelIndex();
    edit_item_index_.reset();
    edit_column_.clear();
    tree_->setFocus(Qt::OtherFocusReason);
    editor->hide();
    editor->deleteLater();
}

} // namespace sorvane
