#include "gui/creator/chapter_item_delegate.h"

#include "core/chapters/chapter_time.h"
#include "core/document/chapter_document.h"
#include "gui/creator/chapter_list_model.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace sorvane {

QString chapter_time_forms_hint()
{
    return QStringLiteral("H:MM:SS.mmm or M:SS");
}

QString chapter_time_forms_tooltip()
{
    return QStringLiteral("A chapter time: hours:minutes:seconds or minutes:seconds, with a "
                          "decimal fraction of a second if needed.\n"
                          "For example 1:02:03.5, 01:02:03.500, 45:10 or 0:45,25.");
}

QWidget *ChapterItemDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                           const QModelIndex &index) const
{
    auto *editor = new QLineEdit(parent);
    editor->setFrame(false);
    // A context menu would take the focus, and that commits.
    editor->setContextMenuPolicy(Qt::NoContextMenu);
    if (index.column() == ChapterListModel::TimeColumn) {
        editor->setObjectName(QStringLiteral("time_editor"));
        editor->setToolTip(chapter_time_forms_tooltip());
    } else {
        editor->setObjectName(QStringLiteral("name_editor"));
    }
    editor_ = editor;
    edited_ = index;
    return editor;
}

void ChapterItemDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    auto *line = static_cast<QLineEdit *>(editor);
    line->setText(index.data(Qt::EditRole).toString());
    line->selectAll();
}

void ChapterItemDelegate::setModelData(QWidget *editor, QAbstractItemModel *model,
                                       const QModelIndex &index) const
{
    const QString typed = static_cast<QLineEdit *>(editor)->text();
    const QString text = typed.trimmed();
    if (index.column() == ChapterListModel::NameColumn) {
        if (const QString refusal = ChapterDocument::name_refusal(text); !refusal.isEmpty()) {
            emit name_refused(refusal);
            return;
        }
        model->setData(index, text);
        emit name_committed(text);
        return;
    }
    // An end, a URL or an image: the model takes the text (an end that does
    // not read as a time is refused as a time is).
    if (index.column() != ChapterListModel::TimeColumn) {
        if (!model->setData(index, text))
            emit time_refused(typed);
        return;
    }
    const std::optional<qint64> ms = time_to_ms(text);
    if (!ms) {
        emit time_refused(typed);
        return;
    }
    // The chapter may move to another row: the cell follows it.
    const QPersistentModelIndex chapter(index);
    model->setData(index, ms_to_time(*ms));
    emit time_committed(chapter);
}

void ChapterItemDelegate::updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                                               const QModelIndex &) const
{
    editor->setGeometry(option.rect);
}

bool ChapterItemDelegate::eventFilter(QObject *object, QEvent *event)
{
    auto *editor = qobject_cast<QLineEdit *>(object);
    if (editor && event->type() == QEvent::KeyPress) {
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            return true;
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return true;
        default:
            break;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void ChapterItemDelegate::destroyEditor(QWidget *editor, const QModelIndex &index) const
{
    if (editor == editor_) {
        editor_ = nullptr;
        edited_ = QPersistentModelIndex();
    }
    QStyledItemDelegate::destroyEditor(editor, index);
}

} // namespace sorvane
