#pragma once

// mpv as the player of "Get Time" and the pause detection: its IPC client
// behind the common player interface. mpv reports each pause itself, so its
// pause detection needs no polling.

#include "core/player/mpv_client.h"
#include "core/player/player_client.h"

#include <chrono>

namespace sorvane {

// Bound of each exchange with mpv (connection and the commands of one
// reading): it is on this machine and answers within milliseconds.
inline constexpr std::chrono::milliseconds MPV_TIMEOUT{500};

class MpvPlayer final : public PlayerClient {
    Q_OBJECT
public:
    // server: the socket path or pipe name given to mpv's --input-ipc-server.
    explicit MpvPlayer(const QString &server, QObject *parent = nullptr);
    ~MpvPlayer() override;

    QString server() const { return client_->server(); }

    // Every failure (no mpv, no answer in time, a malformed reply, no valid
    // position) is Unreachable.
    QCoro::Task<PositionCapture> capture_position() override;
    QCoro::Task<std::optional<PlaybackState>> playback_state() override;
    QCoro::Task<std::optional<qint64>> paused_position() override;
    // set_property time-pos (in seconds): Done on mpv's "success", NotTaken
    // on its error (no file loaded: "property unavailable"), Unreachable
    // without a reply within MPV_TIMEOUT.
    QCoro::Task<SeekOutcome> seek_to(qint64 milliseconds) override;
    // Answered on any reply of mpv, an error reply too (no file loaded).
    QCoro::Task<PlayerPoll> poll_state() override;

    bool reports_pauses() const override { return true; }
    QCoro::Task<bool> watch_pauses() override;

private:
    MpvClient *client_;
};

} // namespace sorvane
