/*
 * Exchanges JSON lines with mpv over a local socket and lets coroutines wait for the answers. Each
 * command becomes a shared request, filed in pending_ under its id by send(); incoming bytes are
 * cut into lines, and a line with a known id settles its request, which wakes the waiting task.
 * The connection attempt is a request of the same kind, shared by the tasks that need it. Failures
 * go through drop_connection() or fail_pending(), which settle what is still open. After each wait
 * a task must check that the client still exists before touching its members.
 */
#include "core/player/mpv_client.h"

#include <QJsonDocument>
#include <QJsonValue>
#include <QLocalSocket>
#include <QPointer>

#include <qcoro/qcorosignal.h>

#include <utility>

namespace sorvane {

namespace detail {

// One command in flight (or the connection attempt): settled once, with the
// reply or the failure. The task that waits for it owns it too, so it outlives
// the client, and its waits end when it settles or when they time out.
struct MpvRequest : QObject {
    Q_OBJECT
public:
    bool done = false;
    std::optional<QJsonObject> reply;
    PlayerFailure failure = PlayerFailure::CannotConnect;

    // The first outcome wins and later calls change nothing. The fields are filled before
    // settled() goes out, because a task woken by the signal reads them.
    void settle(std::optional<QJsonObject> answer, PlayerFailure why)
    {
        if (done)
            return;
        done = true;
        reply = std::move(answer);
        failure = why;
        emit settled();
    }

signals:
    void settled();
};

} // namespace detail

using detail::MpvRequest;

namespace {

using Clock = std::chrono::steady_clock;

// Rounds up, so that 0 is returned only once the deadline is reached: 0.4 ms left gives 1 ms,
// while a deadline 3 ms ago gives 0 instead of a negative wait.
std::chrono::milliseconds time_left(Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return std::max(left, std::chrono::milliseconds(0));
}

// Waits until the request has settled or the deadline has passed.
QCoro::Task<void> wait_settled(std::shared_ptr<MpvRequest> request, Clock::time_point deadline)
{
    // A request may have settled before the wait begins, and its signal does not come twice, so
    // done is tested first and again after each wake-up.
    while (!request->done) {
        const std::chrono::milliseconds left = time_left(deadline);
        if (left.count() == 0)
            co_return;
        co_await qCoro(request.get(), &MpvRequest::settled, left);
    }
}

const QString SUCCESS = QStringLiteral("success");

} // namespace

std::optional<qint64> mpv_position_ms(const QJsonObject &reply)
{
    // An error reply without data yields an undefined value here, which is not a double, so both
    // tests lead to the same empty result.
    const QJsonValue data = reply.value(QLatin1String("data"));
    if (reply.value(QLatin1String("error")).toString() != SUCCESS || !data.isDouble())
        return std::nullopt;
    return seconds_to_ms(data.toDouble());
}

std::optional<bool> mpv_pause_flag(const QJsonObject &reply)
{
    const QJsonValue data = reply.value(QLatin1String("data"));
    if (reply.value(QLatin1String("error")).toString() != SUCCESS || !data.isBool())
        return std::nullopt;
    return data.toBool();
}

MpvClient::MpvClient(QObject *parent) : QObject(parent) {}

MpvClient::~MpvClient()
{
    // Waiting tasks learn of the end from the event loop, not from inside this
    // destructor.
    std::vector<std::shared_ptr<MpvRequest>> open;
    if (connecting_)
        open.push_back(std::exchange(connecting_, nullptr));
    for (auto &entry : pending_)
        open.push_back(entry.second);
    pending_.clear();
    for (const std::shared_ptr<MpvRequest> &request : open) {
        // The queued call holds the request weakly: if no task keeps it any more, there is nobody
        // to wake and the call does nothing.
        std::weak_ptr<MpvRequest> weak = request;
        QMetaObject::invokeMethod(
            request.get(),
            [weak] {
                if (const std::shared_ptr<MpvRequest> alive = weak.lock())
                    alive->settle(std::nullopt, PlayerFailure::CannotConnect);
            },
            Qt::QueuedConnection);
    }
    // From here on no signal of the socket reaches a handler that uses this client's members.
    if (socket_)
        socket_->disconnect(this);
}

void MpvClient::set_server(const QString &name)
{
    if (name == server_)
        return;
    disconnect_from_player();
    server_ = name;
}

bool MpvClient::is_connected() const
{
    // The socket can already be in its connected state before the handler in connect_to_player()
    // has run; until that handler clears connecting_, the client does not count as connected.
    return socket_ && socket_->state() == QLocalSocket::ConnectedState && !connecting_;
}

QCoro::Task<bool> MpvClient::connect_to_player(std::chrono::milliseconds timeout)
{
    if (is_connected())
        co_return true;
    if (server_.isEmpty())
        co_return false;
    const Clock::time_point deadline = Clock::now() + timeout;
    QPointer<MpvClient> self(this);
    // A caller that arrives during an attempt joins it, with its own deadline. The local copy
    // keeps the request alive when connecting_ is cleared.
    std::shared_ptr<MpvRequest> attempt = connecting_;
    if (!attempt) {
        attempt = connecting_ = std::make_shared<MpvRequest>();
        QLocalSocket *socket = socket_ = new QLocalSocket(this);
        // Each handler remembers its socket and ignores the signal if socket_ has since been
        // replaced or cleared.
        connect(socket, &QLocalSocket::connected, this, [this, socket] {
            if (socket != socket_ || !connecting_)
                return;
            last_pause_.reset();
            // connecting_ is emptied before the waiters wake, so that is_connected() is already
            // true for them. The empty object only marks success, as the result is read from
            // whether a reply exists.
            std::exchange(connecting_, nullptr)->settle(QJsonObject(), PlayerFailure::CannotConnect);
            // Its reply is of no interest; the events it starts are.
            send(QJsonArray{QStringLiteral("observe_property"), 1, QStringLiteral("pause")});
        });
        connect(socket, &QLocalSocket::errorOccurred, this, [this, socket] {
            if (socket == socket_)
                drop_connection(PlayerFailure::CannotConnect);
        });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            if (socket == socket_)
                drop_connection(PlayerFailure::CannotConnect);
        });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket == socket_)
                on_ready_read();
        });
        // A local socket may connect or fail within this call, so the handlers and connecting_
        // have to be in place before it.
        socket->connectToServer(server_);
    }
    co_await wait_settled(attempt, deadline);
    if (!self)
        co_return false;
    if (!attempt->done) {
        // This deadline has passed with the attempt still open. Dropping it also settles it for
        // other tasks that wait on the same attempt.
        if (connecting_ == attempt)
            drop_connection(PlayerFailure::CannotConnect);
        co_return false;
    }
    // The connection may have ended again between the settling and this point, hence the second
    // test.
    co_return attempt->reply.has_value() && is_connected();
}

