/*
 * Words a batch's action for display and works out where each job writes. An extraction's text
 * path is built here, while the other actions take theirs from QueuedJob, the class that also runs
 * the job.
 */
#include "core/jobs/job_options.h"

#include "core/files/files.h"
#include "core/jobs/queued_job.h"

#include <QDir>
#include <QFileInfo>

namespace sorvane {

namespace {

// "5 min", "90 s", "1 min 30 s".
QString interval_text(qint64 interval_ms)
{
    // Whole seconds only: 150900 ms counts as 150 s and reads "2 min 30 s".
    const qint64 seconds = interval_ms / 1000;
    const qint64 minutes = seconds / 60;
    // The minutes test sends 0 s on to the seconds form, since 0 % 60 is 0 too.
    if (seconds % 60 == 0 && minutes > 0)
        return QStringLiteral("%1 min").arg(minutes);
    if (minutes == 0)
        return QStringLiteral("%1 s").arg(seconds);
    return QStringLiteral("%1 min %2 s").arg(minutes).arg(seconds % 60);
}

} // namespace

QString job_action_text(const JobOptions &options)
{
    switch (options.action) {
    case JobAction::AddChapterList:
        return QStringLiteral("Add chapter list (%1)").arg(options.chapters.size());
    case JobAction::AddChaptersEvery:
        return QStringLiteral("Add chapters every %1").arg(interval_text(options.interval_ms));
    case JobAction::RemoveChapters:
        return QStringLiteral("Remove chapters");
    case JobAction::ExtractChapters:
        return QStringLiteral("Extract chapters");
    }
    return {};
}

QString job_output_path(const QString &input, const JobOptions &options)
{
    if (options.action == JobAction::ExtractChapters) {
        const QString name = path_file_name(path_stem(input)) + QStringLiteral("_chapters.txt");
        const QString folder = options.output_folder.isEmpty() ? QFileInfo(input).path()
                                                               : options.output_folder;
        return QDir(folder).filePath(name);
    }
    // Built only to be asked for its path, never run, so the program path stays empty.
    return QueuedJob(QString(), input, options).output_path();
}

} // namespace sorvane
