#pragma once

// Stand-ins for mpv's IPC socket and VLC's web interface on the event loop of
// the test: they answer as the players do, or badly (no answer, malformed, too
// large, refused), as the test sets.

#include <QByteArray>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <functional>

namespace sorvane::testing {

inline QByteArray json_line(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// mpv's side of the IPC socket. By default it answers get_property for
// time-pos and pause as mpv does, set_property of time-pos (a seek: the
// position from then on) and an observe_property of pause with the current
// value; without a file loaded, time-pos is "property unavailable". answer
// can replace that per command. Every command is recorded.
class FakeMpv : public QObject {
public:
    explicit FakeMpv(const QString &path)
    {
        server_.setSocketOptions(QLocalServer::UserAccessOption);
        listening = server_.listen(path);
        connect(&server_, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket *socket = server_.nextPendingConnection()) {
                client = socket;
                ++connections;
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }

    // Returns the line(s) to write for a command; empty: no answer.
    std::function<QByteArray(const QJsonObject &)> answer;
    QJsonValue position = 12.36;
    bool paused = true;
    bool file_loaded = true;
    bool listening = false;
    int connections = 0;
    QPointer<QLocalSocket> client;
    QList<QJsonArray> commands;

    QByteArray mpv_answer(const QJsonObject &message)
    {
        const QJsonArray command = message.value("command").toArray();
        const QJsonValue id = message.value("request_id");
        const QString property = command.at(command.at(0) == "observe_property" ? 2 : 1).toString();
        QJsonObject reply{{"request_id", id}, {"error", "success"}};
        if (property == "time-pos" && !file_loaded)
            return json_line({{"request_id", id}, {"error", "property unavailable"}});
        if (command.at(0) == "set_property") {
            if (property == "time-pos")
                position = command.at(2);
            return json_line(reply);
        }
        if (command.at(0) == "observe_property")
            return json_line(reply)
                   + json_line({{"event", "property-change"}, {"id", command.at(1)},
                                {"name", property}, {"data", paused}});
        if (property == "time-pos")
            reply.insert("data", position);
        else if (property == "pause")
            reply.insert("data", paused);
        return json_line(reply);
    }

    void send_event_pause(const QJsonValue &value)
    {
        client->write(json_line({{"event", "property-change"}, {"id", 1}, {"name", "pause"},
                                 {"data", value}}));
    }

private:
    void read(QLocalSocket *socket)
    {
        while (socket->canReadLine()) {
            const QJsonObject message = QJsonDocument::fromJson(socket->readLine()).object();
            commands.append(message.value("command").toArray());
            socket->write(answer ? answer(message) : mpv_answer(message));
        }
    }

    QLocalServer server_;
};

// VLC's side of the web interface: answers every request with the set answer,
// or not at all (silent), or with a body that comes a byte at a time (trickle).
// The answer is written as it is set, so it also stands in for any HTTP server
// that answers as a test needs.
class FakeVlc : public QObject {
public:
    FakeVlc()
    {
        listening = server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                ++connections;
                socket->setParent(this);
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
            }
        });
    }

    int port() const { return server_.serverPort(); }
    void set_answer(int status, const QByteArray &body)
    {
        answer = "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\n"
                 + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    }

    QByteArray answer;
    bool silent = false;
    bool trickle = false;
    // Closes the connection once the answer is written.
    bool close = false;
    bool listening = false;
    QByteArray first_request;
    QByteArray last_request;
    int requests = 0;
    int connections = 0;

private:
    void read(QTcpSocket *socket)
    {
        QByteArray &request = requests_[socket];
        request += socket->readAll();
        if (!request.contains("\r\n\r\n"))
            return;
        last_request = request;
        if (++requests == 1)
            first_request = request;
        request.clear();
        if (silent)
            return;
        if (!trickle) {
            socket->write(answer);
            if (close)
                socket->disconnectFromHost();
            return;
        }
        // The head at once, then the body a byte at a time.
        const qsizetype head = answer.indexOf("\r\n\r\n") + 4;
        socket->write(answer.left(head));
        auto *timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [socket, rest = answer.mid(head)]() mutable {
            if (!rest.isEmpty()) {
                socket->write(rest.left(1));
                rest.remove(0, 1);
            }
        });
        timer->start(20);
    }

    QTcpServer server_;
    QHash<QTcpSocket *, QByteArray> requests_;
};

// A status reply as VLC writes it.
inline QByteArray vlc_status(int time, int length, double position, const char *state)
{
    return QJsonDocument(QJsonObject{{"time", time}, {"length", length}, {"position", position},
                                     {"state", state}, {"apiversion", 3}})
        .toJson();
}

} // namespace sorvane::testing
