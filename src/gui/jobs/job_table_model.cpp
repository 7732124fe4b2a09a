/*
 * Presents the entries of a JobQueue as a flat Qt table, one row for each entry, reading a cell
 * from the queue when a view asks for it. The queue's signals drive it: additions and removals are
 * announced before and after they happen, and row numbers are the queue's own indexes. Once queue_
 * is null, the table has no rows.
 */
#include "gui/jobs/job_table_model.h"

#include "core/files/files.h"
#include "core/jobs/job_queue.h"

#include <QDir>

namespace sorvane {

JobTableModel::JobTableModel(JobQueue *queue, QObject *parent)
    : QAbstractTableModel(parent), queue_(queue)
{
    // Qt needs the begin call before the entries change and the end call after it, so the queue's
    // signals must come in pairs. The range includes both ends: two jobs added to a queue of three
    // are rows 3 to 4.
    connect(queue, &JobQueue::entries_about_to_be_added, this,
            [this](int first, int last) { beginInsertRows(QModelIndex(), first, last); });
    connect(queue, &JobQueue::entries_added, this, [this] { endInsertRows(); });
    connect(queue, &JobQueue::entry_about_to_be_removed, this,
            [this](int row) { beginRemoveRows(QModelIndex(), row, row); });
    connect(queue, &JobQueue::entry_removed, this, [this] { endRemoveRows(); });
    // A job's file and action stay as they were added: only its state and
    // output change (and the Action column, sized to its contents, is not
    // measured again on every change).
    connect(queue, &JobQueue::entry_changed, this, [this](int row) {
        emit dataChanged(index(row, StateColumn), index(row, OutputColumn));
    });
    // The reset makes views drop their rows and ask again, so they keep no indexes into the queue
    // that is gone.
    connect(queue, &QObject::destroyed, this, [this] {
        beginResetModel();
        endResetModel();
    });
}

int JobTableModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() || !queue_ ? 0 : int(queue_->entries().size());
}

int JobTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

void JobTableModel::refresh_progress(int row)
{
    // A row outside the queue, such as -1, is ignored.
    if (row >= 0 && row < rowCount())
        emit dataChanged(index(row, StateColumn), index(row, StateColumn));
}

QString JobTableModel::state_text(const JobEntry &entry)
{
    const auto with_reason = [&entry](const QString &state) {
        // Both texts are filled in together, so a "%1" within the reason stays as it is. "Failed"
        // with the reason "disk full" gives "Failed: disk full".
        return entry.reason.isEmpty() ? state : QStringLiteral("%1: %2").arg(state, entry.reason);
    };
    switch (entry.state) {
    case JobState::Waiting:
        return QStringLiteral("Waiting");
    case JobState::Running:
        // A negative percent means that there is no figure to show: 45 gives "Running 45%", -1
        // just "Running".
        return entry.percent >= 0 ? QStringLiteral("Running %1%").arg(entry.percent)
                                  : QStringLiteral("Running");
    case JobState::Done:
        return with_reason(QStringLiteral("Done"));
    case JobState::Failed:
        return with_reason(QStringLiteral("Failed"));
    case JobState::Cancelled:
        return QStringLiteral("Cancelled");
    case JobState::Skipped:
        return with_reason(QStringLiteral("Skipped"));
    }
    return {};
}

QVariant JobTableModel::data(const QModelIndex &index, int role) const
{
    // An index can be invalid or lie past the end, and the entry may be read only after both are
    // ruled out.
    if (!queue_ || !index.isValid() || index.row() >= queue_->entries().size())
        return {};
    const JobEntry &entry = queue_->entries()[index.row()];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case FileColumn:
            return path_file_name(entry.input);
        case ActionColumn:
            return job_action_text(entry.options);
        case StateColumn:
            return state_text(entry);
        case OutputColumn:
            return path_file_name(entry.output);
        default:
            return {};
        }
    }
    if (role == Qt::ToolTipRole) {
        switch (index.column()) {
        case FileColumn:
            return QDir::toNativeSeparators(entry.input);
        case StateColumn:
            // A running job's stage comes first. Otherwise the state is shown, with the hint about
            // details only when the entry has a message to open.
            if (entry.state == JobState::Running && !entry.stage.isEmpty())
                return entry.stage;
            if (entry.message)
                return QStringLiteral("%1 (double-click for details)").arg(state_text(entry));
            return state_text(entry);
        case OutputColumn:
            return QDir::toNativeSeparators(entry.output);
        default:
            return {};
        }
    }
    return {};
}

QVariant JobTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case FileColumn:
        return QStringLiteral("File");
    case ActionColumn:
        return QStringLiteral("Action");
    case StateColumn:
        return QStringLiteral("State");
    case OutputColumn:
        return QStringLiteral("Output");
    default:
        return {};
    }
}

} // namespace sorvane
