#include "gui/remover/chapter_remover_tab.h"

#include "core/mp4/mp4_command_lock.h"
#include "core/mp4/mp4_jobs.h"
#include "core/settings/defaults.h"
#include "gui/widgets/dialogs.h"
#include "gui/widgets/mp4_job_view.h"
#include "gui/widgets/mp4_progress_row.h"

#include <QLabel>
#include <QPushButton>

namespace sorvane {

ChapterRemoverTab::ChapterRemoverTab(QWidget *parent, Mp4CommandLock *lock)
    : QWidget(parent), mp4box_path_(QString::fromUtf8(MP4BOX_PATH)),
      lock_(lock ? lock : new Mp4CommandLock(this))
{
    const CommandPage page = build_mp4_command_page(
        this, lock_, QStringLiteral("Remove Chapters from MP4"),
        QStringLiteral("Select an MP4 file to remove all chapter information.\n\n"
                       "A new file with '_no_chapters' suffix will be created.\n"
                       "The original file will remain unchanged."),
        QStringLiteral("Select MP4 File and Remove Chapters"), 20);
    status_line_ = page.status;
    connect(page.button, &QPushButton::clicked, this, [this] { remove_chapters(); });
}

ChapterRemoverTab::~ChapterRemoverTab()
{
    if (lock_ && lock_->owner() == this)
        lock_->cancel();
}

QCoro::Task<> ChapterRemoverTab::remove_chapters()
{
    Mp4Command command = lock_->begin(this);
    if (!command)
        co_return; // another MP4 command runs
    const QString input = dialogs().open_file(this, QStringLiteral("Select MP4 file"), MP4_FILTERS);
    if (input.isEmpty())
        co_return;
    RemoveChaptersJob job(mp4box_path_, input);
    co_await run_mp4_job_in_tab(this, status_line_, job, command);
}

} // namespace sorvane
