#include "gui/remover/chapter_remover_tab.h"

#include "core/mp4/mp4_command_lock.h"
#include "core/mp4/mp4_jobs.h"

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
    connect(command_button(), &QPushButton::clicked, this, [this] { remove_chapters(); });
}

QCoro::Task<> ChapterRemoverTab::remove_chapters(std::optional<QString> dropped_input)
{
    Mp4Command command = begin_command();
    if (!command)
        co_return; // another MP4 command runs
    const QString input = dropped_input ? *dropped_input
                                        : pick_input(QStringLiteral("Select MP4 file"));
    if (input.isEmpty())
        co_return;
    RemoveChaptersJob job(mp4box_path(), input);
    co_await run_job(job, command);
}

} // namespace sorvane
