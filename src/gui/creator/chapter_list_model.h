#pragma once

#include "core/chapters/chapter.h"

#include <QAbstractTableModel>
#include <QList>

#include <optional>

class QUndoStack;

namespace sorvane {

// The Creator's chapter list: it owns the chapters, the file they were last
// loaded from or saved to, and the undo stack. Every change goes through it
// and is one undo step; whether the list differs from what was last loaded or
// saved is the undo stack's clean state. The view asks only for the rows it
// draws, so a long list costs no more to show than a short one.
class ChapterListModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { TimeColumn = 0, NameColumn = 1 };
    // The identifier of a column ("time", "name"), as headerData gives it for
    // Qt::UserRole.
    static QString column_id(int column);
    static int column_of(const QString &id);

    explicit ChapterListModel(QObject *parent = nullptr);
    ~ChapterListModel() override;

    const ChapterList &chapters() const { return chapters_; }
    QUndoStack *undo_stack() const { return undo_stack_; }
    // The chapter text file the list belongs to: the one it was last loaded
    // from or saved to, as far as the undo steps since then leave it.
    const std::optional<QString> &file() const { return file_; }
    // True while the list differs from what was last loaded or saved.
    bool is_modified() const;
    // The list was written to path: it belongs to that file and is unmodified.
    void mark_saved(const QString &path);

    // A fresh start with chapters, as given: no undo step, nothing modified.
    void reset(const ChapterList &chapters, const std::optional<QString> &file = std::nullopt);

    // The changes, each one undo step. A change that changes nothing is no step.
    // Inserts a chapter after those of its time or earlier; returns its row.
    int add(const Chapter &chapter);
    // Removes the rows (in any order; rows out of range are left out).
    void remove_rows(QList<int> rows);
    void clear();
    // A new name for a row; false when the row does not exist or the name is
    // the one it has.
    bool set_name(int row, const QString &name);
    // A new time for a row (a canonical chapter time); the chapter moves to
    // its place in time order. Its new row, or nothing when nothing changed.
    std::optional<int> set_time(int row, const QString &time);
    // The whole list at once (load, append, shift, generate, import), under
    // the step's name; with file, the list then belongs to *file (a load) or to
    // none (an append).
    void replace(const ChapterList &chapters, const QString &step_name,
                 const std::optional<std::optional<QString>> &file = std::nullopt);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    // An edit in place: a name (trimmed; an empty one changes nothing) or a
    // canonical chapter time. One undo step.
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

signals:
    void modified_changed(bool modified);

private:
    friend class ChapterListStep;
    // The primitive changes the undo steps make.
    void insert_at(int row, const Chapter &chapter);
    void remove_at(int row);
    void move_and_set(int from, int to, const Chapter &chapter);
    void set_all(const ChapterList &chapters, const std::optional<QString> &file);

    ChapterList chapters_;
    std::optional<QString> file_;
    QUndoStack *undo_stack_ = nullptr;
};

// The row a chapter of this time takes when it joins chapters in time order:
// after every chapter of the same time or earlier.
int row_for_time(const ChapterList &chapters, qint64 milliseconds);

} // namespace sorvane
