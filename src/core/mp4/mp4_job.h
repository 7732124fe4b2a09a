#pragma once

// The MP4 job pipeline. A job is an input MP4 file and what is done with it:
// a report of the input and what the job makes of it, an output policy (the
// output's name suffix, the temporary files the write needs), the MP4Box run
// that writes the output, and the check of the output that counts as
// verified. The pipeline runs these steps for every job alike, reports the
// step under way, and handles Cancel, failures and clean-up once: an output
// that is not verified never stays, and temporary files never outlive the job.
//
// Jobs know nothing of windows: questions go to Mp4JobQuestions, and the end
// of a job is an Mp4JobOutcome that the window shows.

#include "core/chapters/chapter.h"
#include "core/files/failure.h"
#include "core/files/failure_messages.h"
#include "core/mp4/mp4box_runner.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

namespace sorvane {

class Mp4Command;

// A message box at the end of a job.
struct Mp4JobMessage {
    enum class Kind { Error, Info };
    Kind kind = Kind::Error;
    QString title;
    QString text;
    QString details; // shown folded away (MP4Box's whole output); may be empty

    friend bool operator==(const Mp4JobMessage &, const Mp4JobMessage &) = default;
};

// How a job ended, and what the user is told.
struct Mp4JobOutcome {
    enum class Kind {
        Done,      // the job did what it is for
        Ended,     // ended early without a failure: declined, or nothing to do
        Cancelled, // Cancel, or the window went away
        Failed,
    };
    Kind kind = Kind::Done;
    QString status; // the status line from now on; empty: it stays as it is
    std::optional<Mp4JobMessage> message;
};

// The questions a job may ask on its way; the window answers them.
class Mp4JobQuestions {
public:
    virtual ~Mp4JobQuestions() = default;
    // Something stands at the output path: whether it may be replaced.
    virtual bool replace_output(const QString &output_path) = 0;
    // A yes/no question of the job itself.
    virtual bool ask(const QString &title, const QString &text) = 0;
};

// A job: the steps that differ from one job to another. The pipeline calls
// them in order; any of them may end the job.
class Mp4Job {
public:
    Mp4Job(QString mp4box, QString input) : mp4box_(std::move(mp4box)), input_(std::move(input)) {}
    virtual ~Mp4Job() = default;

    const QString &mp4box() const { return mp4box_; }
    const QString &input() const { return input_; }

    // Which action's failure messages the job's failures show.
    virtual FailedAction action() const = 0;
    // The status while the input's report is read.
    virtual QString inspecting_status() const = 0;
    // What the job makes of the input's report: nothing to go on, or the end.
    virtual std::optional<Mp4JobOutcome> inspect(const QString &report,
                                                 Mp4JobQuestions &questions) = 0;

    // --- Jobs that write an MP4 file ---

    // The output's name: "{stem}{suffix}{ext}" next to the input. Empty for a
    // job that writes no MP4 file: the pipeline ends after inspect().
    virtual QString output_suffix() const { return {}; }
    // The temporary files the write needs, made before it.
    virtual MaybeFailure prepare() { return std::nullopt; }
    // The status while MP4Box writes, and its arguments.
    virtual QString writing_status() const { return {}; }
    virtual QStringList write_arguments(const QString &output) const;
    // The status of a job whose write or check failed: "Failed to ...".
    virtual QString failed_status() const { return {}; }
    // The check of the output's report: nothing when it is what the job
    // wrote, else the error box.
    virtual std::optional<Mp4JobMessage> verify(const QString &output_report) const;

    // The end of a job that went through (output: empty for a job that
    // writes none).
    virtual Mp4JobOutcome finish(const QString &output) = 0;

private:
    QString mp4box_;
    QString input_;
};

// Reports the step under way: the status line's text.
using Mp4JobProgress = std::function<void(const QString &status)>;

// Runs job on command (which must hold the lock): the input's report, the
// job's decision, the output's name and the question whether to replace what
// stands there, the temporary files, MP4Box's write, the output's report and
// its check. A failure or Cancel deletes an output that the job began to
// write; the job's temporary files are deleted when the job object goes.
// The caller keeps progress alive until the task ends.
QCoro::Task<Mp4JobOutcome> run_mp4_job(Mp4Job &job, Mp4Command &command,
                                       Mp4JobQuestions &questions, const Mp4JobProgress &progress);

// The outcome of a failure: an "Error" box with the job's failure message,
// and the status "Error".
Mp4JobOutcome failure_outcome(const Mp4Job &job, const Failure &failure);

} // namespace sorvane
