#include "core/player/vlc_player.h"

namespace sorvane {

namespace {

QCoro::Task<PlayerResult> read(std::shared_ptr<VlcClient> client)
{
    co_return co_await client->read(VLC_TIMEOUT);
}

} // namespace

VlcPlayer::VlcPlayer(int port, const QString &password, QObject *parent)
    : PlayerClient(parent), client_(std::make_shared<VlcClient>())
{
    client_->set_address(port, password);
}

VlcPlayer::~VlcPlayer()
{
    begin_closing();
}

// After each await only locals are used: the player may be gone by then.

QCoro::Task<PositionCapture> VlcPlayer::capture_position()
{
    const PlayerResult result = co_await read(client_);
    if (!result)
        co_return PositionCapture{result.failure() == PlayerFailure::Unauthorized
                                      ? PositionCapture::Outcome::Refused
                                      : PositionCapture::Outcome::Unreachable};
    co_return PositionCapture{PositionCapture::Outcome::Position, result->position_ms};
}

QCoro::Task<std::optional<PlaybackState>> VlcPlayer::playback_state()
{
    const PlayerResult result = co_await read(client_);
    if (!result)
        co_return std::nullopt;
    co_return result->state;
}

QCoro::Task<std::optional<qint64>> VlcPlayer::paused_position()
{
    const PlayerResult result = co_await read(client_);
    if (!result)
        co_return std::nullopt;
    co_return result->position_ms;
}

} // namespace sorvane
