/*
 * Shows the progress of the lock's command on the tab that owns it, with a button to cancel it.
 * The lock's signals reach the row of each tab that shares it, so a row compares the lock's owner
 * with its own tab before it reacts to progress. The first progress report makes the row visible
 * and the end of the busy state hides it again.
 */
#include "gui/widgets/mp4_progress_row.h"

#include "core/mp4/mp4_command_lock.h"
#include "gui/widgets/elided_label.h"

#include <QBoxLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

namespace sorvane {

Mp4ProgressRow::Mp4ProgressRow(Mp4CommandLock *lock, QObject *tab, QWidget *parent)
    : QWidget(parent), lock_(lock), tab_(tab)
{
    setObjectName(QStringLiteral("mp4_progress"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(10, 2, 10, 2);
    row->setSpacing(10);
    // "Writing {name}": a long name is elided, never widens the window.
    stage_ = new ElidedLabel(this);
    stage_->setObjectName(QStringLiteral("mp4_stage"));
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("mp4_progress_bar"));
    bar_->setRange(0, 100);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->setToolTip(QStringLiteral("Stops MP4Box; an older output file stays as it was"));
    cancel_->setObjectName(QStringLiteral("mp4_cancel"));
    row->addWidget(stage_, 1);
    row->addWidget(bar_, 1);
    row->addWidget(cancel_);

    connect(cancel_, &QPushButton::clicked, this, [this] {
        // Disabled at once so that one command is cancelled once; the button is enabled again when
        // the row next appears.
        cancel_->setEnabled(false);
        lock_->cancel();
    });
    connect(lock_, &Mp4CommandLock::busyChanged, this, &Mp4ProgressRow::on_busy);
    connect(lock_, &Mp4CommandLock::progress, this, &Mp4ProgressRow::on_progress);
    setVisible(false);
}

void Mp4ProgressRow::on_busy(bool busy)
{
    // Shown from the first MP4Box run of the tab's command on (not while a
    // file dialog of the command is open), hidden at its end.
    if (!busy)
        setVisible(false);
}

void Mp4ProgressRow::on_progress(const QString &stage, int percent)
{
    if (!lock_->busy() || lock_->owner() != tab_)
        return;
    // isVisibleTo ignores whether the parent is on screen. With isVisible, a row on a tab in the
    // background would count as hidden, and each report would enable Cancel again after a click.
    if (!isVisibleTo(parentWidget())) {
        cancel_->setEnabled(true);
        setVisible(true);
    }
    stage_->setText(stage);
    if (percent < 0) {
        bar_->setRange(0, 0); // indeterminate
    } else {
        // An earlier negative percent may have left the range at 0 to 0, so it is restored before
        // the value is set.
        bar_->setRange(0, 100);
        bar_->setValue(percent);
    }
}

void disable_while_busy(QAbstractButton *button, Mp4CommandLock *lock)
{
    // busyChanged tells only of later changes, so the state at this moment is read from the lock.
    // With button as the context object, the connection ends when the button is destroyed.
    button->setEnabled(!lock->busy());
    QObject::connect(lock, &Mp4CommandLock::busyChanged, button,
                     [button](bool busy) { button->setEnabled(!busy); });
}

CommandPage build_mp4_command_page(QWidget *tab, Mp4CommandLock *lock, const QString &caption,
                                   const QString &instructions, const QString &button_text,
                                   int button_margin)
{
    const CommandPage page =
        build_command_page(tab, caption, instructions, button_text, button_margin);
    auto *layout = static_cast<QBoxLayout *>(tab->layout());
    // Inserting at the status line's index pushes that line down, which puts the row directly
    // above it.
    layout->insertWidget(layout->indexOf(page.status), new Mp4ProgressRow(lock, tab, tab));
    disable_while_busy(page.button, lock);
    return page;
}

} // namespace sorvane
