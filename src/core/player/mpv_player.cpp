#include "core/player/mpv_player.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

#include <algorithm>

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
    const PlayerPoll poll = co_await poll_state();
    co_return poll.state;
}

QCoro::Task<std::optional<qint64>> MpvPlayer::paused_position()
{
    const PlayerResult result = co_await client_->read(MPV_TIMEOUT);
    if (!result)
        co_return std::nullopt;
    co_return result->position_ms;
}

QCoro::Task<SeekOutcome> MpvPlayer::seek_to(qint64 milliseconds)
{
    // Setting time-pos is a seek to an absolute position, which mpv makes
    // precise (to the frame, not to the keyframe before) under its default
    // --hr-seek.
    const double seconds = double(std::max(milliseconds, qint64(0))) / 1000.0;
    const QJsonArray command{QStringLiteral("set_property"), QStringLiteral("time-pos"), seconds};
    const MpvReply answer = co_await client_->command(command, MPV_TIMEOUT);
    if (!answer.reply)
        co_return answer.failure == PlayerFailure::BadAnswer ? SeekOutcome::NotTaken
                                                             : SeekOutcome::Unreachable;
    co_return answer.reply->value(QLatin1String("error")).toString() == QLatin1String("success")
        ? SeekOutcome::Done
        : SeekOutcome::NotTaken;
}

QCoro::Task<PlayerPoll> MpvPlayer::poll_state()
{
    const PlayerResult result = co_await client_->read(MPV_TIMEOUT);
    if (!result)
        co_return PlayerPoll{result.failure() != PlayerFailure::CannotConnect, std::nullopt};
    co_return PlayerPoll{true, result->state};
}

QCoro::Task<bool> MpvPlayer::watch_pauses()
{
    co_return co_await client_->connect_to_player(MPV_TIMEOUT);
}

} // namespace sorvane
