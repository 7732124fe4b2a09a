/*
 * Runs one asynchronous poll at a time, each finished poll arming a single-shot timer for the
 * next. start() raises run_, and a poll compares the number it noted with run_ after its wait
 * before it uses the answer. Pauses come from detector_ or, for a player that reports them itself,
 * through the connection made in watch(); the same polls count the misses that decide the link
 * state.
 */
#include "core/player/pause_poller.h"

namespace sorvane {

PausePoller::PausePoller(PlayerClient *client, QObject *parent)
    : QObject(parent)
{
    next_poll_.setSingleShot(true);
    connect(&next_poll_, &QTimer::timeout, this, [this] { poll(); });
    watch(client);
}

void PausePoller::set_client(PlayerClient *client)
{
    watch(client);
}

void PausePoller::watch(PlayerClient *client)
{
    // Without this, a replaced player that still exists would go on signalling pauses here.
    disconnect(reported_);
    client_ = client;
    if (client)
        reported_ = connect(client, &PlayerClient::paused, this, [this] {
            if (running_ && client_ && client_->reports_pauses())
                emit paused();
        });
}

void PausePoller::set_period(std::chrono::milliseconds period)
{
    period_ = period;
}

void PausePoller::start()
{
    if (running_)
        return;
    running_ = true;
    ++run_;
    detector_.reset();
    misses_ = 0;
    set_link(LinkState::Unknown);
    // Unless a receiver of the signal stopped the detection, or started it
    // again itself.
    if (running_ && !polling_)
        poll();
}

void PausePoller::stop()
{
    running_ = false;
    next_poll_.stop();
    set_link(LinkState::Unknown);
}

QCoro::Task<> PausePoller::poll()
{
    const QPointer<PausePoller> self(this);
    const QPointer<PlayerClient> client = client_;
    const quint64 run = run_;
    polling_ = true;
    const bool reporting = client && client->reports_pauses();
    PlayerPoll answer;
    if (client) {
        try {
            if (reporting)
                answer.answered = co_await client->watch_pauses();
            else
                answer = co_await client->poll_state();
        } catch (...) {
            answer = PlayerPoll{}; // a failed poll yields nothing
        }
    }
    if (!self)
        co_return;
    polling_ = false;
    if (!running_)
        co_return;
    if (run != run_) { // stopped and started again while this poll was out
        // start() found polling_ set and began no poll, so the new run's first one starts here.
        poll();
        co_return;
    }
    if (client && client->is_closing())
        co_return;
    if (client) {
        // With a limit of 2, one miss leaves the link as it was and the second makes it Lost; an
        // answer in between starts the count again at 0.
        misses_ = answer.answered ? 0 : misses_ + 1;
        if (answer.answered)
            set_link(answer.refused ? LinkState::Refused : LinkState::Answering);
        else if (misses_ >= LINK_LOST_AFTER_MISSES)
            set_link(LinkState::Lost);
    }
    // The signals' receivers may stop the detection, or delete it.
    if (!self || !running_ || run != run_)
        co_return;
    if (!reporting && detector_.update(answer.state))
        emit paused();
    if (self && running_ && run == run_)
        next_poll_.start(period_);
}

void PausePoller::set_link(LinkState state)
{
    if (state == link_)
        return;
    link_ = state;
    emit link_state_changed(state);
}

} // namespace sorvane
