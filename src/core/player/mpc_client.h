#pragma once

// The client for MPC-BE's web interface (MPC-HC's is the same): every answer
// comes from its status page "/variables.html" on the loopback address; a seek
// goes to its command page "/command.html".

#include "core/player/player_client.h"

#include <QNetworkAccessManager>

#include <chrono>
#include <optional>

namespace sorvane {

// Bound of the whole exchange with the player, from the connection to the
// last byte of its answer, for "Get Time".
inline constexpr std::chrono::milliseconds GET_TIME_TIMEOUT{300};
// The same bound for the polls and the automatic update.
inline constexpr std::chrono::milliseconds POLL_TIMEOUT{500};
// Path of the player's status page.
inline constexpr const char *PLAYER_PAGE_PATH = "/variables.html";
// Path of the player's command page.
inline constexpr const char *PLAYER_COMMAND_PATH = "/command.html";
// Bound of a seek: the player answers it only once the seek is done or a
// second has passed, whichever comes first.
inline constexpr std::chrono::milliseconds MPC_SEEK_TIMEOUT{2000};

// The query of the command page that seeks to milliseconds:
// "wm_command=-1&position=HH:MM:SS.mmm" (negative times as 0).
QString mpc_seek_query(qint64 milliseconds);

class MpcClient final : public PlayerClient {
    Q_OBJECT
public:
    explicit MpcClient(int port, QObject *parent = nullptr);
    // Ends the requests in flight (their coroutines see is_closing()).
    ~MpcClient() override;

    int port() const { return port_; }

    // The eighth text line of the page (line reading) of a 200 answer, asked
    // on a fresh connection that is closed after the answer. An answer with
    // another status is Unreadable; no whole answer in time is Unreachable.
    QCoro::Task<PositionCapture> capture_position() override;
    // The state element of a 200 answer: "2" playing, "1" paused, any other
    // text another state. Asked over the keep-alive connection.
    QCoro::Task<std::optional<PlaybackState>> playback_state() override;
    // The position element of a 200 answer, over the keep-alive connection.
    QCoro::Task<std::optional<qint64>> paused_position() override;
    // The command page with mpc_seek_query(), on a fresh connection. Done for
    // a 200 answer; NotTaken for any other status (with no file open the
    // player sends a redirect to its "not found" page); Unreachable when no
    // whole answer came by MPC_SEEK_TIMEOUT.
    QCoro::Task<SeekOutcome> seek_to(qint64 milliseconds) override;
    // As playback_state(); any answer of the player counts as an answer, a
    // page without a state element too.
    QCoro::Task<PlayerPoll> poll_state() override;

private:
    // An answer of the player: the page of a 200 answer, its body decoded as
    // UTF-8 with undecodable bytes replaced, or no page for an answer with
    // another status. Not answered when the exchange itself failed (no
    // connection, no whole answer by the deadline, an answer too large) or
    // the client is closing.
    struct Page {
        bool answered = false;
        std::optional<QString> text;
    };
    QCoro::Task<Page> fetch_page(std::chrono::milliseconds deadline, bool one_off);
    // The request for path (and query) on the player's port.
    QNetworkRequest request_for(const char *path, const QString &query = QString()) const;

    int port_;
    QNetworkAccessManager manager_;
};

} // namespace sorvane
