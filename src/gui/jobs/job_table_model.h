#pragma once

// The job queue as a table: file, action, state and output per job. The
// queue (core/jobs/job_queue.h) owns the entries; the model only shows them.

#include <QAbstractTableModel>
#include <QPointer>

namespace sorvane {

class JobQueue;
struct JobEntry;

class JobTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { FileColumn, ActionColumn, StateColumn, OutputColumn, ColumnCount };

    explicit JobTableModel(JobQueue *queue, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    // Display: the file's and the output's names, the action, the state
    // ("Waiting", "Running 42%", "Done", "Failed: Not an MP4 file",
    // "Cancelled", "Skipped: Already has chapters"); tool tips: the full paths
    // and the whole state.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Shows the progress of the entry in row anew.
    void refresh_progress(int row);

    // The state column's text for an entry.
    static QString state_text(const JobEntry &entry);

private:
    QPointer<JobQueue> queue_;
};

} // namespace sorvane