QCoro::Task<PlayerResult> MpvClient::read(std::chrono::milliseconds timeout)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    QPointer<MpvClient> self(this);
    const bool connected = co_await connect_to_player(timeout);
    if (!self || !connected)
        co_return PlayerResult::failed(PlayerFailure::CannotConnect);

    // Both commands go out before the first wait, so one deadline covers connecting and both
    // replies: with a timeout of 500 ms and 200 ms spent on connecting, 300 ms remain for the two
    // together.
    const std::shared_ptr<MpvRequest> position =
        send(QJsonArray{QStringLiteral("get_property"), QStringLiteral("time-pos")});
    const std::shared_ptr<MpvRequest> pause =
        send(QJsonArray{QStringLiteral("get_property"), QStringLiteral("pause")});
    co_await wait_settled(position, deadline);
    co_await wait_settled(pause, deadline);
    if (self) {
        // A request that timed out is still in pending_; once removed, a late reply finds no entry
        // and is ignored.
        forget(position);
        forget(pause);
    }

    if (!position->done || !pause->done)
        co_return PlayerResult::failed(PlayerFailure::CannotConnect);
    if (!position->reply)
        co_return PlayerResult::failed(position->failure);
    if (!pause->reply)
        co_return PlayerResult::failed(pause->failure);
    const std::optional<qint64> milliseconds = mpv_position_ms(*position->reply);
    const std::optional<bool> paused_now = mpv_pause_flag(*pause->reply);
    // An error reply of mpv, as with no file loaded, ends here as BadAnswer and not CannotConnect;
    // MpvPlayer::poll_state() relies on the difference to tell that mpv answered.
    if (!milliseconds || !paused_now)
        co_return PlayerResult::failed(PlayerFailure::BadAnswer);
    co_return PlayerResult::ok(
        {*milliseconds, *paused_now ? PlaybackState::Paused : PlaybackState::Playing});
}

QCoro::Task<MpvReply> MpvClient::command(const QJsonArray &command,
                                         std::chrono::milliseconds timeout)
{
    const Clock::time_point deadline = Clock::now() + timeout;
    const QJsonArray sent = command; // the caller's array need not outlive the wait
    QPointer<MpvClient> self(this);
    const bool connected = co_await connect_to_player(timeout);
    if (!self || !connected)
        co_return MpvReply{};
    const std::shared_ptr<MpvRequest> request = send(sent);
    co_await wait_settled(request, deadline);
    if (self)
        forget(request);
    // Still open means the time ran out; the default MpvReply carries CannotConnect.
    if (!request->done)
        co_return MpvReply{};
    co_return MpvReply{request->reply, request->failure};
}

