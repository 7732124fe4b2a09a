#pragma once

// The one-command lock of the MP4 commands: all tabs share it, so that one
// MP4 command runs at a time (MP4Box is bound by the disk). It carries the
// running command's progress and stops it on Cancel.

#include "core/files/failure.h"
#include "core/mp4/mp4box_runner.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <utility>

class QProcess;
class QTimer;

namespace sorvane {

class Mp4CommandLock;

// One MP4 command: a sequence of MP4Box runs, holding the lock while it
// exists. Move-only; the command ends (and releases the lock) when it is
// destroyed.
class Mp4Command {
public:
    Mp4Command() = default; // refused: another command runs
    explicit Mp4Command(Mp4CommandLock *lock) : lock_(lock) {}
    Mp4Command(Mp4Command &&other) noexcept : lock_(std::exchange(other.lock_, nullptr)) {}
    Mp4Command &operator=(Mp4Command &&) = delete;
    ~Mp4Command();

    // False when the command was refused.
    explicit operator bool() const { return !lock_.isNull(); }

    // Whether the command was stopped: by Cancel, or by the end of the lock
    // object. A stopped command starts no more runs; what a run returns after
    // that means nothing.
    bool cancelled() const;

    // One MP4Box run of the command (see run_mp4box_command), reporting its
    // progress under the stage's name (what the run does, in the user's
    // words). A stopped command returns at once.
    // working_directory: where MP4Box runs (empty: this process's folder).
    QCoro::Task<Result<Mp4BoxRun>> run(const QString &mp4box_path, const QStringList &args,
                                       const QString &stage,
                                       const QString &working_directory = QString());
    // Shows the stage of work the command does in this process, between
    // runs (progress not known). A stopped command shows nothing.
    void show_stage(const QString &stage);
    // The information report (see run_mp4box_info).
    QCoro::Task<Result<QString>> info(const QString &mp4box_path, const QString &input_file,
                                      const QString &stage);

private:
    QPointer<Mp4CommandLock> lock_;
};

class Mp4CommandLock : public QObject {
    Q_OBJECT
public:
    // How Cancel stops MP4Box.
    enum class StopMode {
        // Asked to end, and killed when it has not ended within KILL_DELAY_MS.
        TerminateThenKill,
        // Killed at once. On Windows MP4Box is a console program, which never
        // receives the request to end that a terminate sends.
        KillAtOnce,
    };
    // MP4Box writes only temporary files, which a stop deletes: nothing is
    // lost by killing it at once.
    static constexpr StopMode DEFAULT_STOP_MODE = StopMode::KillAtOnce;

    explicit Mp4CommandLock(QObject *parent = nullptr);
    // Kills a run still going, and waits for it to end.
    ~Mp4CommandLock() override;

    // Starts a command for owner (the tab that shows its progress); a refused
    // command when one runs already.
    Mp4Command begin(QObject *owner);

    bool busy() const { return busy_; }
    // The tab of the running command, if any.
    QObject *owner() const { return owner_; }
    bool cancelled() const { return cancelled_; }
    // The process ID of the MP4Box run going on, or 0.
    qint64 running_pid() const;

    void set_stop_mode(StopMode mode) { stop_mode_ = mode; }
    StopMode stop_mode() const { return stop_mode_; }

    // Time between terminating MP4Box and killing it when it has not ended.
    static constexpr int KILL_DELAY_MS = 2000;

public slots:
    // Stops the command as the stop mode says. Nothing when no command runs.
    void cancel();

signals:
    void busyChanged(bool busy);
    // Progress of the running command: the stage's name and how far it is;
    // percent -1 while it is not known yet. Each MP4Box run starts with
    // percent -1.
    void progress(const QString &stage, int percent);
    // The command has ended, however it ended.
    void commandFinished();

private:
    friend class Mp4Command;
    void end();
    void stop_process();
    Mp4BoxRunHooks hooks(const QString &stage);

    bool busy_ = false;
    bool cancelled_ = false;
    StopMode stop_mode_ = DEFAULT_STOP_MODE;
    QPointer<QObject> owner_;
    QPointer<QProcess> process_;
    QTimer *kill_timer_ = nullptr;
};

} // namespace sorvane
