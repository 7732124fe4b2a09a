/*
 * Draws and edits the cells of the chapter list. For painting, initStyleOption asks the
 * thumbnailer for the frame at a time cell's start, and the thumbnailer's signals come back as
 * sizeHintChanged, which makes the view lay the rows out again. For editing, createEditor records
 * the open editor and its cell, setModelData checks the typed text, writes it through the model
 * and reports the outcome by signal, and destroyEditor forgets the record. That record and the
 * frame size change inside const overrides, so they are mutable.
 */
#include "gui/creator/chapter_item_delegate.h"

#include "core/chapters/chapter_time.h"
#include "core/document/chapter_document.h"
#include "core/settings/settings.h"
#include "core/thumbnails/thumbnailer.h"
#include "gui/creator/chapter_list_model.h"

#include <QIcon>
#include <QKeyEvent>
#include <QPixmap>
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

ChapterItemDelegate::ChapterItemDelegate(QObject *parent) : QStyledItemDelegate(parent)
{
    // The saved setting goes into both the flag and the action before toggled is connected, so
    // building the delegate doesn't write the setting back.
    thumbnails_shown_ = Settings::row_thumbnails();
    thumbnails_action_ = new QAction(QStringLiteral("Show Frames"), this);
    thumbnails_action_->setObjectName(QStringLiteral("show_frames"));
    thumbnails_action_->setCheckable(true);
    thumbnails_action_->setChecked(thumbnails_shown_);
    thumbnails_action_->setToolTip(
        QStringLiteral("Shows a small frame of each chapter's start beside its time (video only)"));
    // Calling set_thumbnails_shown from code also ends up here through setChecked, so that saves
    // the setting too. The nested call finds the flag already equal and returns, which ends the
    // loop.
    connect(thumbnails_action_, &QAction::toggled, this, [this](bool shown) {
        Settings::set_row_thumbnails(shown);
        set_thumbnails_shown(shown);
    });
}

void ChapterItemDelegate::set_thumbnails(Thumbnailer *thumbnails, QAbstractItemModel *model)
{
    // Without this, setting the same thumbnailer twice would run every handler twice.
    if (thumbnails_)
        disconnect(thumbnails_, nullptr, this, nullptr);
    thumbnails_ = thumbnails;
    model_ = model;
    frame_size_ = QSize();
    if (!thumbnails_)
        return;
    // A frame made: the rows of its time show it; another media: every row.
    const auto changed = [this](std::optional<qint64> time) {
        if (!model_)
            return;
        for (int row = 0; row < model_->rowCount(); ++row) {
            const QModelIndex cell = model_->index(row, ChapterListModel::TimeColumn);
            // Times are compared in milliseconds, not as text, so a frame for 45250 reaches each
            // row whose time reads as 45250, however it is written. Duplicate times all match.
            if (!time || time_to_ms(cell.data(Qt::EditRole).toString()) == time)
                emit sizeHintChanged(cell);
        }
    };
    connect(thumbnails_, &Thumbnailer::thumbnail_ready, this,
            [changed](qint64 milliseconds) { changed(milliseconds); });
    connect(thumbnails_, &Thumbnailer::media_state_changed, this, [this, changed] {
        // The next media may have another aspect, so the old frame size must not reserve its room.
        frame_size_ = QSize();
        changed(std::nullopt);
    });
}

void ChapterItemDelegate::set_thumbnails_shown(bool shown)
{
    if (shown == thumbnails_shown_)
        return;
    // The flag must change before setChecked, because toggled calls back into this method at once.
    thumbnails_shown_ = shown;
    thumbnails_action_->setChecked(shown);
    if (model_)
        for (int row = 0; row < model_->rowCount(); ++row)
            emit sizeHintChanged(model_->index(row, ChapterListModel::TimeColumn));
}

void ChapterItemDelegate::initStyleOption(QStyleOptionViewItem *option,
                                          const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (!thumbnails_ || !thumbnails_shown_ || index.column() != ChapterListModel::TimeColumn
        || thumbnails_->media_state() != Thumbnailer::Media::Video)
        return;
    const std::optional<qint64> milliseconds = time_to_ms(index.data(Qt::EditRole).toString());
    if (!milliseconds)
        return;
    // Set even when no frame exists yet: the icon then stays empty but its room is reserved, so
    // the row doesn't jump when the frame arrives.
    option->features |= QStyleOptionViewItem::HasDecoration;
    if (const std::optional<QImage> frame = thumbnails_->thumbnail(*milliseconds)) {
        // One finished frame sets the room for the rows still waiting for theirs.
        frame_size_ = frame->size();
        option->icon = QIcon(QPixmap::fromImage(*frame));
    }
    // Until the first frame tells the picture's aspect: 16:9.
    option->decorationSize =
        frame_size_.isValid() ? frame_size_ : QSize(THUMBNAIL_HEIGHT * 16 / 9, THUMBNAIL_HEIGHT);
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
        // The name, end, URL and image editors all share this object name.
        editor->setObjectName(QStringLiteral("name_editor"));
    }
    editor_ = editor;
    // Kept as a persistent index, so it follows the chapter if rows move while the editor is open.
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
        // Asked here before the model is, since a false from setData could not say why the name
        // was refused.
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
        // An empty end is accepted and clears the field. The refusal carries the text as typed,
        // before trimming.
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
    // Setting the time can reorder the list, after which index may name another chapter; only the
    // persistent copy is used from here on.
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
            // Commit has to come before close, as closing lets the view destroy the editor.
            // Returning true keeps the base class from handling the key and committing a second
            // time.
            emit commitData(editor);
            emit closeEditor(editor, QAbstractItemDelegate::NoHint);
            return true;
        // A line edit has no use for these keys and would pass them on to the list, which would
        // move its current cell.
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return true;
        default:
            break;
        }
    }
    // Escape, Tab and loss of focus get the base class's handling.
    return QStyledItemDelegate::eventFilter(object, event);
}

void ChapterItemDelegate::destroyEditor(QWidget *editor, const QModelIndex &index) const
{
    // Only the recorded editor clears the record, so the late end of an older editor can't wipe
    // out a newer one.
    if (editor == editor_) {
        editor_ = nullptr;
        edited_ = QPersistentModelIndex();
    }
    QStyledItemDelegate::destroyEditor(editor, index);
}

} // namespace sorvane
