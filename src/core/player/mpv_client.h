#pragma once

// mpv's JSON IPC (--input-ipc-server): one JSON object per line each way, over
// a Unix socket or, on Windows, a named pipe (QLocalSocket speaks both).
// Replies carry the request_id of their command; events come in between.

#include "core/player/player_reading.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

class QLocalSocket;

namespace sorvane {

// The position in a reply to get_property time-pos: seconds with a fraction,
// rounded to the nearest millisecond. Nothing for an error reply (mpv answers
// "property unavailable" while no file is loaded) or a null, negative or
// non-numeric value.
std::optional<qint64> mpv_position_ms(const QJsonObject &reply);

// The flag in a reply to get_property pause; nothing unless a true or false.
std::optional<bool> mpv_pause_flag(const QJsonObject &reply);

namespace detail {
struct MpvRequest;
}

// mpv's reply to one command: the reply object (its "error" field says whether
// mpv did it), or the failure: CannotConnect for no connection or no reply in
// time, BadAnswer for a stream that could not be followed.
struct MpvReply {
    std::optional<QJsonObject> reply;
    PlayerFailure failure = PlayerFailure::CannotConnect;
};

// A connection to one mpv. Connects on first use and again after the
// connection was lost. Every task ends within its time-out, also when the
// client is destroyed meanwhile (it then fails).
class MpvClient : public QObject {
    Q_OBJECT
public:
    explicit MpvClient(QObject *parent = nullptr);
    ~MpvClient() override;

    // The socket path or pipe name given to --input-ipc-server. A new name
    // drops the connection to the old one.
    void set_server(const QString &name);
    QString server() const { return server_; }
    bool is_connected() const;

    // Connects unless connected, and has mpv report every change of its pause
    // property from then on (see paused()).
    QCoro::Task<bool> connect_to_player(std::chrono::milliseconds timeout);

    // The position and whether playback is paused. CannotConnect when there is
    // no connection or no answer within the time-out; BadAnswer for an answer
    // that gives no trustworthy position.
    QCoro::Task<PlayerResult> read(std::chrono::milliseconds timeout);

    // Connects unless connected, sends command (the "command" array of mpv's
    // IPC) and waits for its reply, all within timeout.
    QCoro::Task<MpvReply> command(const QJsonArray &command, std::chrono::milliseconds timeout);

    void disconnect_from_player();

signals:
    // Playback went from playing to paused (as mpv reported it since the
    // connection was made).
    void paused();
    // An open connection ended other than through disconnect_from_player().
    void connection_lost();

private:
    std::shared_ptr<detail::MpvRequest> send(const QJsonArray &command);
    void forget(const std::shared_ptr<detail::MpvRequest> &request);
    void on_ready_read();
    void handle_line(const QByteArray &line);
    void drop_connection(PlayerFailure failure, bool announce = true);
    void fail_pending(PlayerFailure failure);

    QString server_;
    QLocalSocket *socket_ = nullptr;
    std::shared_ptr<detail::MpvRequest> connecting_;
    QByteArray buffer_;
    qint64 next_request_id_ = 1;
    std::map<qint64, std::shared_ptr<detail::MpvRequest>> pending_;
    std::optional<bool> last_pause_;
};

} // namespace sorvane
