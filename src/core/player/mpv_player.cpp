#include "core/player/mpv_player.h"

#include <QPointer>

namespace sorvane {

MpvPlayer::MpvPlayer(const QString &server, QObject *parent)
    : PlayerClient(parent), client_(new MpvClient(this))
{
    client_->set_server(server);
    connect(client_, &MpvClient::paused, this, &PlayerClient::paused);
}

MpvPlayer::~MpvPlayer()
{
    begin_closing();
    // The IPC client ends its waiting tasks from the event loop.
    delete client_;
}

// After each await only locals are used: the player may be gone by then.

QCoro::Task<PositionCapture> MpvPlayer::capture_position()
{
    const PlayerResult result = co_await client_->read(MPV_TIMEOUT);
    if (!result)
        co_return PositionCapture{PositionCapture::Outcome::Unreachable};
    co_return PositionCapture{PositionCapture::Outcome::Position, result->position_ms};
}

QCoro::Task<std::optional<PlaybackState>> MpvPlayer::playback_state()
{
    const PlayerResult result = co_await client_->read(MPV_TIMEOUT);
    if (!result)
        co_return std::nullopt;
    co_return result->state;
}

QCoro::Task<std::optional<qint64>> MpvPlayer::paused_position()
{
    const PlayerResult result = co_await client_->read(MPV_TIMEOUT);
    if (!result)
        co_return std::nullopt;
    co_return result->position_ms;
}

QCoro::Task<bool> MpvPlayer::watch_pauses()
{
    co_return co_await client_->connect_to_player(MPV_TIMEOUT);
}

} // namespace sorvane
