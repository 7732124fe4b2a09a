/*
 * Passes each pipeline call on to an inner job chosen from the batch's options, and adds decisions
 * of its own in inspect_read. The constructor chooses the inner job; inspect_read may replace it
 * before handing the reading on, so the later calls (prepare, write_arguments, check_read, finish)
 * reach the job that holds the final chapters. addition() and extraction() give a typed view of
 * that same inner job, which this object owns.
 */
#include "core/jobs/queued_job.h"

#include "core/files/files.h"
#include "core/mp4/mp4_chapter_reader.h"
#include "core/mp4/mp4_jobs.h"

namespace sorvane {

namespace {

// An action without a case here yields null, which set_inner cannot take, so a new JobAction value
// needs its own case.
std::unique_ptr<Mp4Job> tab_job(const QString &mp4box, const QString &input,
                                const JobOptions &options)
{
    switch (options.action) {
    case JobAction::AddChapterList:
        return std::make_unique<AddChaptersJob>(mp4box, input, options.chapters);
    case JobAction::AddChaptersEvery:
        // The chapters follow once the file's duration is known.
        return std::make_unique<AddChaptersJob>(mp4box, input, ChapterList());
    case JobAction::RemoveChapters:
        return std::make_unique<RemoveChaptersJob>(mp4box, input);
    case JobAction::ExtractChapters:
        return std::make_unique<ExtractChaptersJob>(mp4box, input);
    }
    return {};
}

Mp4JobOutcome failed(const QString &status, const QString &text)
{
    return {Mp4JobOutcome::Kind::Failed, status,
            Mp4JobMessage{Mp4JobMessage::Kind::Error, QStringLiteral("Error"), text, QString()}};
}

} // namespace

QueuedJob::QueuedJob(QString mp4box, QString input, JobOptions options)
    : Mp4Job(std::move(mp4box), std::move(input)), options_(std::move(options))
{
    // The wrapper and the inner job are separate Mp4Job objects, so the folder is set on both:
    // here, and again in set_inner.
    set_output_folder(options_.output_folder);
    // The parameters were moved from in the initializer list, so the paths come from the base
    // class's accessors. The this-> is needed because the parameters hide the methods of the same
    // name.
    set_inner(tab_job(this->mp4box(), this->input(), options_));
}

QueuedJob::~QueuedJob() = default;

// Destroys the former inner job, so a pointer taken earlier from addition() or extraction() does
// not outlive this call. The job must not be null.
void QueuedJob::set_inner(std::unique_ptr<Mp4Job> job)
{
    inner_ = std::move(job);
    inner_->set_output_folder(options_.output_folder);
}

FailedAction QueuedJob::action() const
{
    return inner_->action();
}

QString QueuedJob::inspecting_status() const
{
    return inner_->inspecting_status();
}

std::optional<Mp4JobOutcome> QueuedJob::inspect_read(const Mp4ChapterFile &file,
                                                     Mp4JobQuestions &questions)
{
    // The skip comes before the checks that fail: a file that has chapters ends as skipped even if
    // its duration is missing too.
    if (adds_chapters(options_.action) && options_.skip_with_chapters && holds_chapters(file))
        return Mp4JobOutcome{Mp4JobOutcome::Kind::Ended, QStringLiteral("Already has chapters"),
                             std::nullopt};
    if (options_.action == JobAction::AddChapterList && options_.chapters.isEmpty())
        return failed(QStringLiteral("No chapters to add"),
                      QStringLiteral("The batch's chapter list is empty."));
    if (options_.action == JobAction::AddChaptersEvery) {
        // The reader leaves duration_ms empty when the timescale is 0 or the duration is too large
        // to convert.
        if (!file.duration_ms || *file.duration_ms <= 0)
            return failed(QStringLiteral("No duration"),
                          QStringLiteral("This file's movie header gives no duration to place "
                                         "chapters in:\n%1")
                              .arg(path_file_name(input())));
        const ChapterEdit every =
            chapters_every({}, options_.interval_ms, *file.duration_ms, options_.name_template);
        if (!every.ok())
            return failed(QStringLiteral("Failed to add chapters"), every.refusal);
        // tab_job gave this action a job with an empty list, so the swap has to happen before the
        // inner job inspects the file.
        set_inner(std::make_unique<AddChaptersJob>(mp4box(), input(), every.chapters));
    }
    return inner_->inspect_read(file, questions);
}

QString QueuedJob::output_suffix() const
{
    return inner_->output_suffix();
}

MaybeFailure QueuedJob::prepare()
{
    return inner_->prepare();
}

QString QueuedJob::writing_status() const
{
    return inner_->writing_status();
}

QStringList QueuedJob::write_arguments(const QString &output) const
{
    return inner_->write_arguments(output);
}

QString QueuedJob::working_directory() const
{
    return inner_->working_directory();
}

QString QueuedJob::failed_status() const
{
    return inner_->failed_status();
}

std::optional<Mp4JobMessage> QueuedJob::check_read(const Mp4ChapterFile &written)
{
    return inner_->check_read(written);
}

Mp4JobOutcome QueuedJob::finish(const QString &output)
{
    return inner_->finish(output);
}

// Null when the inner job is of another kind. For "every N" the answer changes to a new object
// during inspect_read, so ask again after it.
const AddChaptersJob *QueuedJob::addition() const
{
    return dynamic_cast<const AddChaptersJob *>(inner_.get());
}

const ExtractChaptersJob *QueuedJob::extraction() const
{
    return dynamic_cast<const ExtractChaptersJob *>(inner_.get());
}

} // namespace sorvane
