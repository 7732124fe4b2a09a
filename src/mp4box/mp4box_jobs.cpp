/*
 * Hands out the single MP4Box job: begin() gives a command while none is live, and the command's
 * destructor calls end(), which frees the job for the next one. In between, each run passes
 * hooks() along, through which the process and its progress come back to the job object. Commands
 * and hooks hold the job object only through QPointer, so it may go first; a command then counts
 * as cancelled.
 */
#include "mp4box/mp4box_jobs.h"

#include <QProcess>
#include <QTimer>

namespace sorvane {

Mp4BoxCommand::~Mp4BoxCommand()
{
    // Null for a refused or moved-from command, so end() runs once for each command begun.
    if (jobs_)
        jobs_->end();
}

bool Mp4BoxCommand::cancelled() const
{
    return !jobs_ || jobs_->cancelled();
}

QCoro::Task<Result<Mp4BoxRun>> Mp4BoxCommand::run(const QString &mp4box_path,
                                                  const QStringList &args)
{
    // A refused command stops here too, as its null jobs_ counts as cancelled; past this point
    // jobs_ is set.
    if (cancelled())
        co_return Mp4BoxRun{-1, {}, {}};
    // The job object may end while the run waits: only the pointer is kept.
    const QPointer<Mp4BoxJobs> jobs = jobs_;
    emit jobs->progress(QString(), -1);
    co_return co_await run_mp4box_command(mp4box_path, args, jobs->hooks());
}

QCoro::Task<Result<QString>> Mp4BoxCommand::info(const QString &mp4box_path,
                                                 const QString &input_file)
{
    if (cancelled())
        co_return QString();
    const QPointer<Mp4BoxJobs> jobs = jobs_;
    emit jobs->progress(QString(), -1);
    co_return co_await run_mp4box_info(mp4box_path, input_file, jobs->hooks());
}

Mp4BoxJobs::Mp4BoxJobs(QObject *parent) : QObject(parent), kill_timer_(new QTimer(this))
{
    kill_timer_->setSingleShot(true);
    kill_timer_->setInterval(KILL_DELAY_MS);
    connect(kill_timer_, &QTimer::timeout, this, [this] {
        if (process_ && process_->state() != QProcess::NotRunning)
            process_->kill();
    });
}

Mp4BoxJobs::~Mp4BoxJobs()
{
    // Set before the wait: QPointers to this object are cleared only in ~QObject, so a command
    // that asks during the wait still reads this flag.
    cancelled_ = true;
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(KILL_DELAY_MS);
    }
}

Mp4BoxCommand Mp4BoxJobs::begin(QObject *owner)
{
    if (busy_)
        return Mp4BoxCommand();
    busy_ = true;
    cancelled_ = false;
    owner_ = owner;
    emit busyChanged(true);
    return Mp4BoxCommand(this);
}

void Mp4BoxJobs::end()
{
    // A kill still pending from this command must not hit the process of the next one.
    kill_timer_->stop();
    // Cleared before the signals, so that a slot finds the job free. cancelled_ keeps its value
    // until the next begin().
    busy_ = false;
    owner_ = nullptr;
    process_ = nullptr;
    emit busyChanged(false);
    emit commandFinished();
}

qint64 Mp4BoxJobs::running_pid() const
{
    return process_ && process_->state() != QProcess::NotRunning ? process_->processId() : 0;
}

void Mp4BoxJobs::cancel()
{
    // A second cancel must not reach stop_process(), which would restart the timer and put the
    // kill off.
    if (!busy_ || cancelled_)
        return;
    cancelled_ = true;
    stop_process();
}

void Mp4BoxJobs::stop_process()
{
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->terminate();
        kill_timer_->start();
    }
}

Mp4BoxRunHooks Mp4BoxJobs::hooks()
{
    const QPointer<Mp4BoxJobs> self(this);
    return {[self](QProcess *process) {
                if (!self)
                    return;
                self->process_ = process;
                // Cancel pressed before the program was running.
                if (self->cancelled_)
                    self->stop_process();
            },
            [self](const ProgressPiece &piece) {
                if (self)
                    emit self->progress(piece.stage, piece.percent);
            }};
}

} // namespace sorvane
