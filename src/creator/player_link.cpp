// The Creator tab's link to the player: "Get Time" and the pause detection.

#include "creator/chapter_creator_tab.h"

#include "common/chapter_time.h"
#include "player/pause_poller.h"
#include "player/player_client.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

namespace sorvane {

QCoro::Task<> ChapterCreatorTab::get_mpcbe_time()
{
    setFocus(Qt::OtherFocusReason);
    set_status(QStringLiteral("Getting time from MPC-BE..."));
    // Takes a number from the counter shared with auto_update_time, so only the newest request may
    // show its result. If this is request 4 and an automatic update takes 5 during the wait, 4
    // finds 5 in the counter and ends.
    const quint64 request = ++position_request_;
    // The event loop runs during co_await and may delete the tab or the player, so both are
    // watched through pointers that turn null.
    const QPointer<ChapterCreatorTab> self(this);
    const QPointer<PlayerClient> client(player_);

    PositionCapture capture{PositionCapture::Outcome::Unreadable};
    try {
        capture = co_await client->capture_position();
    } catch (...) {
        capture = PositionCapture{PositionCapture::Outcome::Unreadable};
    }
    // self has to be tested first: position_request_ is a member and may be read only while the
    // tab exists.
    if (!self || !client || client->is_closing() || request != position_request_)
        co_return; // the tab or its player went, or a newer request took over

    switch (capture.outcome) {
    case PositionCapture::Outcome::Position:
        show_position(ms_to_time(capture.milliseconds), QStringLiteral("Time captured: %1"));
        break;
    case PositionCapture::Outcome::NoPosition:
        break; // the status line keeps "Getting time from MPC-BE..."
    case PositionCapture::Outcome::Unreachable:
        label_time_->setText(QStringLiteral("Current Time: Cannot connect"));
        set_status(QStringLiteral("Cannot connect to MPC-BE"));
        break;
    case PositionCapture::Outcome::Unreadable:
        label_time_->setText(QStringLiteral("Current Time: Error"));
        set_status(QStringLiteral("Error getting time"));
        break;
    }
}

// Common end of both ways to get a time. The focus goes to the name, the next thing to type;
// status must contain %1, which receives the time.
void ChapterCreatorTab::show_position(const QString &time, const QString &status)
{
    entry_time_->clear();
    entry_time_->insert(time);
    entry_name_->setFocus(Qt::OtherFocusReason);
    label_time_->setText(QStringLiteral("Current Time: %1").arg(time));
    set_status(status.arg(time));
}

void ChapterCreatorTab::toggle_auto_detect()
{
    if (auto_detect_box_->isChecked())
        start_monitoring();
    else
        stop_monitoring();
}

void ChapterCreatorTab::start_monitoring()
{
    pause_detector_->start();
}

void ChapterCreatorTab::stop_monitoring()
{
    pause_detector_->stop();
}

QCoro::Task<> ChapterCreatorTab::auto_update_time()
{
    // Raises the counter even if no position comes back, so a Get Time still waiting is dropped in
    // any case.
    const quint64 request = ++position_request_;
    const QPointer<ChapterCreatorTab> self(this);
    const QPointer<PlayerClient> client(player_);

    std::optional<qint64> milliseconds;
    try {
        milliseconds = co_await client->paused_position();
    } catch (...) {
        milliseconds.reset(); // silent, like every failure of the pause detection
    }
    // An empty result ends here too, leaving fields and status line unchanged.
    if (!self || !client || client->is_closing() || request != position_request_ || !milliseconds)
        co_return;
    show_position(ms_to_time(*milliseconds), QStringLiteral("Auto-detected: %1"));
}

} // namespace sorvane
