/*
 * Puts VlcClient's status and seek requests behind the common player interface and turns each
 * PlayerResult into the answer type of the method called. The requests go through two free
 * coroutines that bound them by VLC_TIMEOUT. Captures, polls and paused positions rest on the same
 * status request; only seek_to() sends a command.
 */
#include "core/player/vlc_player.h"

namespace sorvane {

namespace {

// The client comes by value so that the coroutine's frame owns a share of it: the client then
// outlives a VlcPlayer destroyed while the answer is still awaited.
QCoro::Task<PlayerResult> read(std::shared_ptr<VlcClient> client)
{
    co_return co_await client->read(VLC_TIMEOUT);
}

QCoro::Task<PlayerResult> seek(std::shared_ptr<VlcClient> client, qint64 milliseconds,
                               std::optional<qint64> length_ms)
{
    co_return co_await client->seek(milliseconds, length_ms, VLC_TIMEOUT);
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
    const PlayerPoll poll = co_await poll_state();
    co_return poll.state;
}

QCoro::Task<SeekOutcome> VlcPlayer::seek_to(qint64 milliseconds)
{
    // length_ms_ is copied before the first suspension, so a later set_media_length() does not
    // touch a seek under way. With a length of 200000 ms, 50000 ms goes out as 25.0000000 percent;
    // without a length, as 50 seconds.
    const PlayerResult result = co_await seek(client_, milliseconds, length_ms_);
    if (!result) {
        switch (result.failure()) {
        case PlayerFailure::Unauthorized:
            co_return SeekOutcome::Refused;
        case PlayerFailure::BadAnswer:
            co_return SeekOutcome::NotTaken;
        case PlayerFailure::CannotConnect:
            break;
        }
        co_return SeekOutcome::Unreachable;
    }
    co_return result->state == PlaybackState::Other ? SeekOutcome::NotTaken : SeekOutcome::Done;
}

QCoro::Task<PlayerPoll> VlcPlayer::poll_state()
{
    const PlayerResult result = co_await read(client_);
    // BadAnswer still counts as answered: a malformed reply gives true, no state and not refused.
    if (!result)
        co_return PlayerPoll{result.failure() != PlayerFailure::CannotConnect, std::nullopt,
                             result.failure() == PlayerFailure::Unauthorized};
    co_return PlayerPoll{true, result->state};
}

QCoro::Task<std::optional<qint64>> VlcPlayer::paused_position()
{
    const PlayerResult result = co_await read(client_);
    if (!result)
        co_return std::nullopt;
    co_return result->position_ms;
}

} // namespace sorvane
