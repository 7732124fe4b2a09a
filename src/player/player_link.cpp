// The Creator tab's link to the player: "Get Time" and the pause detection.

#include "creator/chapter_creator_tab.h"

#include "common/ui.h"
#include "creator/chapter_time.h"
#include "player/player_page.h"

#include <QLabel>
#include <QLineEdit>
#include <QWidget>

#include <exception>
#include <iostream>
#include <system_error>
#include <thread>

namespace sorvane {

namespace {

// The two ends of "Get Time" other than success.
void show_get_time_failure(QLabel *label, StringVar &status, bool cannot_connect)
{
    if (cannot_connect) {
        label->setText(QStringLiteral("Current Time: Cannot connect"));
        status.set(QStringLiteral("Cannot connect to MPC-BE"));
    } else {
        label->setText(QStringLiteral("Current Time: Error"));
        status.set(QStringLiteral("Error getting time"));
    }
}

} // namespace

// Asks once, on a fresh connection, and finds the position by its place among the page's text
// lines, whereas auto_update_time() looks for the position element. The request runs on the
// calling thread, so the window does not react until it has ended.
void ChapterCreatorTab::get_mpcbe_time()
{
    frame->setFocus(Qt::OtherFocusReason);
    status_var.set(QStringLiteral("Getting time from MPC-BE..."));
    // Pending events are handled now because the request below holds up this thread.
    process_pending_events();

    try {
        const PlayerReply reply = fetch_player_page(mpc_port, GET_TIME_TIMEOUT);
        // No page means that the exchange itself failed; text that is no number is reported as an
        // error further down.
        if (!reply.page) {
            show_get_time_failure(label_time, status_var, true);
            return;
        }
        const std::optional<QString> line = read_position_line(reply.page->text);
        if (!line)
            return;
        const std::optional<qint64> milliseconds = parse_milliseconds(*line);
        if (!milliseconds) {
            show_get_time_failure(label_time, status_var, false);
            return;
        }
        const QString time = ms_to_time(*milliseconds);
        entry_time->clear();
        entry_time->insert(time);
        entry_name->setFocus(Qt::OtherFocusReason);
        label_time->setText(QStringLiteral("Current Time: %1").arg(time));
        status_var.set(QStringLiteral("Time captured: %1").arg(time));
    } catch (const std::exception &) {
        show_get_time_failure(label_time, status_var, false);
    }
}

void ChapterCreatorTab::toggle_auto_detect()
{
    if (auto_detect_enabled.get())
        start_monitoring();
    else
        stop_monitoring();
}

void ChapterCreatorTab::start_monitoring()
{
    // One poller at a time: a second start while the flag is set does nothing.
    if (monitoring_active)
        return;
    // Has to come before shared() below, or the new poller would receive the previous flag,
    // already cleared, and end at once.
    monitoring_active.renew(true);
    // Starts without a state, so a player that is already paused at the first poll ("1" with
    // nothing before it) causes no update.
    last_mpc_state = std::make_shared<LastPlayerState>();

    auto poller = std::make_shared<PlayerPoller>();
    poller->active = monitoring_active.shared();
    poller->last_state = last_mpc_state;
    poller->period = monitoring_period;
    // The poller's own keep-alive connection: an httplib client serves one
    // thread at a time, and the update must not wait behind a poll.
    auto session = std::make_shared<PlayerSession>(SESSION_TIMEOUT);
    // The port is copied, and this is not captured, since the poller may outlive the tab. A later
    // change of mpc_port reaches the polls only with the next start, but auto_update_time() at its
    // next call.
    poller->poll = [session, port = mpc_port] { return get_mpc_state(*session, port); };
    // The receiver is made on the first start, and later starts get the same post while it exists.
    // The action uses this, which is possible because it runs on the GUI thread and is dropped
    // with the receiver.
    std::shared_ptr<GuiPost> post = update_post.post_for(frame, [this] { auto_update_time(); });
    poller->post_update = [post] { post->post(); };

    monitoring_thread = poller;
    try {
        // Detached: nothing ever waits for the poller, and it does not keep the
        // process alive.
        std::thread([poller] { monitor_mpc_state(poller); }).detach();
    } catch (const std::system_error &error) {
        // The flag was set before the thread was tried; left set, it would make every later start
        // return at the guard above.
        monitoring_active = false;
        monitoring_thread.reset();
        std::cerr << "Cannot start the player poller: " << error.what() << '\n';
    }
}

// Returns without waiting. A sleeping poller wakes and ends, while one in the middle of a pass
// completes it first and may still post an update.
void ChapterCreatorTab::stop_monitoring()
{
    monitoring_active = false;
    monitoring_thread.reset();
}

// Body of the poller thread. The pointer is taken by value, so what the loop uses lives as long as
// the loop.
void ChapterCreatorTab::monitor_mpc_state(std::shared_ptr<PlayerPoller> poller)
{
    PlayerPoller &p = *poller;
    while (p.active->load()) {
        try {
            const std::optional<QString> state = p.poll();
            // A poll without a result leaves the last state alone: "2", nothing, "1" still counts
            // as a pause.
            if (state) {
                // Only the step from playing to paused posts an update: the states 2, 1, 1, 2, 1
                // post at the second and the fifth poll.
                if (p.last_state->get() == QStringLiteral("2") && *state == QStringLiteral("1"))
                    p.post_update();
                p.last_state->set(state);
            }
        } catch (...) {
            // A failed pass changes nothing; the poller sleeps and goes on.
        }
        p.active->sleep_while_set(p.period);
    }
}

// Runs on the poller thread and works only with its arguments. A failed exchange, a status other
// than 200 and a page without a state all give nothing.
std::optional<QString> ChapterCreatorTab::get_mpc_state(PlayerSession &session, int port)
{
    try {
        const PlayerReply reply = session.get(port);
        if (!reply.page || reply.page->status != 200)
            return std::nullopt;
        return read_state_element(reply.page->text);
    } catch (...) {
        return std::nullopt;
    }
}

// Runs on the GUI thread when a post arrives, over the tab's own session. The position is that of
// the moment of this request, slightly later than the poll that saw the pause.
void ChapterCreatorTab::auto_update_time()
{
    try {
        const PlayerReply reply = mpc_session.get(mpc_port);
        if (!reply.page || reply.page->status != 200)
            return;
        const std::optional<QString> digits = read_position_element(reply.page->text);
        if (!digits)
            return;
        const std::optional<qint64> milliseconds = parse_milliseconds(*digits);
        // Only digits get this far, so what fails here is a number too large for qint64.
        if (!milliseconds)
            return;
        const QString time = ms_to_time(*milliseconds);
        entry_time->clear();
        entry_time->insert(time);
        label_time->setText(QStringLiteral("Current Time: %1").arg(time));
        status_var.set(QStringLiteral("Auto-detected: %1").arg(time));
        entry_name->setFocus(Qt::OtherFocusReason);
    } catch (...) {
        // Silent, like every failure of the pause detection.
    }
}

} // namespace sorvane
