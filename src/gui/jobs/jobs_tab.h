#pragma once

// The Jobs tab: the job queue (core/jobs/job_queue.h) as a table, with its
// controls (Cancel of the running job, Cancel All, removing jobs that do not
// run, the details of a failure), the run's progress (the running job's own
// percentage is in its row), and the run's summary on the status line once
// nothing is left to run. Files and folders
// dropped on the tab, or picked with "Add Files…" and "Add Folder…", open
// the Add Jobs dialog.

#include "core/chapters/chapter.h"
#include "core/jobs/job_options.h"

#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace sorvane {

class AddJobsDialog;
class JobQueue;
class JobTableModel;
class Mp4CommandLock;

class JobsTab : public QWidget {
    Q_OBJECT
public:
    // queue: the queue the window keeps (it must outlive the tab); without
    // one, the tab has its own, on a one-command lock of its own.
    explicit JobsTab(QWidget *parent = nullptr, JobQueue *queue = nullptr);
    ~JobsTab() override;

    JobQueue *queue() const;
    QTableView *table() const { return table_; }
    // Where "Add the Creator's chapter list" takes the list from.
    void set_chapter_source(std::function<ChapterList()> source);
    // The Add Jobs dialog that is open, if any.
    AddJobsDialog *add_dialog() const;

public slots:
    // Opens the Add Jobs dialog without waiting for it (or brings the open
    // one to the front) with paths (files and folders) added to its batch and
    // action chosen; returns it.
    AddJobsDialog *open_add_dialog(const QStringList &paths, JobAction action);
    // Adds a batch to the queue. When outputs of the batch exist already,
    // asks once, over parent (nullptr: this tab), whether to replace them or
    // skip those files; false when that question was cancelled.
    bool add_jobs(const QStringList &files, const JobOptions &options, QWidget *parent = nullptr);
    // "Add Files…", "Add Folder…": the file dialogs, then the Add Jobs dialog.
    void add_files();
    void add_folder();
    // Files or folders dropped on the tab: the Add Jobs dialog with them.
    void open_dropped(const QList<QUrl> &urls);
    // "Details": the message of the job in row (-1: the current row): a
    // failure's error with MP4Box's output folded away, or what a skipped
    // job found.
    void show_details(int row = -1);
    // "Remove": the selected jobs that do not run.
    void remove_selected();

signals:
    // A batch went into the queue.
    void jobs_added();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void set_status(const QString &text);
    void update_controls();
    void show_progress();

    // Without a queue given: the tab's own (declared in this order, the
    // queue goes before the lock).
    Mp4CommandLock *own_lock_ = nullptr;
    std::unique_ptr<JobQueue> own_queue_;
    QPointer<JobQueue> queue_;
    std::function<ChapterList()> chapter_source_;
    JobAction last_action_ = JobAction::AddChapterList;
    QPointer<AddJobsDialog> add_dialog_;

    JobTableModel *model_ = nullptr;
    QTableView *table_ = nullptr;
    QWidget *progress_row_ = nullptr;
    QLabel *progress_label_ = nullptr;
    QProgressBar *progress_bar_ = nullptr;
    QPushButton *details_button_ = nullptr;
    QPushButton *remove_button_ = nullptr;
    QPushButton *cancel_button_ = nullptr;
    QPushButton *cancel_all_button_ = nullptr;
    QLabel *status_line_ = nullptr;
    // MP4Box reports its progress many times a second: the running job's
    // row and the progress row show it at most ten times a second.
    QTimer *progress_timer_ = nullptr;
    int progress_row_index_ = -1;
    // A job's end and the next one's start change two rows at once, between
    // two MP4Box runs: the progress row and the buttons follow on the next
    // turn of the event loop, once the next MP4Box runs (the progress bar
    // paints itself at once on every new value).
    QTimer *entries_timer_ = nullptr;
};

} // namespace sorvane
