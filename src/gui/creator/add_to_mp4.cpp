// "Add to MP4": writes the chapter list into a new copy of an MP4 file.

#include "gui/creator/chapter_creator_tab.h"

#include "core/chapters/chapter_tools.h"
#include "core/document/chapter_document.h"
#include "core/files/files.h"
#include "core/jobs/job_queue.h"
#include "core/mp4/mp4_chapter_rules.h"
#include "core/mp4/mp4_command_lock.h"
#include "core/mp4/mp4_family.h"
#include "core/mp4/mp4_jobs.h"
#include "gui/creator/chapter_list_model.h"
#include "gui/widgets/dialogs.h"
#include "gui/widgets/mp4_job_view.h"

#include <QFileInfo>
#include <QLabel>
#include <QPointer>

namespace sorvane {

QCoro::Task<> ChapterCreatorTab::add_chapters_to_mp4(std::optional<QString> dropped_input,
                                                     OutputName output_name)
{
    if (model_->chapters().isEmpty()) {
        set_status(QStringLiteral("No chapters to add"));
        co_return;
    }
    if (const QString refusal = mp4_chapter_refusal(without_hidden(model_->chapters()).chapters);
        !refusal.isEmpty()) {
        dialogs().show_error(this, QStringLiteral("Error"), refusal);
        co_return;
    }
    Mp4Command command = lock_->begin(this);
    if (!command) {
        // Another MP4 command runs; the job queue's run says so.
        if (const QString refusal = JobQueue::refusal(lock_); !refusal.isEmpty())
            set_status(refusal);
        co_return;
    }

    // The list may change while MP4Box works: the job keeps to this one.
    // Hidden chapters stay in the list and out of the MP4 file.
    const VisibleChapters visible = without_hidden(model_->chapters());
    const ChapterList chapters = visible.chapters;
    QString input;
    if (dropped_input) {
        input = *dropped_input;
    } else if (const std::optional<ChapterMedia> &media = document_->media();
               media && has_mp4_family_extension(media->path) && QFileInfo(media->path).isFile()) {
        // The media the list is for comes first.
        const QString name = path_file_name(media->path);
        const int choice = dialogs().choose(
            this, QStringLiteral("Add to MP4"),
            QStringLiteral("Add the chapters to a copy of %1, the media of this list?").arg(name),
            {QStringLiteral("Use %1").arg(name), QStringLiteral("Choose Another File…")});
        if (choice < 0)
            co_return;
        input = choice == 0 ? media->path
                            : dialogs().open_file(this, QStringLiteral("Select input MP4 file"),
                                                  MP4_FILTERS);
    } else {
        input = dialogs().open_file(this, QStringLiteral("Select input MP4 file"), MP4_FILTERS);
    }
    if (input.isEmpty())
        co_return;
    set_media_file(input);
    AddChaptersJob job(mp4box_path_, input, chapters);
    if (output_name == OutputName::Choose) {
        const QString output = choose_output_path(this, job.output_path());
        if (output.isEmpty())
            co_return;
        job.set_output_path(output);
    }
    const QPointer<ChapterCreatorTab> self(this);
    co_await run_mp4_job_in_tab(this, status_line_, job, command);
    if (self && visible.hidden > 0)
        set_status(status_line_->text()
                   + QStringLiteral(" - %1 hidden chapters not written").arg(visible.hidden));
}

} // namespace sorvane
