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
    if (!polling_)
        poll();
}

void PausePoller::stop()
{
    running_ = false;
    next_poll_.stop();
}

QCoro::Task<> PausePoller::poll()
{
    const QPointer<PausePoller> self(this);
    const QPointer<PlayerClient> client = client_;
    const quint64 run = run_;
    polling_ = true;
    const bool reporting = client && client->reports_pauses();
    std::optional<PlaybackState> state;
    if (client) {
        try {
            if (reporting)
                co_await client->watch_pauses();
            else
                state = co_await client->playback_state();
        } catch (...) {
            state.reset(); // a failed poll yields nothing
        }
    }
    if (!self)
        co_return;
    polling_ = false;
    if (!running_)
        co_return;
    if (run != run_) { // stopped and started again while this poll was out
        poll();
        co_return;
    }
    if (client && client->is_closing())
        co_return;
    if (!reporting && detector_.update(state))
        emit paused();
    if (self && running_ && run == run_) // the signal's receivers may have stopped it
        next_poll_.start(period_);
}

} // namespace sorvane
