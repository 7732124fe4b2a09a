#include "core/mp4/mp4_job.h"

#include "core/files/files.h"
#include "core/mp4/mp4_chapter_reader.h"
#include "core/mp4/mp4_command_lock.h"
#include "core/mp4/mp4box_messages.h"
#include "core/mp4/mp4box_runner.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QTemporaryDir>
#include <QThread>

#include <QCoroFuture>

#include <cerrno>

namespace sorvane {

namespace {

const QString ERROR_TITLE = QStringLiteral("Error");

Mp4JobOutcome cancelled()
{
    return {Mp4JobOutcome::Kind::Cancelled, QStringLiteral("Cancelled"), std::nullopt};
}

// The outcome for an input that looks like an MP4 file but that the reader
// could not read (reason: what it found): an "Error" box in Sorvane's words
// naming the file, with MP4Box's report of it under "Details", never read.
Mp4JobOutcome unread_input_outcome(const QString &input, const QString &reason,
                                   const QString &report)
{
    return {Mp4JobOutcome::Kind::Failed, QStringLiteral("Error"),
            Mp4JobMessage{Mp4JobMessage::Kind::Error, ERROR_TITLE,
                          QStringLiteral("Sorvane cannot read this MP4 file:\n%1\n\n%2%3.")
                              .arg(path_file_name(input), reason.at(0).toUpper(), reason.mid(1)),
                          strip_terminal_escapes(report).trimmed()}};
}

Mp4JobOutcome refused_input(const QString &status, const QString &text, const QString &details)
{
    return {Mp4JobOutcome::Kind::Failed, status,
            Mp4JobMessage{Mp4JobMessage::Kind::Error, ERROR_TITLE, text, details}};
}

// An input that is cut short: a box runs past the end of the file.
QString cut_short_text(const QString &input, const QString &what)
{
    QString text = QStringLiteral("The input file is cut short:\n%1\n\n").arg(path_file_name(input));
    if (!what.isEmpty())
        text += what.at(0).toUpper() + what.mid(1) + QStringLiteral(". ");
    return text + QStringLiteral("It may still be downloading or copying; try again once it is "
                                 "complete.");
}

// What an input the reader could not read is, in Sorvane's words; nothing
// when it looks like an MP4 file all the same.
std::optional<QString> unreadable_input_text(const QString &input)
{
    const QString name = path_file_name(input);
    const QString only = QStringLiteral("\n\nSorvane works on MP4 files only "
                                        "(.mp4, .m4a, .m4b, .m4v, .mov).");
    switch (mp4_input_shape(input)) {
    case Mp4InputShape::Mp4:
        return std::nullopt;
    case Mp4InputShape::CutShort:
        return cut_short_text(input, QString());
    case Mp4InputShape::Matroska:
        return QStringLiteral("%1 is a Matroska file, not an MP4 file.").arg(name) + only;
    case Mp4InputShape::MpegTs:
        return QStringLiteral("%1 is an MPEG transport stream (MPEG-TS), not an MP4 file.").arg(name)
               + only;
    case Mp4InputShape::NotMedia:
        break;
    }
    return QStringLiteral("%1 is not a media file.").arg(name) + only;
}

// A fragmented movie is refused by the jobs that write: what to do instead.
QString fragmented_text(const Mp4Job &job)
{
    const QString name = path_file_name(job.input());
    const QString verb = job.action() == FailedAction::RemoveChapters
                             ? QStringLiteral("remove chapters from")
                             : QStringLiteral("add chapters to");
    const QFileInfo input(job.input());
    const QString whole = input.completeBaseName() + QStringLiteral("_whole.") + input.suffix();
    return QStringLiteral("Sorvane cannot %1 a fragmented MP4 file:\n%2\n\n"
                          "Make a whole copy of it first, for example with\n"
                          "MP4Box -add \"%2\" -new \"%3\"\n"
                          "and use the copy.")
        .arg(verb, name, whole);
}

QString track_text(const Mp4Track &track)
{
    return QStringLiteral("track %1 (%2)").arg(track.id).arg(QString::fromLatin1(track.handler));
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

std::optional<QString> media_difference(const Mp4ChapterFile &input, const Mp4ChapterFile &written)
{
    const QList<Mp4Track> before = input.media_tracks();
    const QList<Mp4Track> after = written.media_tracks();
    const QString head = QStringLiteral("The output file does not hold the media of the input "
                                        "file:\n");
    for (const Mp4Track &track : before) {
        const auto found = std::find_if(after.cbegin(), after.cend(),
                                        [&](const Mp4Track &t) { return t.id == track.id; });
        if (found == after.cend())
            return head + QStringLiteral("%1 is missing.").arg(track_text(track));
        // The same length of time, in whatever timescale.
        const bool same_duration = __uint128_t(found->sample_duration) * track.media_timescale
                                   == __uint128_t(track.sample_duration) * found->media_timescale;
        if (found->handler == track.handler && found->sample_count == track.sample_count
            && same_duration)
            continue;
        QString what;
        if (found->handler != track.handler)
            what = QStringLiteral("its kind is %1 instead of %2")
                       .arg(QString::fromLatin1(found->handler), QString::fromLatin1(track.handler));
        else if (found->sample_count != track.sample_count)
            what = QStringLiteral("it holds %1 samples instead of %2")
                       .arg(found->sample_count)
                       .arg(track.sample_count);
        else
            what = QStringLiteral("its samples last %1 units of 1/%2 s instead of %3 of 1/%4 s")
                       .arg(found->sample_duration)
                       .arg(found->media_timescale)
                       .arg(track.sample_duration)
                       .arg(track.media_timescale);
        return head + QStringLiteral("In %1, %2.").arg(track_text(track), what);
    }
    for (const Mp4Track &track : after) {
        if (std::none_of(before.cbegin(), before.cend(),
                         [&](const Mp4Track &t) { return t.id == track.id; }))
            return head + QStringLiteral("%1 is new.").arg(track_text(track));
    }
    return std::nullopt;
}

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

QCoro::Task<Result<Mp4ChapterFile>> read_input_in_process(QString input, bool *over_budget)
{
    // A small file's boxes take well under a millisecond; a thread costs
    // about as much to start.
    if (QFileInfo(input).size() < 16 * 1024 * 1024)
        co_return read_mp4_chapters(input, over_budget);
    // The thread may outlive this task (the job cancelled): it owns what it
    // writes to.
    struct Reading {
        std::optional<Result<Mp4ChapterFile>> result;
        bool over_budget = false;
    };
    QPromise<std::shared_ptr<Reading>> promise;
    QFuture<std::shared_ptr<Reading>> read = promise.future();
    promise.start();
    QThread *thread = QThread::create([promise = std::move(promise), input]() mutable {
        auto reading = std::make_shared<Reading>();
        reading->result = read_mp4_chapters(input, &reading->over_budget);
        promise.addResult(reading);
        promise.finish();
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
    const std::shared_ptr<Reading> done = co_await read;
    if (over_budget)
        *over_budget = done->over_budget;
    co_return std::move(*done->result);
}

std::optional<Mp4JobMessage> Mp4Job::check_read(const Mp4ChapterFile &)
{
    return std::nullopt;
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
    const bool writes = !job.output_suffix().isEmpty();
    // MP4Box is found before any question is asked.
    if (writes) {
        if (const Result<QString> program = resolve_mp4box_program(job.mp4box()); !program)
            co_return failure_outcome(job, program.failure());
    }
    // What the input is, read in process: a file that is no MP4 file, or is
    // cut short, is named so (with MP4Box's own words under "Details"); a
    // fragmented movie is not written to.
    bool over_budget = false;
    const Result<Mp4ChapterFile> input = co_await read_input_in_process(job.input(), &over_budget);
    if (command.cancelled())
        co_return cancelled();
    if (!input && over_budget) {
        // Not handed to MP4Box either: such a file may stall it for long.
        co_return refused_input(
            QStringLiteral("Error"),
            QStringLiteral("Sorvane does not read this file:\n%1\n\n%2%3.")
                .arg(path_file_name(job.input()), input.failure().message.at(0).toUpper(),
                     input.failure().message.mid(1)),
            QString());
    }
    if (!input) {
        // What MP4Box says of it is shown as its words, never read.
        const Result<QString> report = co_await command.info(job.mp4box(), job.input(), reading);
        if (command.cancelled())
            co_return cancelled();
        const QString said = report ? report.value() : QString();
        if (const std::optional<QString> text = unreadable_input_text(job.input()))
            co_return refused_input(QStringLiteral("Not an MP4 file"), *text,
                                    strip_terminal_escapes(said).trimmed());
        co_return unread_input_outcome(job.input(), input.failure().message, said);
    }
    if (input->timescale == 0) {
        const Result<QString> report = co_await command.info(job.mp4box(), job.input(), reading);
        if (command.cancelled())
            co_return cancelled();
        co_return unread_input_outcome(
            job.input(), QStringLiteral("its movie header gives a timescale of 0, so no time in it can be read"),
            report ? report.value() : QString());
    }
    if (writes && !input->cut_short.isEmpty())
        co_return refused_input(QStringLiteral("Error"), cut_short_text(job.input(), input->cut_short),
                                QString());
    if (writes && input->fragmented)
        co_return refused_input(job.failed_status(), fragmented_text(job), QString());
    job.input_read_ = std::make_unique<Mp4ChapterFile>(input.value());
    std::optional<Mp4JobOutcome> end = job.inspect_read(input.value(), questions);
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

    // Success only for a file that holds what the job wrote: it is read as
    // the input was, or it failed; its media are the input's.
    command.show_stage(QStringLiteral("Checking the new file"));
    std::optional<Mp4JobMessage> difference;
    const Result<Mp4ChapterFile> output = read_mp4_chapters(written.path());
    if (!output)
        difference = Mp4JobMessage{Mp4JobMessage::Kind::Error, ERROR_TITLE,
                                   QStringLiteral("The output file could not be read back: %1")
                                       .arg(output.failure().message),
                                   QString()};
    else if (const std::optional<QString> media = media_difference(*job.input_read_, output.value()))
        difference = Mp4JobMessage{Mp4JobMessage::Kind::Error, ERROR_TITLE, *media, QString()};
    else
        difference = job.check_read(output.value());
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
