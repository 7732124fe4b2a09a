#pragma once

// The three MP4 jobs of the tabs, as the pipeline (mp4_job.h) runs them.

#include "core/chapters/chapter.h"
#include "core/mp4/mp4_job.h"

#include <optional>

namespace sorvane {

struct Mp4ChapterFile;

// The check of a file that "Add to MP4" wrote, as the in-process reader read
// it: its chapter list holds exactly chapters, it has one chapter track, and
// that track holds exactly chapters_in_track(chapters). Nothing when it
// does, else the error box's text.
std::optional<QString> added_chapters_difference(const Mp4ChapterFile &file,
                                                 const ChapterList &chapters);

// Whether a file, as the in-process reader read it, holds any chapters: a
// chapter list with entries, or a chapter track.
bool holds_chapters(const Mp4ChapterFile &file);

// "Add to MP4": a copy of the input holding the chapter list in both kinds
// that players read: the chapter list in the movie's user data and a
// QuickTime chapter track, written by one MP4Box run that replaces the
// chapters already there (of either kind) and keeps every tag. Checked by
// reading each kind back on its own.
class AddChaptersJob final : public Mp4Job {
public:
    // chapters: the list as it was when the command started.
    AddChaptersJob(QString mp4box, QString input, ChapterList chapters);

    FailedAction action() const override { return FailedAction::AddChapters; }
    QString inspecting_status() const override;
    // Asks "Existing Chapters Found" for a file with chapters, and about
    // chapters at or after the file's end (dropped, or the job ends).
    std::optional<Mp4JobOutcome> inspect_read(const Mp4ChapterFile &input,
                                              Mp4JobQuestions &questions) override;
    QString output_suffix() const override;
    // The chapter track's timed text, the chapter list's box and the tags
    // file, in the job's private folder.
    MaybeFailure prepare() override;
    QString writing_status() const override;
    QStringList write_arguments(const QString &output) const override;
    QString working_directory() const override;
    QString failed_status() const override;
    // The written file read in this process: added_chapters_difference.
    std::optional<Mp4JobMessage> check_read(const Mp4ChapterFile &written) override;
    Mp4JobOutcome finish(const QString &output) override;

    // The chapters the job writes: in time order, names as MP4 files keep
    // them, without those past the end once the user agreed to drop them.
    const ChapterList &chapters() const { return chapters_; }

private:
    // What the write keeps of the input's movie.
    struct InputMovie {
        std::optional<qint64> duration_ms;
        std::optional<qint64> timescale;
        bool root_iod = false;
        QStringList compatible_brands;
        std::optional<QString> tool;
    };

    ChapterList chapters_;
    InputMovie input_;
    QStringList chapter_tracks_; // IDs of the input's chapter tracks, replaced
    QString folder_;             // the private folder of the files below
};

// The Remover: a copy of the input without its chapter list and chapter
// tracks, checked to hold no chapters.
class RemoveChaptersJob final : public Mp4Job {
public:
    using Mp4Job::Mp4Job;

    FailedAction action() const override { return FailedAction::RemoveChapters; }
    QString inspecting_status() const override;
    // A file without chapters ends the job with "No Chapters".
    std::optional<Mp4JobOutcome> inspect_read(const Mp4ChapterFile &input,
                                              Mp4JobQuestions &questions) override;
    QString output_suffix() const override;
    QString writing_status() const override;
    QStringList write_arguments(const QString &output) const override;
    QString failed_status() const override;
    // The written file read in this process holds no chapters
    // (holds_chapters).
    std::optional<Mp4JobMessage> check_read(const Mp4ChapterFile &written) override;
    Mp4JobOutcome finish(const QString &output) override;

private:
    QStringList chapter_tracks_; // IDs of the input's chapter tracks
};

// The Extractor: the chapters of the input, from its chapter list, or from
// its chapter track when it has no list. Writes no MP4 file; the window saves
// the chapters.
class ExtractChaptersJob final : public Mp4Job {
public:
    using Mp4Job::Mp4Job;

    FailedAction action() const override { return FailedAction::ExtractChapters; }
    QString inspecting_status() const override;
    // The input's chapter list, else its first chapter track; no MP4Box
    // run. A file without chapters ends the job with "No Chapters".
    std::optional<Mp4JobOutcome> inspect_read(const Mp4ChapterFile &input,
                                              Mp4JobQuestions &questions) override;
    Mp4JobOutcome finish(const QString &output) override;

    // What the job found (once it is done).
    const ChapterList &chapters() const { return chapters_; }
    // Which kind the chapters came from.
    enum class Source { None, List, Track };
    Source source() const { return source_; }
    // When the file has both kinds and they differ: what the user is told
    // (the chapter list is taken); empty otherwise.
    const QString &note() const { return note_; }
    // The file's length, when it has one (the last chapter ends there in
    // the formats that write ends).
    std::optional<qint64> duration_ms() const { return duration_ms_; }

private:
    // Takes the list, or the track when there is no list; the note says when
    // both are there and differ. False when neither holds a chapter.
    bool take(const ChapterList &list, const std::optional<ChapterList> &track);

    ChapterList chapters_;
    Source source_ = Source::None;
    QString note_;
    std::optional<qint64> duration_ms_;
};

} // namespace sorvane
