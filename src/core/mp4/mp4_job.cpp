#include "core/mp4/mp4_job.h"

#include "core/files/files.h"
#include "core/mp4/mp4_chapter_reader.h"
#include "core/mp4/mp4_command_lock.h"
#include "core/mp4/mp4box_messages.h"
#include "core/mp4/mp4box_report.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

namespace sorvane {

namespace {

const QString ERROR_TITLE = QStringLiteral("Error");

// The temporary output that MP4Box writes: deleted with its folder on every
// way out but success, where it has taken the output's place.
class TemporaryOutput {
public:
    ~TemporaryOutput() { discard_temporary_output(path_); }
    void take(const QString &path) { path_ = path; }
    const QString &path() const { return path_; }
    void placed() { path_.clear(); }

private:
    QString path_;
};

Mp4JobOutcome cancelled()
{
    return {Mp4JobOutcome::Kind::Cancelled, QStringLiteral("Cancelled"), std::nullopt};
}

// The outcome for an input that MP4Box could not read as an MP4 file (its
// report shows no movie): an "Error" box naming the file, with MP4Box's own
// message lines.
Mp4JobOutcome unreadable_input_outcome(const QString &input, const QString &report)
{
    QString said = mp4box_message_lines(report).trimmed();
    if (said.isEmpty())
        said = QStringLiteral("MP4Box found no movie in it.");
    return {Mp4JobOutcome::Kind::Failed, QStringLiteral("Not an MP4 file"),
            Mp4JobMessage{Mp4JobMessage::Kind::Error, ERROR_TITLE,
                          QStringLiteral("The file could not be read as an MP4 file:\n%1\n\n%2")
                              .arg(path_file_name(input), said),
                          strip_terminal_escapes(report)}};
}

} // namespace

Mp4Job::Mp4Job(QString mp4box, QString input) : mp4box_(std::move(mp4box)), input_(std::move(input))
{
}

Mp4Job::~Mp4Job()
{
    if (!emptied_folder_.isEmpty())
        QDir().rmdir(emptied_folder_);
}

QString Mp4Job::output_path() const
{
    const QString suffix = output_suffix();
    if (suffix.isEmpty())
        return {};
    const QString beside_input = output_path_for(input_, suffix);
    if (output_folder_.isEmpty())
        return beside_input;
    return QDir(output_folder_).filePath(path_file_name(beside_input));
}

QStringList Mp4Job::write_arguments(const QString &) const
{
    return {};
}

QStringList Mp4Job::check_arguments(const QString &output) const
{
    return {QStringLiteral("-info"), output};
}

std::optional<Mp4ChapterFile> read_input_in_process(const QString &input)
{
    Result<Mp4ChapterFile> read = read_mp4_chapters(input);
    if (!read || read->fragmented || read->timescale == 0)
        return std::nullopt;
    return std::move(read.value());
}

std::optional<Mp4Job::InProcessInspection> Mp4Job::inspect_in_process(Mp4JobQuestions &questions)
{
    if (!reads_input_in_process())
        return std::nullopt;
    const std::optional<Mp4ChapterFile> read = read_input_in_process(input());
    if (!read)
        return std::nullopt;
    return inspect_read(*read, questions);
}

std::optional<Mp4Job::InProcessInspection> Mp4Job::inspect_read(const Mp4ChapterFile &,
                                                                Mp4JobQuestions &)
{
    return std::nullopt;
}

std::optional<Mp4Job::InProcessCheck> Mp4Job::check_in_process(const QString &)
{
    return std::nullopt;
}

QCoro::Task<std::optional<Mp4JobMessage>> Mp4Job::verify(Mp4Command &, const QString &,
                                                         const Mp4BoxRun &)
{
    co_return std::nullopt;
}

std::optional<QString> Mp4Job::temporary_folder()
{
    if (!temporary_folder_)
        temporary_folder_ = std::make_unique<QTemporaryDir>(
            QDir(system_temporary_folder()).filePath(QStringLiteral("sorvane-XXXXXX")));
    if (!temporary_folder_->isValid())
        return std::nullopt;
    return temporary_folder_->path();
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
    // shows nothing but "Cancelled", and the temporary file goes with
    // `written`.
    TemporaryOutput written;

    progress(job.inspecting_status());
    const QString reading = QStringLiteral("Reading %1").arg(path_file_name(job.input()));
    command.show_stage(reading);
    std::optional<Mp4JobOutcome> end;
    if (std::optional<Mp4Job::InProcessInspection> read = job.inspect_in_process(questions)) {
        end = std::move(read->end);
    } else {
        const Result<QString> report = co_await command.info(job.mp4box(), job.input(), reading);
        if (command.cancelled())
            co_return cancelled();
        if (!report)
            co_return failure_outcome(job, report.failure());
        // No job works on a file that MP4Box reads no movie from.
        if (!read_movie_facts(report.value()).iso_media)
            co_return unreadable_input_outcome(job.input(), report.value());
        end = co_await job.inspect(command, report.value(), questions);
    }
    if (command.cancelled())
        co_return cancelled();
    if (end)
        co_return std::move(*end);

    const QString output_path = job.output_path();
    if (output_path.isEmpty())
        co_return job.finish(QString());

    const QFileInfo existing(output_path);
    if ((existing.exists() || existing.isSymLink()) && !questions.replace_output(output_path))
        co_return Mp4JobOutcome{Mp4JobOutcome::Kind::Ended, QString(), std::nullopt};
    const Result<QString> temporary = create_temporary_output(output_path);
    if (!temporary)
        co_return failure_outcome(job, temporary.failure());
    written.take(temporary.value());
    if (const MaybeFailure failure = job.prepare())
        co_return failure_outcome(job, *failure);

    progress(job.writing_status());
    const Result<Mp4BoxRun> run =
        co_await command.run(job.mp4box(), job.write_arguments(written.path()),
                             QStringLiteral("Writing %1").arg(path_file_name(output_path)),
                             job.working_directory());
    if (command.cancelled())
        co_return cancelled();
    if (!run)
        co_return failure_outcome(job, run.failure());
    // A run that ends well but writes nothing failed all the same.
    const QFileInfo written_file(written.path());
    if (run->exit_status != 0 || !written_file.isFile() || written_file.size() == 0) {
        Mp4BoxFailureBox box = mp4box_failure_box(run->standard_error);
        if (run->exit_status == 0)
            box.text += QStringLiteral("No output file was written: %1")
                            .arg(path_file_name(output_path));
        co_return Mp4JobOutcome{
            Mp4JobOutcome::Kind::Failed, job.failed_status(),
            Mp4JobMessage{Mp4JobMessage::Kind::Error, ERROR_TITLE, box.text, box.details}};
    }

    // Success only for a file that holds what the job wrote: read here when
    // the job can, else by MP4Box.
    const QString checking = QStringLiteral("Checking the new file");
    command.show_stage(checking);
    std::optional<Mp4JobMessage> difference;
    if (std::optional<Mp4Job::InProcessCheck> read = job.check_in_process(written.path())) {
        difference = std::move(read->difference);
    } else {
        const QStringList check_arguments = job.check_arguments(written.path());
        const Result<Mp4BoxRun> check = co_await command.run(job.mp4box(), check_arguments, checking);
        if (command.cancelled())
            co_return cancelled();
        if (!check)
            co_return failure_outcome(job, check.failure());
        difference = co_await job.verify(command, written.path(), check.value());
    }
    if (command.cancelled())
        co_return cancelled();
    if (difference)
        co_return Mp4JobOutcome{Mp4JobOutcome::Kind::Failed, job.failed_status(),
                                std::move(*difference)};
    if (const MaybeFailure failure = put_in_place(written.path(), output_path))
        co_return failure_outcome(job, *failure);
    const QString emptied_folder = QFileInfo(written.path()).absolutePath();
    written.placed();
    if (job.folder_goes_with_job_)
        job.emptied_folder_ = emptied_folder;
    else
        QDir().rmdir(emptied_folder);
    co_return job.finish(output_path);
}

} // namespace sorvane
