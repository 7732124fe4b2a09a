#pragma once

#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>


namespace sorvane {

// Edits the Creator's chapters in place: a line edit over the cell; Return or
// leaving it commits, Escape cancels. A name is trimmed (one the document
// refuses, empty or too long for an MP4 file, changes nothing and says why); a time is read with the chapter time reader, and one that does
// not read keeps the old value.
class ChapterItemDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The open editor and its cell, if an edit is open.
    QLineEdit *open_editor() const { return editor_; }
    QModelIndex edited_cell() const { return edited_; }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;
    void setModelData(QWidget *editor, QAbstractItemModel *model,
                      const QModelIndex &index) const override;
    // The editor covers the whole cell.
    void updateEditorGeometry(QWidget *editor, const QStyleOptionViewItem &option,
                              const QModelIndex &index) const override;
    void destroyEditor(QWidget *editor, const QModelIndex &index) const override;

protected:
    // Return commits at once (the base class waits for the event loop); keys
    // that would move through the list stay in the editor.
    bool eventFilter(QObject *object, QEvent *event) override;

signals:
    // A name was committed (whether or not it differs from the old one).
    void name_committed(const QString &name) const;
    // A typed name that the document refuses, and why; the chapter keeps its name.
    void name_refused(const QString &why) const;
    // A time was committed; the chapter's row afterwards.
    void time_committed(const QModelIndex &chapter) const;
    // A typed time that does not read; the chapter keeps its time.
    void time_refused(const QString &typed) const;

private:
    mutable QPointer<QLineEdit> editor_;
    mutable QPersistentModelIndex edited_;
};

// What the time field and the time editor accept, for a placeholder and a
// tooltip.
QString chapter_time_forms_hint();
QString chapter_time_forms_tooltip();

} // namespace sorvane