void MpvClient::disconnect_from_player()
{
    drop_connection(PlayerFailure::CannotConnect, false);
}

// Never returns null: without a connection the request comes back already settled as failed, so a
// wait on it ends at once.
std::shared_ptr<MpvRequest> MpvClient::send(const QJsonArray &command)
{
    auto request = std::make_shared<MpvRequest>();
    if (!socket_ || socket_->state() != QLocalSocket::ConnectedState) {
        request->settle(std::nullopt, PlayerFailure::CannotConnect);
        return request;
    }
    const qint64 id = next_request_id_++;
    pending_.emplace(id, request);
    const QJsonObject message{{QStringLiteral("command"), command},
                              {QStringLiteral("request_id"), id}};
    // Compact JSON contains no raw line break, so the added one ends exactly one message, such as
    // {"command":["get_property","pause"],"request_id":3}.
    socket_->write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    return request;
}

void MpvClient::forget(const std::shared_ptr<MpvRequest> &request)
{
    for (auto it = pending_.begin(); it != pending_.end(); ++it) {
        if (it->second == request) {
            pending_.erase(it);
            return;
        }
    }
}

void MpvClient::on_ready_read()
{
    QPointer<MpvClient> self(this);
    // Bytes left from an earlier call hold no line end, so the search starts behind them: with 40
    // bytes kept and 25 new ones, it begins at index 40.
    qsizetype searched = buffer_.size();
    buffer_ += socket_->readAll();
    // Handling a line can wake tasks and signal receivers that delete the client or drop the
    // connection, so both are tested before each round.
    while (self && socket_) {
        const qsizetype end = buffer_.indexOf('\n', searched);
        if (end < 0 ? buffer_.size() > PLAYER_REPLY_MAX_BYTES : end > PLAYER_REPLY_MAX_BYTES) {
            // The stream cannot be followed past an over-long line.
            drop_connection(PlayerFailure::BadAnswer);
            return;
        }
        if (end < 0)
            return;
        const QByteArray line = buffer_.left(end);
        buffer_.remove(0, end + 1);
        searched = 0;
        handle_line(line);
    }
}

void MpvClient::handle_line(const QByteArray &line)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        // No telling which command this answered: none of them gets a time.
        fail_pending(PlayerFailure::BadAnswer);
        return;
    }
    const QJsonObject object = document.object();
    if (object.contains(QLatin1String("event"))) {
        if (object.value(QLatin1String("event")).toString() != QLatin1String("property-change")
            || object.value(QLatin1String("name")).toString() != QLatin1String("pause"))
            return;
        const QJsonValue data = object.value(QLatin1String("data"));
        if (!data.isBool()) {
            last_pause_.reset();
            return;
        }
        // An empty last_pause_ does not equal false, so a player found already paused on
        // connecting signals nothing; only false followed by true does.
        const bool went_paused = last_pause_ == false && data.toBool();
        last_pause_ = data.toBool();
        if (went_paused)
            emit paused();
        return;
    }
    const QJsonValue id = object.value(QLatin1String("request_id"));
    if (!id.isDouble())
        return;
    const auto it = pending_.find(id.toInteger());
    if (it == pending_.end())
        return;
    const std::shared_ptr<MpvRequest> request = it->second;
    // Removed before settling, because the woken task may itself change pending_.
    pending_.erase(it);
    request->settle(object, PlayerFailure::BadAnswer);
}

void MpvClient::drop_connection(PlayerFailure failure, bool announce)
{
    // Cleared first, so that code run from here on sees no connection. An attempt that never
    // succeeded is not announced as a lost connection.
    QLocalSocket *socket = std::exchange(socket_, nullptr);
    const bool was_connected = socket && !connecting_;
    if (socket) {
        // abort() can emit disconnected, which must not lead back here; deletion is deferred
        // because this may run inside one of the socket's own signals.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    // Half a line from the old connection must not be joined to the first line of the next.
    buffer_.clear();
    last_pause_.reset();
    if (connecting_)
        std::exchange(connecting_, nullptr)->settle(std::nullopt, failure);
    fail_pending(failure);
    if (was_connected && announce)
        emit connection_lost();
}

void MpvClient::fail_pending(PlayerFailure failure)
{
    std::map<qint64, std::shared_ptr<MpvRequest>> open;
    // Settling wakes tasks that may send or forget requests, so the loop runs over a separate map
    // and pending_ is already empty.
    open.swap(pending_);
    for (auto &entry : open)
        entry.second->settle(std::nullopt, failure);
}

} // namespace sorvane

#include "mpv_client.moc"
