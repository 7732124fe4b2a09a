#pragma once

// What a batch of queued jobs does with each of its files: the action, chosen
// once for the batch, and its options.

#include "core/chapters/chapter.h"
#include "core/chapters/chapter_tools.h"

#include <QString>

namespace sorvane {

enum class JobAction {
    AddChapterList,   // the Creator's chapter list, the same for every file
    AddChaptersEvery, // chapters every interval up to each file's own end
    RemoveChapters,
    ExtractChapters,  // a chapter text file "{stem}_chapters.txt" per file
};

struct JobOptions {
    JobAction action = JobAction::RemoveChapters;
    // AddChapterList: the list as it was when the batch was added.
    ChapterList chapters;
    // AddChaptersEvery: the interval and the names of the new chapters.
    qint64 interval_ms = 5 * 60 * 1000;
    QString name_template = QLatin1String(DEFAULT_CHAPTER_NAME_TEMPLATE);
    // The adding actions: files that have chapters of either kind are
    // skipped; otherwise their chapters are replaced in the copy.
    bool skip_with_chapters = true;
    // Where the outputs go: empty, next to each input; else this folder.
    QString output_folder;
    // What stands at an output path already: replaced, or the job is skipped.
    bool replace_existing = false;
};

// Whether the action writes chapters into a copy of each file.
inline bool adds_chapters(JobAction action)
{
    return action == JobAction::AddChapterList || action == JobAction::AddChaptersEvery;
}

// The action as the queue's table shows it: "Add chapter list (6)",
// "Add chapters every 5 min", "Remove chapters", "Extract chapters".
QString job_action_text(const JobOptions &options);

// Where the job for input writes: the MP4 copy, or the chapter text file of
// an extraction.
QString job_output_path(const QString &input, const JobOptions &options);

} // namespace sorvane
