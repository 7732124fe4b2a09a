#pragma once

// A stand-in for MPC-BE's web interface: an httplib server on an ephemeral
// loopback port that answers "/variables.html" with whatever the test sets.

#include <QByteArray>
#include <QList>
#include <QString>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace httplib {
class Server;
}

namespace sorvane::testing {

// A status page shaped like the player's: one <p id="..."> element per line of
// the body, in the player's order, so that the position is the eighth text line.
QByteArray player_status_page(const QString &state, const QString &position);

class FakePlayer {
public:
    FakePlayer();
    ~FakePlayer();
    FakePlayer(const FakePlayer &) = delete;
    FakePlayer &operator=(const FakePlayer &) = delete;

    int port() const { return port_; }

    // The answer to every request from now on.
    void set_answer(int status, const QByteArray &body);
    // A 200 answer with the status page for this state and position.
    void set_player(const QString &state, const QString &position = QStringLiteral("83456"));

    // Holds every answer from now on until release(): requests stay in flight.
    void hold();
    void release();
    // Requests that are being held right now.
    int held() const;

    // Requests received so far, and the client port of each (one port per
    // connection).
    int request_count() const;
    QList<int> client_ports() const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread listener_;
    int port_ = 0;

    mutable std::mutex mutex_;
    std::condition_variable released_;
    int status_ = 200;
    QByteArray body_;
    bool holding_ = false;
    int held_ = 0;
    QList<int> client_ports_;
};

} // namespace sorvane::testing
