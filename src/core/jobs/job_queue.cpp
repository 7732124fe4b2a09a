#include "core/jobs/job_queue.h"

#include "core/chapters/chapter_text_file.h"
#include "core/files/failure_messages.h"
#include "core/files/files.h"
#include "core/jobs/queued_job.h"
#include "core/mp4/mp4_command_lock.h"
#include "core/mp4/mp4_jobs.h"
#include "core/text/text_codec.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <utility>

namespace sorvane {

namespace {

// The question AddChaptersJob asks about a file with chapters. A batch that
// does not skip such files has them replaced in the copy.
const QString EXISTING_CHAPTERS_TITLE = QStringLiteral("Existing Chapters Found");
const QString OUTPUT_EXISTS = QStringLiteral("Output exists");

QString clean_path(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool something_stands_at(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

Mp4JobMessage output_exists_message(const QString &output)
{
    return {Mp4JobMessage::Kind::Info, OUTPUT_EXISTS,
            QStringLiteral("The output exists already and this batch keeps existing outputs:\n%1")
                .arg(QDir::toNativeSeparators(output)),
            QString()};
}

Mp4JobMessage output_appeared_message(const QString &output)
{
    return {Mp4JobMessage::Kind::Info, QStringLiteral("Output appeared"),
            QStringLiteral("Another file stands at the output than the one this batch was allowed "
                           "to replace; it was kept:\n%1")
                .arg(QDir::toNativeSeparators(output)),
            QString()};
}

QString output_appeared_question(const QString &output)
{
    return QStringLiteral("Another file stands at an output of this batch than the one that stood "
                          "there when the batch was added:\n%1\n\nReplace it? The answer holds for "
                          "every such file of this batch.")
        .arg(QDir::toNativeSeparators(output));
}

// The answers of a batch to the questions of its jobs. What stands at the
// output is replaced only when the batch replaces existing outputs and it
// is the file that stood there when the batch was added, or the user said
// (once for the batch) that files appearing there are replaced too.
class BatchAnswers final : public Mp4JobQuestions {
public:
    BatchAnswers(bool replace, std::optional<FileIdentity> agreed,
                 std::function<bool(const QString &)> replace_appeared)
        : replace_(replace), agreed_(agreed), replace_appeared_(std::move(replace_appeared))
    {
    }

    bool replace_output(const QString &output_path) override
    {
        if (!replace_) {
            declined_ = output_exists_message(output_path);
            return false;
        }
        if (agreed_ && *agreed_ == file_identity(output_path))
            return true;
        if (replace_appeared_(output_path))
            return true;
        declined_ = output_appeared_message(output_path);
        return false;
    }
    bool ask(const QString &title, const QString &text) override
    {
        if (title == EXISTING_CHAPTERS_TITLE)
            return true;
        declined_ = Mp4JobMessage{Mp4JobMessage::Kind::Info, title, text, QString()};
        return false;
    }

    // The question answered No, when one was.
    const std::optional<Mp4JobMessage> &declined() const { return declined_; }

private:
    bool replace_;
    std::optional<FileIdentity> agreed_;
    std::function<bool(const QString &)> replace_appeared_;
    std::optional<Mp4JobMessage> declined_;
};

// A failure in a few words: the outcome's status where it names the
// failure ("Not an MP4 file"); else its message's first line, with the line
// after it when the first ends in a colon ("MP4Box failed: Error: ...").
QString failure_reason(const Mp4JobOutcome &outcome)
{
    const QString &status = outcome.status;
    if (!status.isEmpty() && status != QLatin1String("Error")
        && !status.startsWith(QLatin1String("Failed to")))
        return status;
    if (outcome.message) {
        const QStringList lines = outcome.message->text.split(QLatin1Char('\n'));
        QString reason = lines.value(0).trimmed();
        if (reason.endsWith(QLatin1Char(':')) && !lines.value(1).trimmed().isEmpty())
            reason += QLatin1Char(' ') + lines.value(1).trimmed();
        if (!reason.isEmpty())
            return reason;
    }
    return status.isEmpty() ? QStringLiteral("Failed") : status;
}

// Saves what an extraction found as a chapter text file at output.
Mp4JobOutcome save_extracted(const ExtractChaptersJob &job, const QString &output)
{
    if (const MaybeFailure failure = write_text_file_atomically(
            output, format_chapter_text(job.chapters(), platform_line_end())))
        return {Mp4JobOutcome::Kind::Failed, QStringLiteral("Error saving chapters"),
                Mp4JobMessage{Mp4JobMessage::Kind::Error, QStringLiteral("Error"),
                              failure_message(FailedAction::SaveExtracted, *failure, output),
                              QString()}};
    return {Mp4JobOutcome::Kind::Done, QString(), std::nullopt};
}

} // namespace

QString JobRunCounts::summary() const
{
    QString text = QStringLiteral("%1 done, %2 failed, %3 skipped").arg(done).arg(failed).arg(skipped);
    if (cancelled > 0)
        text += QStringLiteral(", %1 cancelled").arg(cancelled);
    return text;
}

JobQueue::JobQueue(Mp4CommandLock *lock, QObject *parent) : QObject(parent), lock_(lock)
{
    ended_jobs_.setMaxThreadCount(1);
    connect(lock, &Mp4CommandLock::progress, this, [this](const QString &stage, int percent) {
        if (!running_id_ || !lock_ || lock_->owner() != this)
            return;
        const int row = row_of(running_id_);
        if (row < 0)
            return;
        JobEntry &entry = entries_[row];
        if (entry.stage == stage && entry.percent == percent)
            return;
        entry.stage = stage;
        entry.percent = percent;
        emit progress_changed(row);
    });
    // A tab's command has ended: the queue's turn. Queued, so that the
    // command has wholly ended first.
    connect(lock, &Mp4CommandLock::commandFinished, this, [this] {
        if (waiting_for_lock_)
            start_next();
    }, Qt::QueuedConnection);
}

JobQueue::~JobQueue()
{
    stopping_ = true;
    if (running_id_ && lock_ && lock_->owner() == this)
        lock_->cancel();
}

int JobQueue::row_of(quint64 id) const
{
    for (int row = 0; row < entries_.size(); ++row) {
        if (entries_[row].id == id)
            return row;
    }
    return -1;
}

int JobQueue::unfinished() const
{
    return int(std::count_if(entries_.cbegin(), entries_.cend(),
                             [](const JobEntry &entry) { return !entry.ended(); }));
}

QStringList JobQueue::existing_outputs(const QStringList &inputs, const JobOptions &options) const
{
    QStringList existing;
    for (const QString &input : inputs) {
        const QString output = clean_path(job_output_path(input, options));
        if (something_stands_at(output) && !existing.contains(output))
            existing << output;
    }
    return existing;
}

JobsAdded JobQueue::add(const QStringList &inputs, const JobOptions &options)
{
    JobsAdded added;
    QSet<QString> outputs;                   // written by jobs that have not ended
    QSet<QString> read;                      // read by those jobs and by the batch's
    QSet<QPair<QString, QString>> jobs;      // (input, output) of those jobs
    for (const JobEntry &entry : std::as_const(entries_)) {
        if (entry.ended())
            continue;
        outputs.insert(entry.output);
        read.insert(entry.input);
        jobs.insert({entry.input, entry.output});
    }
    const QSet<QString> queued_outputs = outputs; // of jobs added before this batch
    const quint64 batch = next_batch_++;
    for (const QString &given : inputs)
        read.insert(clean_path(given));
    QList<JobEntry> fresh;
    for (const QString &given : inputs) {
        JobEntry entry;
        entry.input = clean_path(given);
        entry.options = options;
        entry.batch = batch;
        entry.output = clean_path(job_output_path(entry.input, options));
        if (jobs.contains({entry.input, entry.output})) {
            ++added.already_queued;
            continue;
        }
        jobs.insert({entry.input, entry.output});
        if (outputs.contains(entry.output)) {
            entry.state = JobState::Skipped;
            entry.reason = QStringLiteral("Another job writes the same output");
        } else if (read.contains(entry.output)) {
            entry.state = JobState::Skipped;
            entry.reason = QStringLiteral("Its output is another job's input: %1")
                               .arg(path_file_name(entry.output));
        } else if (queued_outputs.contains(entry.input)) {
            entry.state = JobState::Skipped;
            entry.reason = QStringLiteral("Its input is another job's output: %1")
                               .arg(path_file_name(entry.input));
        }
        if (entry.state == JobState::Skipped) {
            ++added.skipped;
        } else {
            outputs.insert(entry.output);
            ++added.waiting;
            if (options.replace_existing) {
                // The user agreed to replace what stands there now, and only that.
                const FileIdentity standing = file_identity(entry.output);
                if (standing.exists)
                    entry.agreed_output = standing;
            }
        }
        entry.id = next_id_++;
        fresh.append(std::move(entry));
    }
    if (fresh.isEmpty())
        return added;

    if (!running_) {
        running_ = true;
        counts_ = {};
        emit running_changed(true);
    }
    const int first = int(entries_.size());
    emit entries_about_to_be_added(first, first + int(fresh.size()) - 1);
    entries_.append(fresh);
    emit entries_added();
    for (const JobEntry &entry : std::as_const(fresh)) {
        if (entry.state == JobState::Skipped)
            count(JobState::Skipped);
    }
    start_next();
    return added;
}

QString JobQueue::refusal(const Mp4CommandLock *lock)
{
    if (!lock || !lock->busy() || !qobject_cast<JobQueue *>(lock->owner()))
        return {};
    return QStringLiteral("The job queue is running: this command can run once the queue has "
                          "ended or is cancelled (Jobs tab)");
}

void JobQueue::cancel_running()
{
    if (running_id_ && lock_ && lock_->owner() == this)
        lock_->cancel();
}

void JobQueue::cancel_all()
{
    for (JobEntry &entry : entries_) {
        if (entry.state != JobState::Waiting)
            continue;
        entry.state = JobState::Cancelled;
        count(JobState::Cancelled);
        emit entry_changed(row_of(entry.id));
    }
    cancel_running();
    // Waiting for a tab's command: the run ends now.
    start_next();
}

bool JobQueue::remove(quint64 id)
{
    const int row = row_of(id);
    if (row < 0 || entries_[row].state == JobState::Running)
        return false;
    emit entry_about_to_be_removed(row);
    entries_.removeAt(row);
    emit entry_removed();
    // The last waiting job may have gone.
    start_next();
    return true;
}

void JobQueue::start_next()
{
    if (stopping_ || running_id_ != 0)
        return;
    const auto next = std::find_if(entries_.cbegin(), entries_.cend(), [](const JobEntry &entry) {
        return entry.state == JobState::Waiting;
    });
    if (next == entries_.cend()) {
        waiting_for_lock_ = false;
        if (running_) {
            // Nothing of the run is left once it has ended.
            ended_jobs_.waitForDone();
            appeared_answers_.clear();
            running_ = false;
            emit running_changed(false);
            emit finished(counts_.summary());
        }
        return;
    }
    if (!lock_)
        return;
    if (lock_->busy()) {
        // A tab's command runs: the queue goes on once it has ended.
        waiting_for_lock_ = true;
        return;
    }
    waiting_for_lock_ = false;
    run_entry(next->id);
}

QCoro::Task<> JobQueue::run_entry(quint64 id)
{
    // The queue may go away while a job runs: its job is stopped, and what
    // the job returns then is not recorded.
    const QPointer<JobQueue> self(this);
    const JobEntry entry = entries_.value(row_of(id));
    running_id_ = id;
    update(id, [](JobEntry &running) {
        running.state = JobState::Running;
        running.stage.clear();
        running.percent = -1;
    });

    auto job = std::make_unique<QueuedJob>(mp4box_path_, entry.input, entry.options);
    job->set_folder_goes_with_job(true);
    BatchAnswers answers(entry.options.replace_existing, entry.agreed_output,
                         [self, batch = entry.batch](const QString &output) {
                             return self && self->replace_appeared(batch, output);
                         });
    const Mp4JobProgress progress = [](const QString &) {}; // the lock's progress is shown
    const bool extracting = entry.options.action == JobAction::ExtractChapters;
    Mp4JobOutcome outcome;
    {
        Mp4Command command = lock_->begin(this);
        // An extraction writes no MP4 file: its chapter text file keeps to
        // the rule for outputs here, before and after MP4Box reads the file.
        const auto text_output_kept = [&] {
            return extracting && !entry.options.replace_existing
                   && something_stands_at(entry.output);
        };
        if (text_output_kept()) {
            answers.replace_output(entry.output);
            outcome = {Mp4JobOutcome::Kind::Ended, QString(), std::nullopt};
        } else {
            outcome = co_await run_mp4_job(*job, command, answers, progress);
            if (!self)
                co_return;
            if (extracting && outcome.kind == Mp4JobOutcome::Kind::Done) {
                if (text_output_kept()) {
                    answers.replace_output(entry.output);
                    outcome = {Mp4JobOutcome::Kind::Ended, QString(), std::nullopt};
                } else {
                    outcome = save_extracted(*job->extraction(), entry.output);
                }
            }
        }
    }
    if (!self)
        co_return;

    JobState state = JobState::Done;
    QString reason;
    std::optional<Mp4JobMessage> message = outcome.message;
    switch (outcome.kind) {
    case Mp4JobOutcome::Kind::Done:
        if (job->addition())
            reason = QStringLiteral("%1 chapters").arg(job->addition()->chapters().size());
        if (job->extraction()) {
            reason = QStringLiteral("%1 chapters").arg(job->extraction()->chapters().size());
            if (!job->extraction()->note().isEmpty())
                reason += QStringLiteral(" (%1)").arg(job->extraction()->note());
        }
        message.reset();
        break;
    case Mp4JobOutcome::Kind::Cancelled:
        state = JobState::Cancelled;
        message.reset();
        break;
    case Mp4JobOutcome::Kind::Failed:
        state = JobState::Failed;
        reason = failure_reason(outcome);
        break;
    case Mp4JobOutcome::Kind::Ended:
        state = JobState::Skipped;
        if (answers.declined()) {
            reason = answers.declined()->title;
            message = answers.declined();
        } else {
            reason = outcome.status;
        }
        break;
    }
    running_id_ = 0;
    update(id, [&](JobEntry &ended) {
        ended.state = state;
        ended.stage.clear();
        ended.percent = -1;
        ended.reason = reason;
        ended.message = message;
    });
    count(state);
    // The job and its temporary folders go on another thread while the next
    // job starts; the end of the run waits for them.
    QueuedJob *ended = job.release();
    ended_jobs_.start([ended] { delete ended; });
    // On the next turn of the event loop: a job that ends without waiting for
    // anything (a file skipped as read in process) would otherwise start the
    // next one from within itself, one call deeper per file.
    QMetaObject::invokeMethod(this, &JobQueue::start_next, Qt::QueuedConnection);
}

bool JobQueue::replace_appeared(quint64 batch, const QString &output)
{
    if (const auto known = appeared_answers_.constFind(batch); known != appeared_answers_.cend())
        return *known;
    if (!asker_)
        return false;
    // The queue may go away while the question is open: its answer is No then.
    const QPointer<JobQueue> self(this);
    const bool yes = asker_(QStringLiteral("Output Appeared"), output_appeared_question(output));
    if (!self)
        return false;
    appeared_answers_.insert(batch, yes);
    return yes;
}

void JobQueue::update(quint64 id, const std::function<void(JobEntry &)> &change)
{
    const int row = row_of(id);
    if (row < 0)
        return;
    change(entries_[row]);
    emit entry_changed(row);
}

void JobQueue::count(JobState state)
{
    switch (state) {
    case JobState::Done:
        ++counts_.done;
        break;
    case JobState::Failed:
        ++counts_.failed;
        break;
    case JobState::Skipped:
        ++counts_.skipped;
        break;
    case JobState::Cancelled:
        ++counts_.cancelled;
        break;
    case JobState::Waiting:
    case JobState::Running:
        break;
    }
}

} // namespace sorvane
