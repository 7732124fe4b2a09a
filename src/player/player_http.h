#pragma once

// Requests for MPC-BE's status page on the loopback address.

#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace httplib {
class Client;
}

namespace sorvane {

// Path of the player's status page.
inline constexpr const char *PLAYER_PAGE_PATH = "/variables.html";
// Bound of the connection attempt and of each wait for data, for "Get Time".
inline constexpr std::chrono::milliseconds GET_TIME_TIMEOUT{300};
// The same bound for the polls and the automatic update.
inline constexpr std::chrono::milliseconds SESSION_TIMEOUT{500};

// An answer of the player, whatever its status code; the body decoded as UTF-8
// with undecodable bytes replaced.
struct PlayerPage {
    int status = 0;
    QString text;
};

// The outcome of one request: the page, or, when the exchange itself failed
// (refused, timed out, broken answer), nothing and the reason.
struct PlayerReply {
    std::optional<PlayerPage> page;
    QString exchange_error;
};

// One request on a fresh connection that is closed when the answer has been
// read.
PlayerReply fetch_player_page(int port, std::chrono::milliseconds timeout);

// A keep-alive connection to the player that is reused by every request made
// through it. Not thread-safe: one thread at a time.
class PlayerSession {
public:
    explicit PlayerSession(std::chrono::milliseconds timeout = SESSION_TIMEOUT);
    ~PlayerSession();
    PlayerSession(const PlayerSession &) = delete;
    PlayerSession &operator=(const PlayerSession &) = delete;

    // Requests the page from port on the loopback address; a new port opens a
    // new connection.
    PlayerReply get(int port);

private:
    std::chrono::milliseconds timeout_;
    int port_ = 0;
    std::unique_ptr<httplib::Client> client_;
};

} // namespace sorvane
