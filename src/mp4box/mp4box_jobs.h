#pragma once

// The MP4 commands of all tabs share one MP4Box job: one command at a time,
// its progress, and stopping it.

#include "common/failure.h"
#include "mp4box/mp4box_runner.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <utility>

class QProcess;
class QTimer;

namespace sorvane {

class Mp4BoxJobs;

// One MP4 command: a sequence of MP4Box runs. While it exists, no other command
// starts. Move-only; the command ends when it is destroyed.
class Mp4BoxCommand {
public:
    Mp4BoxCommand() = default; // refused: another command runs
    explicit Mp4BoxCommand(Mp4BoxJobs *jobs) : jobs_(jobs) {}
    Mp4BoxCommand(Mp4BoxCommand &&other) noexcept : jobs_(std::exchange(other.jobs_, nullptr)) {}
    Mp4BoxCommand &operator=(Mp4BoxCommand &&) = delete;
    ~Mp4BoxCommand();

    // False when the command was refused.
    explicit operator bool() const { return !jobs_.isNull(); }

    // Whether the command was stopped: by Cancel, or by the end of the job
    // object. A stopped command starts no more runs; what a run returns after
    // that means nothing.
    bool cancelled() const;

    // One MP4Box run of the command (see run_mp4box_command), reporting its
    // progress. A stopped command returns at once.
    QCoro::Task<Result<Mp4BoxRun>> run(const QString &mp4box_path, const QStringList &args);
    // The information report (see run_mp4box_info).
    QCoro::Task<Result<QString>> info(const QString &mp4box_path, const QString &input_file);

private:
    QPointer<Mp4BoxJobs> jobs_;
};

class Mp4BoxJobs : public QObject {
    Q_OBJECT
public:
    explicit Mp4BoxJobs(QObject *parent = nullptr);
    // Kills a run still going, and waits for it to end.
    ~Mp4BoxJobs() override;

    // Starts a command for owner (the tab that shows its progress); a refused
    // command when one runs already.
    Mp4BoxCommand begin(QObject *owner);

    bool busy() const { return busy_; }
    // The tab of the running command, if any.
    QObject *owner() const { return owner_; }
    bool cancelled() const { return cancelled_; }
    // The process ID of the MP4Box run going on, or 0.
    qint64 running_pid() const;

    // Time between terminating MP4Box and killing it when it has not ended.
    static constexpr int KILL_DELAY_MS = 2000;

public slots:
    // Stops the command: MP4Box is asked to end, and killed when it has not
    // ended within KILL_DELAY_MS. Nothing when no command runs.
    void cancel();

signals:
    void busyChanged(bool busy);
    // Progress of the running command: the stage's name and how far it is;
    // percent -1 (and an empty stage) while it is not known yet.
    void progress(const QString &stage, int percent);
    // The command has ended, however it ended.
    void commandFinished();

private:
    friend class Mp4BoxCommand;
    void end();
    void stop_process();
    Mp4BoxRunHooks hooks();

    bool busy_ = false;
    bool cancelled_ = false;
    QPointer<QObject> owner_;
    QPointer<QProcess> process_;
    QTimer *kill_timer_ = nullptr;
};

} // namespace sorvane
