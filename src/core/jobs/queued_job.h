#pragma once

// One job of the queue, as the pipeline (mp4_job.h) runs it: one of the tabs'
// jobs (mp4_jobs.h) on one file, as its batch's options say. It skips a file
// that already has chapters when the batch asks so, makes "chapters every N
// minutes" from the file's own duration once it is read, and writes
// its output into the batch's output folder.

#include "core/jobs/job_options.h"
#include "core/mp4/mp4_job.h"

#include <memory>

namespace sorvane {

class AddChaptersJob;
class ExtractChaptersJob;

class QueuedJob final : public Mp4Job {
public:
    QueuedJob(QString mp4box, QString input, JobOptions options);
    ~QueuedJob() override;

    const JobOptions &options() const { return options_; }

    FailedAction action() const override;
    QString inspecting_status() const override;
    // Ends with "Already has chapters" for a file with chapters when the
    // batch skips those; an empty chapter list fails; for "every N", makes
    // the chapters up to the file's end (a file without a duration fails).
    // Then the tab's job decides from the same reading.
    std::optional<Mp4JobOutcome> inspect_read(const Mp4ChapterFile &input,
                                              Mp4JobQuestions &questions) override;
    QString output_suffix() const override;
    MaybeFailure prepare() override;
    QString writing_status() const override;
    QStringList write_arguments(const QString &output) const override;
    QString working_directory() const override;
    QString failed_status() const override;
    std::optional<Mp4JobMessage> check_read(const Mp4ChapterFile &written) override;
    Mp4JobOutcome finish(const QString &output) override;

    // The tab's job that adds chapters (with the chapters it writes, once
    // inspected), or the extraction's (with the chapters it found, once
    // done); nothing for the other actions.
    const AddChaptersJob *addition() const;
    const ExtractChaptersJob *extraction() const;

private:
    void set_inner(std::unique_ptr<Mp4Job> job);

    JobOptions options_;
    // The tab's job that does the work ("every N": replaced once the
    // duration is known).
    std::unique_ptr<Mp4Job> inner_;
};

} // namespace sorvane
