#include "gui/creator/chapter_list_model.h"

#include "core/chapters/chapter_time.h"
#include "core/mp4/mp4_chapter_rules.h"

#include <QBrush>
#include <QUndoCommand>
#include <QUndoStack>

#include <algorithm>

namespace sorvane {

// One undo step on the list. Each keeps what it needs to go both ways; lists
// are shared with the model until one side changes, so a step over the whole
// list costs no copy.
class ChapterListStep : public QUndoCommand {
public:
    ChapterListStep(ChapterListModel *model, const QString &name)
        : QUndoCommand(name), model_(model)
    {
    }

protected:
    ChapterListModel *model_;
    static void insert_at(ChapterListModel *m, int row, const Chapter &c) { m->insert_at(row, c); }
    static void remove_at(ChapterListModel *m, int row) { m->remove_at(row); }
    static void move_and_set(ChapterListModel *m, int from, int to, const Chapter &c)
    {
        m->move_and_set(from, to, c);
    }
    static void set_all(ChapterListModel *m, const ChapterList &list,
                        const std::optional<QString> &file)
    {
        m->set_all(list, file);
    }
};

namespace {

class AddStep final : public ChapterListStep {
public:
    AddStep(ChapterListModel *model, int row, const Chapter &chapter)
        : ChapterListStep(model, QStringLiteral("Add")), row_(row), chapter_(chapter)
    {
    }
    void redo() override { insert_at(model_, row_, chapter_); }
    void undo() override { remove_at(model_, row_); }

private:
    int row_;
    Chapter chapter_;
};

// One chapter changed in place, possibly moved to another row.
class EditStep final : public ChapterListStep {
public:
    EditStep(ChapterListModel *model, const QString &name, int from, const Chapter &before,
             int to, const Chapter &after)
        : ChapterListStep(model, name), from_(from), to_(to), before_(before), after_(after)
    {
    }
    void redo() override { move_and_set(model_, from_, to_, after_); }
    void undo() override { move_and_set(model_, to_, from_, before_); }

private:
    int from_, to_;
    Chapter before_, after_;
};

// The whole list (and the file it belongs to) replaced.
class ReplaceStep final : public ChapterListStep {
public:
    ReplaceStep(ChapterListModel *model, const QString &name, const ChapterList &before,
                const std::optional<QString> &file_before, const ChapterList &after,
                const std::optional<QString> &file_after)
        : ChapterListStep(model, name), before_(before), after_(after),
          file_before_(file_before), file_after_(file_after)
    {
    }
    void redo() override { set_all(model_, after_, file_after_); }
    void undo() override { set_all(model_, before_, file_before_); }

private:
    ChapterList before_, after_;
    std::optional<QString> file_before_, file_after_;
};

// Rows removed: kept with their places, put back in ascending order.
class RemoveStep final : public ChapterListStep {
public:
    RemoveStep(ChapterListModel *model, QList<std::pair<int, Chapter>> removed)
        : ChapterListStep(model, QStringLiteral("Delete")), removed_(std::move(removed))
    {
    }
    void redo() override
    {
        for (auto it = removed_.crbegin(); it != removed_.crend(); ++it)
            remove_at(model_, it->first);
    }
    void undo() override
    {
        for (const auto &[row, chapter] : removed_)
            insert_at(model_, row, chapter);
    }

private:
    QList<std::pair<int, Chapter>> removed_; // ascending rows
};

} // namespace

QString ChapterListModel::column_id(int column)
{
    switch (column) {
    case TimeColumn:
        return QStringLiteral("time");
    case NameColumn:
        return QStringLiteral("name");
    default:
        return QString();
    }
}

int ChapterListModel::column_of(const QString &id)
{
    for (const int column : {TimeColumn, NameColumn})
        if (column_id(column) == id)
            return column;
    return -1;
}

int row_for_time(const ChapterList &chapters, qint64 milliseconds)
{
    // The list is kept in time order: the first row of a later time.
    const auto place = std::upper_bound(
        chapters.cbegin(), chapters.cend(), milliseconds, [](qint64 ms, const Chapter &chapter) {
            return ms < time_to_ms(chapter.time).value_or(0);
        });
    return int(place - chapters.cbegin());
}

ChapterListModel::ChapterListModel(QObject *parent)
    : QAbstractTableModel(parent), undo_stack_(new QUndoStack(this))
{
    connect(undo_stack_, &QUndoStack::cleanChanged, this,
            [this](bool clean) { emit modified_changed(!clean); });
}

ChapterListModel::~ChapterListModel()
{
    // The steps refer to the model: they go first, without touching it.
    undo_stack_->blockSignals(true);
    delete undo_stack_;
    undo_stack_ = nullptr;
}

bool ChapterListModel::is_modified() const
{
    return !undo_stack_->isClean();
}

void ChapterListModel::mark_saved(const QString &path)
{
    file_ = path;
    undo_stack_->setClean();
}

void ChapterListModel::reset(const ChapterList &chapters, const std::optional<QString> &file)
{
    set_all(chapters, file);
    undo_stack_->clear(); // clean from here
}

int ChapterListModel::add(const Chapter &chapter)
{
    // As an append followed by a stable sort of the whole list: after
    // everything of its time or earlier. A list held in file order (not
    // sorted) is sorted by the same step.
    const qint64 ms = time_to_ms(chapter.time).value_or(0);
    ChapterList sorted = chapters_;
    sort_by_time(sorted);
    const int row = row_for_time(sorted, ms);
    if (sorted == chapters_) {
        undo_stack_->push(new AddStep(this, row, chapter));
    } else {
        sorted.insert(row, chapter);
        undo_stack_->push(new ReplaceStep(this, QStringLiteral("Add"), chapters_, file_, sorted, file_));
    }
    return row;
}

void ChapterListModel::remove_rows(QList<int> rows)
{
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<std::pair<int, Chapter>> removed;
    removed.reserve(rows.size());
    for (const int row : std::as_const(rows))
        if (row >= 0 && row < chapters_.size())
            removed.append({row, chapters_[row]});
    if (removed.isEmpty())
        return;
    if (removed.size() == chapters_.size()) {
        replace(ChapterList(), QStringLiteral("Delete"));
        return;
    }
    undo_stack_->push(new RemoveStep(this, std::move(removed)));
}

void ChapterListModel::clear()
{
    if (!chapters_.isEmpty())
        replace(ChapterList(), QStringLiteral("Clear"));
}

bool ChapterListModel::set_name(int row, const QString &name)
{
    if (row < 0 || row >= chapters_.size() || chapters_[row].name == name)
        return false;
    const Chapter before = chapters_[row];
    undo_stack_->push(new EditStep(this, QStringLiteral("Rename"), row, before, row,
                                   Chapter{before.time, name}));
    return true;
}

std::optional<int> ChapterListModel::set_time(int row, const QString &time)
{
    if (row < 0 || row >= chapters_.size() || chapters_[row].time == time)
        return std::nullopt;
    const Chapter before = chapters_[row];
    // Its place among the others, as an add of the edited chapter would find it.
    ChapterList others = chapters_;
    others.removeAt(row);
    const qint64 ms = time_to_ms(time).value_or(0);
    int to = int(others.size());
    while (to > 0 && time_to_ms(others[to - 1].time).value_or(0) > ms)
        --to;
    undo_stack_->push(new EditStep(this, QStringLiteral("Edit Time"), row, before, to,
                                   Chapter{time, before.name}));
    return to;
}

void ChapterListModel::replace(const ChapterList &chapters, const QString &step_name,
                               const std::optional<std::optional<QString>> &file)
{
    const std::optional<QString> file_after = file ? *file : file_;
    if (chapters == chapters_ && file_after == file_)
        return;
    undo_stack_->push(new ReplaceStep(this, step_name, chapters_, file_, chapters, file_after));
}

void ChapterListModel::insert_at(int row, const Chapter &chapter)
{
    beginInsertRows(QModelIndex(), row, row);
    chapters_.insert(row, chapter);
    endInsertRows();
}

void ChapterListModel::remove_at(int row)
{
    beginRemoveRows(QModelIndex(), row, row);
    chapters_.removeAt(row);
    endRemoveRows();
}

void ChapterListModel::move_and_set(int from, int to, const Chapter &chapter)
{
    // "to" is the row the chapter ends on; a move's destination counts the
    // rows before the move.
    if (from != to)
        beginMoveRows(QModelIndex(), from, from, QModelIndex(), to > from ? to + 1 : to);
    chapters_.move(from, to);
    chapters_[to] = chapter;
    if (from != to)
        endMoveRows();
    emit dataChanged(index(to, TimeColumn), index(to, NameColumn));
}

void ChapterListModel::set_all(const ChapterList &chapters, const std::optional<QString> &file)
{
    beginResetModel();
    chapters_ = chapters;
    file_ = file;
    endResetModel();
}

int ChapterListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(chapters_.size());
}

int ChapterListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant ChapterListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= chapters_.size())
        return {};
    const Chapter &chapter = chapters_[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return index.column() == TimeColumn ? chapter.time : chapter.name;
    case Qt::ToolTipRole:
    case Qt::ForegroundRole:
        // A name longer than an MP4 holds is flagged where it shows.
        if (index.column() == NameColumn) {
            const QString too_long = mp4_name_length_note(chapter.name);
            if (too_long.isEmpty())
                return {};
            if (role == Qt::ToolTipRole)
                return too_long;
            return QBrush(QColor(Qt::red));
        }
        return {};
    default:
        return {};
    }
}

QVariant ChapterListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::UserRole)
        return column_id(section);
    if (role != Qt::DisplayRole)
        return {};
    switch (section) {
    case TimeColumn:
        return QStringLiteral("Time");
    case NameColumn:
        return QStringLiteral("Chapter Name");
    default:
        return {};
    }
}

Qt::ItemFlags ChapterListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsEditable;
}

bool ChapterListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.row() >= chapters_.size())
        return false;
    const QString text = value.toString().trimmed();
    if (index.column() == NameColumn) {
        if (text.isEmpty())
            return false;
        set_name(index.row(), text);
        return true;
    }
    const std::optional<qint64> ms = time_to_ms(text);
    if (!ms)
        return false;
    set_time(index.row(), ms_to_time(*ms));
    return true;
}

} // namespace sorvane
