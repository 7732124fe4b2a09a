#pragma once

#include <QAction>
#include <QLineEdit>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStyledItemDelegate>


namespace sorvane {

class Thumbnailer;

// Shows each chapter's start as a small frame of the video beside its time
// (while thumbnails are shown and the media has video), and edits the
// Creator's chapters in place: a line edit over the cell; Return or
// leaving it commits, Escape cancels. A name is trimmed (one the document
// refuses, empty or too long for an MP4 file, changes nothing and says why); a time is read with the chapter time reader, and one that does
// not read keeps the old value.
class ChapterItemDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ChapterItemDelegate(QObject *parent = nullptr);

    // The frames of the media, for the time cells of model's rows; nullptr:
    // none. A frame made later is shown when it is there.
    void set_thumbnails(Thumbnailer *thumbnails, QAbstractItemModel *model);
    // The view setting: with it off, the rows are as without media.
    void set_thumbnails_shown(bool shown);
    bool thumbnails_shown() const { return thumbnails_shown_; }
    // "Show Frames", checkable: the view setting, kept between runs.
    QAction *thumbnails_action() const { return thumbnails_action_; }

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
    // A time cell of a video's chapter: its frame as the decoration, and the
    // room for it while it is being made (the rows keep their height).
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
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
    QPointer<Thumbnailer> thumbnails_;
    QPointer<QAbstractItemModel> model_;
    bool thumbnails_shown_ = true;
    QAction *thumbnails_action_ = nullptr;
    // The size of the frames so far (all frames of a file have one size).
    mutable QSize frame_size_;
    mutable QPointer<QLineEdit> editor_;
    mutable QPersistentModelIndex edited_;
};

// What the time field and the time editor accept, for a placeholder and a
// tooltip.
QString chapter_time_forms_hint();
QString chapter_time_forms_tooltip();

} // namespace sorvane
