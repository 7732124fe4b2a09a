/*
 * Runs "Add to MP4" as one coroutine, from the checks on the list to the finished job. Cheap
 * refusals come first, then the lock is taken, then the user is asked for files, and only then
 * does the job start. The chapters are copied before the first file dialog, so later edits do not
 * reach the job. The command taken from the lock lives until the coroutine ends, across the
 * dialogs and the wait.
 */
#include "gui/creator/creator_mp4_commands.h"

#include "core/chapters/chapter_tools.h"
#include "core/document/chapter_document.h"
#include "core/jobs/job_queue.h"
#include "core/mp4/mp4_chapter_rules.h"
#include "core/mp4/mp4_command_lock.h"
#include "core/mp4/mp4_family.h"
#include "core/mp4/mp4_jobs.h"
#include "core/files/files.h"
#include "core/settings/defaults.h"
#include "gui/creator/creator_context.h"
#include "gui/widgets/dialogs.h"

#include <QFileInfo>
#include <QLabel>

namespace sorvane {

CreatorMp4Commands::CreatorMp4Commands(ChapterDocument *document, CreatorContext &context,
                                       Mp4CommandLock *lock, QObject *parent)
    : QObject(parent), document_(document), context_(context), lock_(lock),
      mp4box_path_(QString::fromUtf8(MP4BOX_PATH))
{
}

QCoro::Task<> CreatorMp4Commands::add_chapters_to_mp4(std::optional<QString> dropped_input,
                                                      OutputName output_name)
{
    QWidget *tab = context_.dialog_parent();
    if (document_->chapters().isEmpty()) {
        context_.set_status(QStringLiteral("No chapters to add"));
        co_return;
    }
    // Only visible chapters are checked, because only they are written; a name that MP4 cannot
    // hold does no harm on a hidden chapter.
    if (const QString refusal = mp4_chapter_refusal(without_hidden(document_->chapters()).chapters);
        !refusal.isEmpty()) {
        dialogs().show_error(tab, QStringLiteral("Error"), refusal);
        co_return;
    }
    if (!lock_)
        co_return;
    // Taken before any file dialog, so a user does not pick files only to learn that another
    // command is running.
    Mp4Command command = lock_->begin(tab);
    if (!command) {
        // Another MP4 command runs; the job queue's run says so.
        if (const QString refusal = JobQueue::refusal(lock_); !refusal.isEmpty())
            context_.set_status(refusal);
        co_return;
    }

    // The list may change while MP4Box works: the job keeps to this one.
    // Hidden chapters stay in the list and out of the MP4 file.
    const VisibleChapters visible = without_hidden(document_->chapters());
    const ChapterList chapters = visible.chapters;
    QString input;
    if (dropped_input) {
        input = *dropped_input;
    } else if (const std::optional<ChapterMedia> &media = document_->media();
               media && has_mp4_family_extension(media->path) && QFileInfo(media->path).isFile()) {
        // The media the list is for comes first.
        const QString name = path_file_name(media->path);
        const int choice = dialogs().choose(
            tab, QStringLiteral("Add to MP4"),
            QStringLiteral("Add the chapters to a copy of %1, the media of this list?").arg(name),
            {QStringLiteral("Use %1").arg(name), QStringLiteral("Choose Another File…")});
        // Negative means the question was closed without a choice; 0 is the list's own media and 1
        // opens the file dialog.
        if (choice < 0)
            co_return;
        input = choice == 0 ? media->path
                            : dialogs().open_file(tab, QStringLiteral("Select input MP4 file"),
                                                  MP4_FILTERS);
    } else {
        input = dialogs().open_file(tab, QStringLiteral("Select input MP4 file"), MP4_FILTERS);
    }
    if (input.isEmpty())
        co_return;
    // Makes the chosen input the list's media too, before the job takes over the status line.
    // Cancelling the output dialog below does not undo this.
    put_media_file(*document_, context_, input);
    AddChaptersJob job(mp4box_path_, input, chapters);
    if (output_name == OutputName::Choose) {
        // The job's own output path is the suggestion; when the user is not to choose, the job
        // simply keeps it.
        const QString output = choose_output_path(tab, job.output_path());
        if (output.isEmpty())
            co_return;
        job.set_output_path(output);
    }
    // The tab can be closed while the job is awaited, and this object may go with it; the guarded
    // pointer is then null and no member is touched.
    const QPointer<CreatorMp4Commands> self(this);
    co_await run_mp4_job_in_tab(tab, context_.status_line(), job, command);
    // Added to the text already in the status line, so the job's result stays readable before the
    // count of hidden chapters.
    if (self && visible.hidden > 0)
        context_.set_status(context_.status_line()->text()
                            + QStringLiteral(" - %1 hidden chapters not written").arg(visible.hidden));
}

} // namespace sorvane
