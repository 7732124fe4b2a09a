/*
 * Lets one MP4Box command at a time hold a shared lock, and carries its progress and cancellation.
 * begin() hands out a command object, whose destructor gives the lock back through end(). While it
 * lives, its runs pass hooks to the process runner, which report the started process and its
 * progress to the lock. cancel() sets a flag and stops that process; later runs of the same
 * command see the flag and start nothing.
 */
#include "core/mp4/mp4_command_lock.h"

#include <QProcess>
#include <QTimer>

namespace sorvane {

Mp4Command::~Mp4Command()
{
    // A command refused by begin() has no lock, so its end cannot release the one another command
    // holds.
    if (lock_)
        lock_->end();
}

bool Mp4Command::cancelled() const
{
    // Having no lock counts as cancelled, so this one check also guards the uses of lock_ in the
    // other methods.
    return !lock_ || lock_->cancelled();
}

QCoro::Task<Result<Mp4BoxRun>> Mp4Command::run(const QString &mp4box_path,
                                                  const QStringList &args, const QString &stage,
                                                  const QString &working_directory)
{
    // Cancellation is no failure here: the caller gets a result holding -1 and must ask
    // cancelled() to tell why.
    if (cancelled())
        co_return Mp4BoxRun{-1, {}, {}};
    // The lock object may end while the run waits: only the pointer is kept.
    const QPointer<Mp4CommandLock> lock = lock_;
    emit lock->progress(stage, -1);
    co_return co_await run_mp4box_command(mp4box_path, args, lock->hooks(stage),
                                          working_directory);
}

void Mp4Command::show_stage(const QString &stage)
{
    if (!cancelled())
        emit lock_->progress(stage, -1);
}

QCoro::Task<Result<QString>> Mp4Command::info(const QString &mp4box_path,
                                                 const QString &input_file, const QString &stage)
{
    // As in run(), an empty text may mean cancelled rather than no information.
    if (cancelled())
        co_return QString();
    const QPointer<Mp4CommandLock> lock = lock_;
    emit lock->progress(stage, -1);
    co_return co_await run_mp4box_info(mp4box_path, input_file, lock->hooks(stage));
}

Mp4CommandLock::Mp4CommandLock(QObject *parent) : QObject(parent), kill_timer_(new QTimer(this))
{
    kill_timer_->setSingleShot(true);
    kill_timer_->setInterval(KILL_DELAY_MS);
    connect(kill_timer_, &QTimer::timeout, this, [this] {
        if (process_ && process_->state() != QProcess::NotRunning)
            process_->kill();
    });
}

Mp4CommandLock::~Mp4CommandLock()
{
    // Set before the wait, so that a start hook called from now on stops its process.
    cancelled_ = true;
    if (process_ && process_->state() != QProcess::NotRunning) {
        process_->kill();
        process_->waitForFinished(KILL_DELAY_MS);
    }
}

Mp4Command Mp4CommandLock::begin(QObject *owner)
{
    if (busy_)
        return Mp4Command();
    busy_ = true;
    // Cleared here and not in end(), so the flag of a cancelled command stays readable until the
    // next one begins.
    cancelled_ = false;
    owner_ = owner;
    emit busyChanged(true);
    return Mp4Command(this);
}

void Mp4CommandLock::end()
{
    // Without this, a kill still pending for this command could hit the process of the next.
    kill_timer_->stop();
    busy_ = false;
    owner_ = nullptr;
    process_ = nullptr;
    emit busyChanged(false);
    emit commandFinished();
}

qint64 Mp4CommandLock::running_pid() const
{
    return process_ && process_->state() != QProcess::NotRunning ? process_->processId() : 0;
}

void Mp4CommandLock::cancel()
{
    // A second cancel is ignored, so it cannot restart the kill delay.
    if (!busy_ || cancelled_)
        return;
    cancelled_ = true;
    stop_process();
}

void Mp4CommandLock::stop_process()
{
    // With no process running yet, the flag set by cancel() is all that remains; the start hook
    // acts on it.
    if (!process_ || process_->state() == QProcess::NotRunning)
        return;
    if (stop_mode_ == StopMode::KillAtOnce) {
        process_->kill();
        return;
    }
    // Asks the process to quit first; the timer kills it if it still runs after KILL_DELAY_MS.
    process_->terminate();
    kill_timer_->start();
}

Mp4BoxRunHooks Mp4CommandLock::hooks(const QString &stage)
{
    // The hooks may be called after the lock is gone, so they hold a guarded pointer and then do
    // nothing.
    const QPointer<Mp4CommandLock> self(this);
    return {[self](QProcess *process) {
                if (!self)
                    return;
                self->process_ = process;
                // Cancel pressed before the program was running.
                if (self->cancelled_)
                    self->stop_process();
            },
            [self, stage](const ProgressPiece &piece) {
                if (self)
                    emit self->progress(stage, piece.percent);
            }};
}

} // namespace sorvane
