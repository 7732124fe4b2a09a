#pragma once

// The three MP4 jobs of the tabs, as the pipeline (mp4_job.h) runs them.

#include "core/chapters/chapter.h"
#include "core/mp4/mp4_job.h"

#include <optional>

namespace sorvane {

// "Add to MP4": a copy of the input with the chapter list written into it,
// checked by reading the chapters back.
class AddChaptersJob final : public Mp4Job {
public:
    // chapters: the list as it was when the command started.
    AddChaptersJob(QString mp4box, QString input, ChapterList chapters);
    ~AddChaptersJob() override;

    FailedAction action() const override { return FailedAction::AddChapters; }
    QString inspecting_status() const override;
    // A file with chapters already asks "Existing Chapters Found".
    std::optional<Mp4JobOutcome> inspect(const QString &report,
                                         Mp4JobQuestions &questions) override;
    QString output_suffix() const override;
    // MP4Box's chapter file, in the system's temporary folder.
    MaybeFailure prepare() override;
    QString writing_status() const override;
    QStringList write_arguments(const QString &output) const override;
    QString failed_status() const override;
    // The chapters found in the output are those written, as MP4Box stores them.
    std::optional<Mp4JobMessage> verify(const QString &output_report) const override;
    Mp4JobOutcome finish(const QString &output) override;

private:
    ChapterList chapters_;
    QString chapter_file_; // empty until made
};

// The Remover: a copy of the input without its chapter list and chapter
// tracks, checked to hold no chapters.
class RemoveChaptersJob final : public Mp4Job {
public:
    using Mp4Job::Mp4Job;

    FailedAction action() const override { return FailedAction::RemoveChapters; }
    QString inspecting_status() const override;
    // A file without chapters ends the job with "No Chapters".
    std::optional<Mp4JobOutcome> inspect(const QString &report,
                                         Mp4JobQuestions &questions) override;
    QString output_suffix() const override;
    QString writing_status() const override;
    QStringList write_arguments(const QString &output) const override;
    QString failed_status() const override;
    std::optional<Mp4JobMessage> verify(const QString &output_report) const override;
    Mp4JobOutcome finish(const QString &output) override;

private:
    QStringList chapter_tracks_; // IDs, from the input's report
};

// The Extractor: the chapters of the input, read from its report. Writes no
// MP4 file; the window saves the chapters.
class ExtractChaptersJob final : public Mp4Job {
public:
    using Mp4Job::Mp4Job;
    ~ExtractChaptersJob() override;

    FailedAction action() const override { return FailedAction::ExtractChapters; }
    QString inspecting_status() const override;
    // Writes the report's dump; a file without chapters ends the job with
    // "No Chapters" (the dump deleted before).
    std::optional<Mp4JobOutcome> inspect(const QString &report,
                                         Mp4JobQuestions &questions) override;
    Mp4JobOutcome finish(const QString &output) override;

    // What the job found (once it is done).
    const ChapterList &chapters() const { return chapters_; }
    // The report's dump, once written; deleted by the job object at the latest.
    const std::optional<QString> &dump_file() const { return dump_file_; }

private:
    ChapterList chapters_;
    std::optional<QString> dump_file_; // not made yet
};

// The information dump of a report: "=== MP4Box Info ===", then the report
// (or "(no output)" when it is empty), every line break as line_end, UTF-8.
QByteArray format_info_dump(const QString &mp4_info, const QString &line_end);

} // namespace sorvane
