#pragma once

// VLC as the player of "Get Time" and the pause detection: its web interface
// client behind the common player interface. Pauses are found by polling.

#include "core/player/player_client.h"
#include "core/player/vlc_client.h"

#include <chrono>
#include <memory>

namespace sorvane {

// Bound of each exchange with VLC's web interface, as a whole: its Lua
// interface answers more slowly than the other players, yet on this machine.
inline constexpr std::chrono::milliseconds VLC_TIMEOUT{1000};

class VlcPlayer final : public PlayerClient {
    Q_OBJECT
public:
    VlcPlayer(int port, const QString &password, QObject *parent = nullptr);
    ~VlcPlayer() override;

    int port() const { return client_->port(); }

    // A password that VLC refuses is Refused; every other failure (no VLC,
    // no answer in time, an answer too large or malformed, no valid
    // position) is Unreachable.
    QCoro::Task<PositionCapture> capture_position() override;
    QCoro::Task<std::optional<PlaybackState>> playback_state() override;
    QCoro::Task<std::optional<qint64>> paused_position() override;
    // The status reply with command=seek (a fraction of the media's length
    // when it is known, else whole seconds; see vlc_seek_query):
    // Done when its status says a file is playing or paused; NotTaken when
    // nothing is (VLC stopped) or the answer is not a status; Refused for a
    // refused password; Unreachable without a whole answer by VLC_TIMEOUT.
    QCoro::Task<SeekOutcome> seek_to(qint64 milliseconds) override;
    // Answered on any answer of VLC, a refused password too (refused then).
    QCoro::Task<PlayerPoll> poll_state() override;
    void set_media_length(std::optional<qint64> length_ms) override { length_ms_ = length_ms; }
    bool seeks_exactly() const override { return length_ms_ && *length_ms_ > 0; }

private:
    // Shared with the readings in flight, which end on their own time-out.
    std::shared_ptr<VlcClient> client_;
    std::optional<qint64> length_ms_;
};

} // namespace sorvane
