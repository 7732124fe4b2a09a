#include "core/mp4/mp4_job.h"

#include "core/files/files.h"
#include "core/mp4/mp4_chapter_reader.h"
#include "core/mp4/mp4_command_lock.h"
#include "core/mp4/mp4box_messages.h"
#include "core/mp4/mp4box_report.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace sorvane {

namespace {

const QString ERROR_TITLE = QStringLiteral("Error");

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

// The input is not a regular file (a FIFO would make every read wait for a
// writer): refused before anything opens it.
Mp4JobOutcome not_a_file_outcome(const QString &input)
{
    return {Mp4JobOutcome::Kind::Failed, QStringLiteral("Not a regular file"),
            Mp4JobMessage{Mp4JobMessage::Kind::Error, ERROR_TITLE,
                          QStringLiteral("The input is not a regular file (a pipe, a device or a "
                                         "folder):\n%1")
                              .arg(QDir::toNativeSeparators(input)),
                          QString()}};
}

// The output's folder takes no new files.
bool folder_refuses_files(const Failure &failure)
{
    return failure.error_number == EACCES || failure.error_number == EPERM
           || failure.error_number == EROFS;
}

QString read_only_folder_text(const Failure &failure)
{
    return QStringLiteral("The folder %1 is read-only: choose another output folder")
        .arg(failure.path);
}

// The file at the output was kept: the user declined to replace a file that
// appeared there while MP4Box wrote.
Mp4JobOutcome output_kept()
{
    return {Mp4JobOutcome::Kind::Ended,
            QStringLiteral("Not saved: the file that appeared at the output was kept"),
            std::nullopt};
}

} // namespace

Mp4Job::Mp4Job(QString mp4box, QString input) : mp4box_(std::move(mp4box)), input_(std::move(input))
{
}

Mp4Job::~Mp4Job() = default;

QString Mp4Job::output_path() const
{
    const QString suffix = output_suffix();
    if (suffix.isEmpty())
        return {};
    const QString named =
        output_name_path_.isEmpty() ? output_path_for(input_, suffix) : output_name_path_;
    if (output_folder_.isEmpty())
        return named;
    return QDir(output_folder_).filePath(path_file_name(named));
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
    if (!temporary_folder_) {
        Result<HeldFolder> made = make_private_temporary_folder();
        if (!made)
            return std::nullopt;
        temporary_folder_ = std::move(made.value());
    }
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

    // Nothing but a regular file is read: a FIFO would hold every read.
    if (const QFileInfo input(job.input()); input.exists() && !input.isFile())
        co_return not_a_file_outcome(job.input());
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

    QString output_path = job.output_path();
    if (output_path.isEmpty())
        co_return job.finish(QString());

    // What stands at the output is replaced only if it is the very file
    // the user agreed to replace: its identity when asked.
    std::optional<FileIdentity> agreed;
    int leftovers = 0;
    for (;;) {
        const FileIdentity standing = file_identity(output_path);
        if (standing.exists) {
            if (!questions.replace_output(output_path))
                co_return Mp4JobOutcome{Mp4JobOutcome::Kind::Ended, QString(), std::nullopt};
            agreed = standing;
        }
        // A run killed before left its hidden folder here: nobody holds it now.
        leftovers += remove_leftovers(QFileInfo(output_path).absolutePath());
        Result<TemporaryOutput> temporary = create_temporary_output(output_path);
        if (temporary) {
            written = std::move(temporary.value());
            break;
        }
        if (!folder_refuses_files(temporary.failure()))
            co_return failure_outcome(job, temporary.failure());
        const QString text = read_only_folder_text(temporary.failure());
        const std::optional<QString> other = questions.choose_other_output(text, output_path);
        if (!other)
            co_return Mp4JobOutcome{
                Mp4JobOutcome::Kind::Failed, QStringLiteral("Error"),
                Mp4JobMessage{Mp4JobMessage::Kind::Error, ERROR_TITLE, text, QString()}};
        if (other->isEmpty())
            co_return Mp4JobOutcome{Mp4JobOutcome::Kind::Ended, QString(), std::nullopt};
        job.set_output_path(*other);
        output_path = job.output_path();
        agreed.reset();
    }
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
    // Another file may have appeared at the output while MP4Box wrote: it
    // is never replaced without a question of its own.
    for (int round = 0;; ++round) {
        const Result<Placement> placed = put_in_place(written.path(), output_path, agreed);
        if (!placed)
            co_return failure_outcome(job, placed.failure());
        if (placed.value() == Placement::Placed)
            break;
        const FileIdentity standing = file_identity(output_path);
        if (standing.exists) {
            if (round >= 10 || !questions.replace_output(output_path))
                co_return output_kept();
            agreed = standing;
        } else {
            agreed.reset(); // gone again
        }
    }
    HeldFolder emptied = written.take_folder();
    if (job.folder_goes_with_job_)
        job.emptied_folder_ = std::move(emptied);
    else
        emptied.remove();
    Mp4JobOutcome outcome = job.finish(output_path);
    const QString removed = leftovers_removed_status(leftovers);
    if (!removed.isEmpty() && !outcome.status.isEmpty())
        outcome.status += QStringLiteral(" (%1)").arg(removed.toLower());
    co_return outcome;
}

} // namespace sorvane
