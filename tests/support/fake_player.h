#pragma once

// A stand-in for MPC-BE's web interface: an HTTP server on an ephemeral
// loopback port, on the event loop of the test, that answers
// "/variables.html" (and any other page but the command page) with whatever
// the test sets. It keeps connections open between requests unless a request
// asks for "Connection: close".
//
// The command page "/command.html" takes a seek as the player does:
// wm_command=-1 and position=H:M:S.ms, its fields read as MPC reads them
// (sscanf "%d%c%d%c%d%c%d"). Each seek it reads is recorded, and the status
// page set with set_player() shows the new position from then on. It answers
// 200 with an empty body, or, with no file open, a redirect to "/404.html" as
// the player does.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>

#include <optional>

class QTcpSocket;

namespace sorvane::testing {

// A status page shaped like the player's: one <p id="..."> element per line of
// the body, in the player's order, so that the position is the eighth text line.
QByteArray player_status_page(const QString &state, const QString &position);

class FakePlayer : public QObject {
    Q_OBJECT
public:
    FakePlayer();

    int port() const { return port_; }

    // The answer to every request that arrives from now on; head_lines: more
    // lines of its head, each ended by "\r\n".
    void set_answer(int status, const QByteArray &body, const QByteArray &head_lines = {});
    // A 200 answer with the status page for this state and position.
    void set_player(const QString &state, const QString &position = QStringLiteral("83456"));

    // From now on, answers come with the head at once, then the body a byte
    // every 20 ms: a player that never finishes its answer in time.
    void trickle() { trickling_ = true; }

    // Holds the answer to every request that arrives from now on: they stay in
    // flight until released.
    void hold();
    // Answers every held request, oldest first, and holds no more.
    void release();
    // Answers the newest held request alone; holding goes on.
    void release_newest();
    // Requests that are being held right now.
    int held() const { return int(held_.size()); }

    // Requests received so far, and the client port of each (one port per
    // connection).
    int request_count() const { return int(client_ports_.size()); }
    QList<int> client_ports() const { return client_ports_; }
    // The request target ("/command.html?...") of each request so far.
    QList<QByteArray> targets() const { return targets_; }

    // Whether a file is open: without one, a seek is not taken.
    void set_file_open(bool open) { file_open_ = open; }
    // The positions asked by the seeks taken so far, in milliseconds.
    QList<qint64> seeks() const { return seeks_; }

private:
    struct Pending {
        QPointer<QTcpSocket> socket;
        int status = 200;
        QByteArray body;
        QByteArray head_lines;
        bool close = false;
        bool trickle = false;
    };

    void read_requests(QTcpSocket *socket);
    // The answer of the command page to query, taking the seek it holds.
    Pending command(const QByteArray &query);
    static void answer(const Pending &request);

    QTcpServer server_;
    int port_ = 0;
    int status_ = 200;
    QByteArray body_;
    QByteArray head_lines_;
    bool trickling_ = false;
    bool holding_ = false;
    QList<Pending> held_;
    QList<int> client_ports_;
    QList<QByteArray> targets_;
    bool file_open_ = true;
    QList<qint64> seeks_;
    // The status page's state as set_player() set it; none when the test set
    // an answer of its own.
    std::optional<QString> page_state_;
};

} // namespace sorvane::testing
