#pragma once

// The MP4 job pipeline. A job is an input MP4 file and what is done with it:
// the input as read in this process and what the job makes of it, an output
// policy (the output's name suffix; MP4Box writes a hidden temporary file
// next to the output, which takes the output's place only once it is
// verified), the MP4Box run that writes it, and the check that counts as
// verified (the written file read in this process). The
// pipeline runs these steps for every job alike, reports the step under way,
// and handles Cancel, failures and clean-up once: what stands at the output
// path is never touched unless the new file is verified, and temporary files
// never outlive the job.
//
// Jobs know nothing of windows: questions go to Mp4JobQuestions, and the end
// of a job is an Mp4JobOutcome that the window shows.

#include "core/chapters/chapter.h"
#include "core/files/failure.h"
#include "core/files/failure_messages.h"
#include "core/files/temporary_folders.h"
#include "core/mp4/mp4box_runner.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace sorvane {

class Mp4Command;
struct Mp4ChapterFile;

// Reads an input in process (mp4_chapter_reader.h); a large file on a
// thread of its own, so that the window answers meanwhile. over_budget:
// as read_mp4_chapters says.
QCoro::Task<Result<Mp4ChapterFile>> read_input_in_process(QString input, bool *over_budget);

// Where a file that was written differs from its input in its media: the
// media tracks (every track but the chapter tracks) of both, by ID, handler,
// sample count and the samples' durations added up (as a length of time:
// MP4Box writes the media header's duration anew from them). Nothing when they agree,
// else the error box's text.
std::optional<QString> media_difference(const Mp4ChapterFile &input, const Mp4ChapterFile &written);

// Reports the step under way: the status line's text.
using Mp4JobProgress = std::function<void(const QString &status)>;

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
    // Something stands at the output path: whether it may be replaced. Asked
    // again when another file appeared there while MP4Box wrote.
    virtual bool replace_output(const QString &output_path) = 0;
    // The output's folder takes no new files (text says so): another output
    // path ("Save As…", output_path the one refused), an empty one when the
    // user chose none, or nothing when nobody is there to choose (the
    // failure is then the job's end).
    virtual std::optional<QString> choose_other_output(const QString &text,
                                                       const QString &output_path)
    {
        Q_UNUSED(text);
        Q_UNUSED(output_path);
        return std::nullopt;
    }
    // A yes/no question of the job itself.
    virtual bool ask(const QString &title, const QString &text) = 0;
};

// A job: the steps that differ from one job to another. The pipeline calls
// them in order; any of them may end the job.
class Mp4Job {
public:
    Mp4Job(QString mp4box, QString input);
    virtual ~Mp4Job();

    const QString &mp4box() const { return mp4box_; }
    const QString &input() const { return input_; }

    // Which action's failure messages the job's failures show.
    virtual FailedAction action() const = 0;
    // The status while the input is read.
    virtual QString inspecting_status() const = 0;
    // What the job makes of its input as read in this process
    // (mp4_chapter_reader.h): its end, or nothing to go on. Every decision
    // comes from that reading; MP4Box's report is never read for one.
    // Also called by a job that wraps this one and decided from the same
    // reading first.
    virtual std::optional<Mp4JobOutcome> inspect_read(const Mp4ChapterFile &input,
                                                      Mp4JobQuestions &questions) = 0;

    // --- Jobs that write an MP4 file ---

    // The output's name: "{stem}{suffix}{ext}" next to the input. Empty for a
    // job that writes no MP4 file: the pipeline ends after inspect().
    virtual QString output_suffix() const { return {}; }
    // Where the output goes: "{stem}{suffix}{ext}" in the output folder, or
    // next to the input while none is set. Empty for a job that writes none.
    QString output_path() const;
    // The folder of the output (empty: the input's folder).
    void set_output_folder(const QString &folder) { output_folder_ = folder; }
    // The output's own name and folder, chosen by the user ("Save As…"):
    // output_path() from now on; a folder set later keeps its name.
    void set_output_path(const QString &path)
    {
        output_name_path_ = path;
        output_folder_.clear();
    }
    const QString &output_folder() const { return output_folder_; }
    // The temporary files the write needs, made before it (in
    // temporary_folder()).
    virtual MaybeFailure prepare() { return std::nullopt; }
    // The status while MP4Box writes, and its arguments (output: where
    // MP4Box writes, the temporary file).
    virtual QString writing_status() const { return {}; }
    virtual QStringList write_arguments(const QString &output) const;
    // Where MP4Box runs for the write (empty: this process's folder).
    virtual QString working_directory() const { return {}; }
    // The status of a job whose write or check failed: "Failed to ...".
    virtual QString failed_status() const { return {}; }
    // The check of the written file as read in this process, without its
    // media (the pipeline compares the media with the input's first): the
    // error box when it does not hold what the job wrote.
    virtual std::optional<Mp4JobMessage> check_read(const Mp4ChapterFile &written);

    // The end of a job that went through (output: empty for a job that
    // writes none).
    virtual Mp4JobOutcome finish(const QString &output) = 0;

    // When the hidden folder that MP4Box wrote in goes, once the new file
    // took the output's place: at once (the default), or with the job
    // object. Removing a folder can take milliseconds (a disk that discards
    // freed blocks at once); the queue lets its jobs go while the next job's
    // MP4Box runs.
    void set_folder_goes_with_job(bool with_job) { folder_goes_with_job_ = with_job; }

protected:
    // A private folder for the job's temporary files, made on first use and
    // deleted with the job; nothing when it could not be made.
    std::optional<QString> temporary_folder();

private:
    friend QCoro::Task<Mp4JobOutcome> run_mp4_job(Mp4Job &, Mp4Command &, Mp4JobQuestions &,
                                                  const Mp4JobProgress &);

    QString mp4box_;
    QString input_;
    QString output_folder_;
    QString output_name_path_;
    std::optional<HeldFolder> temporary_folder_;
    bool folder_goes_with_job_ = false;
    HeldFolder emptied_folder_; // of the placed output, while it waits for the job's end
    // The input as read in process: the written file is read the same way
    // and its media compared.
    std::unique_ptr<Mp4ChapterFile> input_read_;
};


// Runs job on command (which must hold the lock): the input read in process
// (a file the reader cannot read is refused in Sorvane's words, naming what
// the reader found, with MP4Box's own report under "Details"), the job's
// decision from that reading, the output's name and the question whether to
// replace what stands there, the temporary files, MP4Box's write into a
// temporary file next to the output, its check (the written file read in
// process: a file the reader cannot read fails), and the temporary file put
// in the output's place. A failure or Cancel deletes the temporary file and
// leaves what stands at the output path as it was; the job's other temporary
// files are deleted when the job object goes. The progress row's stage names
// what happens ("Reading movie.mp4", "Writing movie_with_chapters.mp4",
// "Checking the new file").
// The caller keeps progress alive until the task ends.
QCoro::Task<Mp4JobOutcome> run_mp4_job(Mp4Job &job, Mp4Command &command,
                                       Mp4JobQuestions &questions, const Mp4JobProgress &progress);

// The outcome of a failure: an "Error" box with the job's failure message,
// and the status "Error".
Mp4JobOutcome failure_outcome(const Mp4Job &job, const Failure &failure);


} // namespace sorvane
