/*
 * Ties the page of one MP4 command to the lock that the tabs share. A subclass supplies the
 * command itself; its input comes from the file dialog or from a drop, which is checked here and
 * handed on through run_command_on. The command is begun on the lock with this tab as owner, and
 * that ownership later decides whose progress is shown and what the destructor cancels.
 */
#include "gui/widgets/mp4_command_tab.h"

#include "core/files/files.h"
#include "core/jobs/job_queue.h"
#include "core/mp4/mp4_command_lock.h"
#include "core/mp4/mp4_family.h"
#include "core/settings/defaults.h"
#include "gui/jobs/queue_button.h"
#include "gui/widgets/dialogs.h"
#include "gui/widgets/file_drops.h"
#include "gui/widgets/mp4_job_view.h"
#include "gui/widgets/mp4_progress_row.h"

#include <QBoxLayout>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>

namespace sorvane {

// Without a shared lock the tab creates one as its own child, which Qt deletes only after the
// destructor's body has run.
Mp4CommandTab::Mp4CommandTab(QWidget *parent, Mp4CommandLock *lock, const Page &page)
    : QWidget(parent), mp4box_path_(QString::fromUtf8(MP4BOX_PATH)),
      lock_(lock ? lock : new Mp4CommandLock(this))
{
    const CommandPage built = build_mp4_command_page(this, lock_, page.caption, page.instructions,
                                                     page.button_text, page.button_margin);
    button_ = built.button;
    status_line_ = built.status;
    button_->setToolTip(QStringLiteral("An MP4 file dropped on this tab does the same"));
    // "Queue…" under the command's button.
    auto *group_layout = static_cast<QBoxLayout *>(button_->parentWidget()->layout());
    // With the button at index 3, the gap goes in at 4 and the queue button at 5, so the gap
    // separates the two.
    const int below_button = group_layout->indexOf(button_) + 1;
    group_layout->insertSpacing(below_button, 8);
    group_layout->insertWidget(below_button + 1,
                               make_queue_button(button_->parentWidget(),
                                                 [this](const QStringList &paths) {
                                                     emit queue_requested(paths);
                                                 }),
                               0, Qt::AlignHCenter);
    setAcceptDrops(true);
}

QPushButton *Mp4CommandTab::add_command_button(const QString &text, const QString &name)
{
    auto *button = new QPushButton(text, button_->parentWidget());
    button->setObjectName(name);
    auto *group_layout = static_cast<QBoxLayout *>(button_->parentWidget()->layout());
    // Goes directly after the command's button, above the gap and the queue button; of several
    // added buttons the latest stands first.
    group_layout->insertWidget(group_layout->indexOf(button_) + 1, button, 0, Qt::AlignHCenter);
    disable_while_busy(button, lock_);
    return button;
}

Mp4CommandTab::~Mp4CommandTab()
{
    // The lock may be gone before the tab, hence the null test. A command that another tab owns is
    // left running.
    if (lock_ && lock_->owner() == this)
        lock_->cancel();
}

Mp4Command Mp4CommandTab::begin_command()
{
    Mp4Command command = lock_->begin(this);
    // The refusal is shown only when no command was begun; with an empty refusal text the status
    // line stays as it was.
    if (const QString refusal = JobQueue::refusal(lock_); !command && !refusal.isEmpty())
        set_status(refusal);
    return command;
}

QString Mp4CommandTab::pick_input(const QString &title)
{
    return dialogs().open_file(this, title, MP4_FILTERS);
}

QCoro::Task<Mp4JobOutcome> Mp4CommandTab::run_job(Mp4Job &job, Mp4Command &command)
{
    return run_mp4_job_in_tab(this, status_line_, job, command);
}

void Mp4CommandTab::dragEnterEvent(QDragEnterEvent *event)
{
    accept_file_drags(event);
}

void Mp4CommandTab::dropEvent(QDropEvent *event)
{
    // Accepted before the checks, so a file that is then refused still gets its reason in the
    // status line.
    event->acceptProposedAction();
    open_dropped(event->mimeData()->urls());
}

void Mp4CommandTab::open_dropped(const QList<QUrl> &urls)
{
    QString why;
    const std::optional<QString> path = dropped_file(urls, why);
    if (!path) {
        set_status(why);
        return;
    }
    if (!has_mp4_family_extension(*path)) {
        set_status(QStringLiteral("Cannot open %1: not an MP4 file (.mp4, .m4v, .m4a, .m4b, .mov)")
                       .arg(path_file_name(*path)));
        return;
    }
    run_command_on(*path);
}

void Mp4CommandTab::set_status(const QString &text)
{
    status_line_->setText(text);
}

} // namespace sorvane
