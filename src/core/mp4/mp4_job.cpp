#include "core/mp4/mp4_job.h"

#include "core/files/files.h"
#include "core/mp4/mp4_command_lock.h"
#include "core/mp4/mp4box_messages.h"

#include <QFileInfo>

namespace sorvane {

namespace {

const QString ERROR_TITLE = QStringLiteral("Error");

// The output the pipeline writes: deleted on every way out but success, once
// it is the job's.
class OwnedOutput {
public:
    ~OwnedOutput()
    {
        if (!kept_ && !path_.isEmpty())
            delete_file(path_); // a failure here is ignored
    }
    void take(const QString &path) { path_ = path; }
    const QString &path() const { return path_; }
    void keep() { kept_ = true; }

private:
    QString path_;
    bool kept_ = false;
};

Mp4JobOutcome cancelled()
{
    return {Mp4JobOutcome::Kind::Cancelled, QStringLiteral("Cancelled"), std::nullopt};
}

} // namespace

QStringList Mp4Job::write_arguments(const QString &) const
{
    return {};
}

std::optional<Mp4JobMessage> Mp4Job::verify(const QString &) const
{
    return std::nullopt;
}

Mp4JobOutcome failure_outcome(const Mp4Job &job, const Failure &failure)
{
    return {Mp4JobOutcome::Kind::Failed, QStringLiteral("Error"),
            Mp4JobMessage{Mp4JobMessage::Kind::Error, ERROR_TITLE,
                          failure_message(job.action(), failure), QString()}};
}

QCoro::Task<Mp4JobOutcome> run_mp4_job(Mp4Job &job, Mp4Command &command,
                                       Mp4JobQuestions &questions, const Mp4JobProgress &progress)
{
    // After each run: a stopped command (Cancel, or the window went away)
    // shows nothing but "Cancelled", and the output goes with `output`.
    OwnedOutput output;

    progress(job.inspecting_status());
    const Result<QString> report = co_await command.info(job.mp4box(), job.input());
    if (command.cancelled())
        co_return cancelled();
    if (!report)
        co_return failure_outcome(job, report.failure());
    if (std::optional<Mp4JobOutcome> end = job.inspect(report.value(), questions))
        co_return std::move(*end);

    const QString suffix = job.output_suffix();
    if (suffix.isEmpty())
        co_return job.finish(QString());

    const QString output_path = output_path_for(job.input(), suffix);
    const QFileInfo existing(output_path);
    if ((existing.exists() || existing.isSymLink()) && !questions.replace_output(output_path))
        co_return Mp4JobOutcome{Mp4JobOutcome::Kind::Ended, QString(), std::nullopt};
    output.take(output_path);
    if (const MaybeFailure failure = keep_input_apart(output_path, job.input()))
        co_return failure_outcome(job, *failure);
    if (const MaybeFailure failure = job.prepare())
        co_return failure_outcome(job, *failure);

    progress(job.writing_status());
    const Result<Mp4BoxRun> run = co_await command.run(job.mp4box(), job.write_arguments(output_path));
    if (command.cancelled())
        co_return cancelled();
    if (!run)
        co_return failure_outcome(job, run.failure());
    // A run that ends well but leaves no output (its folder vanished, say)
    // failed all the same.
    if (run->exit_status != 0 || !QFileInfo::exists(output_path)) {
        Mp4BoxFailureBox box = mp4box_failure_box(run->standard_error);
        if (run->exit_status == 0)
            box.text += QStringLiteral("No output file was written: %1")
                            .arg(path_file_name(output_path));
        co_return Mp4JobOutcome{
            Mp4JobOutcome::Kind::Failed, job.failed_status(),
            Mp4JobMessage{Mp4JobMessage::Kind::Error, ERROR_TITLE, box.text, box.details}};
    }

    // Success only for an output that holds what the job wrote.
    const Result<QString> written = co_await command.info(job.mp4box(), output_path);
    if (command.cancelled())
        co_return cancelled();
    if (!written)
        co_return failure_outcome(job, written.failure());
    if (std::optional<Mp4JobMessage> difference = job.verify(written.value()))
        co_return Mp4JobOutcome{Mp4JobOutcome::Kind::Failed, job.failed_status(),
                                std::move(*difference)};
    output.keep();
    co_return job.finish(output_path);
}

} // namespace sorvane
