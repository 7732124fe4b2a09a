#pragma once

// The job queue: MP4 jobs for many files, run one after the other on the
// one-command lock that the tabs share, while the user works on. The queue
// owns its entries; a view shows them (gui/jobs/).
//
// Each job is the pipeline's (mp4_job.h): outputs are written to a temporary
// file and put in place only once verified, so a failure or Cancel never
// loses what stood at an output path. The batch's options answer a job's
// questions (what stands at an output path is replaced only when the batch
// says so, else the job is skipped), and a question of the job itself
// (chapters past a file's end) is answered No, which skips the file and keeps
// the question for the user to read. The one question put to the user: a
// file that appeared at an output the batch was allowed to replace, asked
// once per batch (set_asker).

#include "core/files/output_placement.h"
#include "core/jobs/job_options.h"
#include "core/mp4/mp4_job.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThreadPool>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace sorvane {

class Mp4CommandLock;

enum class JobState { Waiting, Running, Done, Failed, Cancelled, Skipped };

struct JobEntry {
    quint64 id = 0;
    QString input;
    JobOptions options;
    QString output; // where the job writes (job_output_path)
    // A batch that replaces existing outputs: the file that stood at output
    // when the batch was added, the only one the job may replace.
    std::optional<FileIdentity> agreed_output;
    quint64 batch = 0; // the entries added together share it
    JobState state = JobState::Waiting;
    // While it runs: the MP4Box run under way and how far it is (-1: not known).
    QString stage;
    int percent = -1;
    // Failed, skipped: why, in a few words; done: a note, if any.
    QString reason;
    // Failed: the error, with MP4Box's output as its details; skipped: what
    // the job found or asked, when there is more to read than the reason.
    std::optional<Mp4JobMessage> message;

    bool ended() const { return state != JobState::Waiting && state != JobState::Running; }
};

// The counts of a run of the queue, from its start until nothing is left to run.
struct JobRunCounts {
    int done = 0;
    int failed = 0;
    int skipped = 0;
    int cancelled = 0;

    // "12 done, 1 failed, 2 skipped" (", 1 cancelled" when any was).
    QString summary() const;
};

// What add() did with a batch.
struct JobsAdded {
    int waiting = 0;        // queued to run
    int skipped = 0;        // queued as skipped: its output is another job's input or output
    int already_queued = 0; // the same job waits or runs already: not added again
};

class JobQueue : public QObject {
    Q_OBJECT
public:
    // lock: the one-command lock that the tabs share (not owned; it must
    // outlive the queue).
    explicit JobQueue(Mp4CommandLock *lock, QObject *parent = nullptr);
    // Stops the running job; waiting jobs never start.
    ~JobQueue() override;

    // The program that the jobs start (empty: the one chosen in the
    // settings, else the one found when a job runs).
    void set_mp4box_path(const QString &path) { mp4box_path_ = path; }

    // Puts a question (title, text) to the user; true for Yes. Without one,
    // the answer is No.
    using Asker = std::function<bool(const QString &title, const QString &text)>;
    // A batch that replaces existing outputs finds another file at an output
    // than the one that stood there when it was added (before its job runs,
    // or while MP4Box writes): the asker is asked once for the batch whether
    // such files are replaced, and the answer holds for the rest of it.
    void set_asker(Asker asker) { asker_ = std::move(asker); }

    const QList<JobEntry> &entries() const { return entries_; }
    // The row of an entry, or -1.
    int row_of(quint64 id) const;

    // True from the first job of a run until nothing is left to run (also
    // while the queue waits for a command of a tab to end).
    bool running() const { return running_; }
    // Jobs that have not ended: waiting or running.
    int unfinished() const;
    // The counts of the run going on, or of the last one.
    const JobRunCounts &counts() const { return counts_; }

    // The outputs of a batch that exist already (files, or anything else
    // standing at the output path).
    QStringList existing_outputs(const QStringList &inputs, const JobOptions &options) const;

    // Adds a batch: a job per input (absolute paths), in order, and starts
    // the queue when it is idle. A job whose input and output a job that
    // waits or runs has already is not added again. A job is added as
    // skipped, with the name of the other job's file, when its output is
    // what another job (of the batch, or one that waits or runs) writes or
    // reads, or its input is what a job that waits or runs writes: no job
    // replaces another one's input, nor a file another job writes. With a
    // batch that replaces existing outputs, each job may replace only the
    // file that stands at its output now (the user was asked about it).
    JobsAdded add(const QStringList &inputs, const JobOptions &options);

    // The lock tells a command of a tab why it was refused: the queue runs.
    // Empty when the lock is free or a tab's command holds it.
    static QString refusal(const Mp4CommandLock *lock);

public slots:
    // Stops the running job (it ends as cancelled; its older output stays);
    // the queue goes on with the next.
    void cancel_running();
    // Cancels every waiting job and stops the running one.
    void cancel_all();
    // Removes an entry that does not run; false for a running one.
    bool remove(quint64 id);

signals:
    void entries_about_to_be_added(int first, int last);
    void entries_added();
    void entry_about_to_be_removed(int row);
    void entry_removed();
    // The state of an entry changed (and anything else about it).
    void entry_changed(int row);
    // Only the stage or the percentage of the running entry changed: many
    // times a second while MP4Box writes.
    void progress_changed(int row);
    void running_changed(bool running);
    // Nothing is left to run: the run's summary ("3 done, 1 failed, 0 skipped").
    void finished(const QString &summary);

private:
    void start_next();
    QCoro::Task<> run_entry(quint64 id);
    void update(quint64 id, const std::function<void(JobEntry &)> &change);
    void count(JobState state);
    bool replace_appeared(quint64 batch, const QString &output);

    QPointer<Mp4CommandLock> lock_;
    QString mp4box_path_;
    QList<JobEntry> entries_;
    quint64 next_id_ = 1;
    quint64 next_batch_ = 1;
    Asker asker_;
    QHash<quint64, bool> appeared_answers_; // per batch, once asked
    quint64 running_id_ = 0; // the entry whose job holds the lock, or 0
    bool running_ = false;
    bool waiting_for_lock_ = false;
    bool stopping_ = false; // the queue is going away
    JobRunCounts counts_;
    // Ended jobs go here, with their temporary folders, while the next job
    // runs: removing a folder can take milliseconds. A run ends (finished())
    // once they are gone.
    QThreadPool ended_jobs_;
};

} // namespace sorvane
