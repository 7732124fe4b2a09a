/*
 * Offers the MP4 file that a RemoveChaptersJob copies without its chapters. Both buttons, and an
 * input handed in by the caller, lead into the coroutine remove_chapters(), which settles the
 * input, then the output path, and awaits the job.
 */
#include "gui/remover/chapter_remover_tab.h"

#include "core/mp4/mp4_command_lock.h"
#include "core/mp4/mp4_jobs.h"
#include "gui/widgets/mp4_job_view.h"

#include <QPushButton>

namespace sorvane {

ChapterRemoverTab::ChapterRemoverTab(QWidget *parent, Mp4CommandLock *lock)
    : Mp4CommandTab(parent, lock,
                    {QStringLiteral("Remove Chapters from MP4"),
                     QStringLiteral("Select an MP4 file to remove all chapter information.\n\n"
                                    "A new file with '_no_chapters' suffix will be created.\n"
                                    "The original file will remain unchanged."),
                     QStringLiteral("Select MP4 File and Remove Chapters"), 20})
{
    // The task returned is dropped in both lambdas; the coroutine runs on without its handle.
    connect(command_button(), &QPushButton::clicked, this, [this] { remove_chapters(); });
    QPushButton *save_as = add_command_button(QStringLiteral("Remove Chapters, Save As…"),
                                              QStringLiteral("remove_as"));
    save_as->setToolTip(QStringLiteral("As the button above, asking where to save the new file "
                                       "and under which name"));
    connect(save_as, &QPushButton::clicked, this,
            [this] { remove_chapters(std::nullopt, OutputName::Choose); });
}

QCoro::Task<> ChapterRemoverTab::remove_chapters(std::optional<QString> dropped_input,
                                                 OutputName output_name)
{
    // Begun before the file dialogs open and kept in the coroutine's frame until the job has
    // ended.
    Mp4Command command = begin_command();
    if (!command)
        co_return; // another MP4 command runs
    const QString input = dropped_input ? *dropped_input
                                        : pick_input(QStringLiteral("Select MP4 file"));
    if (input.isEmpty())
        co_return;
    RemoveChaptersJob job(mp4box_path(), input);
    // The job has already derived a default output path from the input; it is what the dialog
    // proposes. Cancelling here ends the command before the job has run.
    if (output_name == OutputName::Choose) {
        const QString output = choose_output_path(this, job.output_path());
        if (output.isEmpty())
            co_return;
        job.set_output_path(output);
    }
    co_await run_job(job, command);
}

} // namespace sorvane
