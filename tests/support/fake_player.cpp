/*
 * A small HTTP server on the loopback address that plays a media player's web interface within the
 * test's event loop. Each request read from a socket is recorded and paired with an answer: the
 * one set by the test, or the result of command() for a seek. The answer is written at once or,
 * while holding, kept until a release call. A seek also rewrites the status page made by
 * set_player(), so later requests see the new position.
 */
#include "fake_player.h"

#include <QRegularExpression>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>

#include <stdexcept>
#include <utility>

namespace sorvane::testing {

QByteArray player_status_page(const QString &state, const QString &position)
{
    // Any state other than "2" or "1" reads as stopped.
    const QString state_text = state == QStringLiteral("2")   ? QStringLiteral("Playing")
                               : state == QStringLiteral("1") ? QStringLiteral("Paused")
                                                              : QStringLiteral("Stopped");
    QString page = QStringLiteral(
        "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
        "<title>MPC-BE Webserver - Variables</title>\r\n</head>\r\n"
        "<body class=\"page-variables\">\r\n"
        "<p id=\"file\">clip.mp4</p>\r\n"
        "<p id=\"filepatharg\">D:%5cVideos%5cclip.mp4</p>\r\n"
        "<p id=\"filepath\">D:\\Videos\\clip.mp4</p>\r\n"
        "<p id=\"filedirarg\">D:%5cVideos</p>\r\n"
        "<p id=\"filedir\">D:\\Videos</p>\r\n"
        "<p id=\"state\">%1</p>\r\n"
        "<p id=\"statestring\">%2</p>\r\n"
        "<p id=\"position\">%3</p>\r\n"
        "<p id=\"positionstring\">00:01:23</p>\r\n"
        "<p id=\"duration\">5400000</p>\r\n"
        "<p id=\"durationstring\">01:30:00</p>\r\n"
        "<p id=\"volumelevel\">100</p>\r\n"
        "<p id=\"muted\">0</p>\r\n"
        "</body>\r\n</html>\r\n");
    // The three values fill %1 to %3 in one pass, which leaves the "%5c" of the paths as text. A
    // fourth argument would replace every "%5" there.
    return page.arg(state, state_text, position).toUtf8();
}

FakePlayer::FakePlayer()
{
    set_player(QStringLiteral("2"));
    if (!server_.listen(QHostAddress::LocalHost))
        throw std::runtime_error("the fake player cannot listen on the loopback address");
    port_ = server_.serverPort();
    connect(&server_, &QTcpServer::newConnection, this, [this] {
        // One signal can stand for several waiting connections, so all of them are taken.
        while (QTcpSocket *socket = server_.nextPendingConnection()) {
            socket->setParent(this);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read_requests(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

void FakePlayer::set_answer(int status, const QByteArray &body, const QByteArray &head_lines)
{
    status_ = status;
    body_ = body;
    head_lines_ = head_lines;
    // Without a page state a seek leaves the body alone, so a fixed answer stays as the test set
    // it.
    page_state_.reset();
}

void FakePlayer::set_player(const QString &state, const QString &position)
{
    set_answer(200, player_status_page(state, position));
    // Must follow set_answer(), which clears the state.
    page_state_ = state;
}

FakePlayer::Pending FakePlayer::command(const QByteArray &query)
{
    Pending answer{nullptr, 200, QByteArray(), QByteArray()};
    const QUrlQuery fields(QString::fromUtf8(query));
    if (fields.queryItemValue(QStringLiteral("wm_command")) != QStringLiteral("-1")
        || !fields.hasQueryItem(QStringLiteral("position")))
        return answer; // another command: nothing to take
    // With no file open the command gets a redirect and no seek is recorded.
    if (!file_open_) {
        answer.status = 301;
        answer.head_lines = "Location: /404.html\r\n";
        return answer;
    }
    // sscanf's "%d%c%d%c%d%c%d" with at least five fields read: each %d after
    // optional white space, each %c any one character.
    static const QRegularExpression position(QStringLiteral(
        R"(^\s*([+-]?\d+)(.)\s*([+-]?\d+)(.)\s*([+-]?\d+)(?:(.)\s*([+-]?\d+))?)"));
    const QRegularExpressionMatch match =
        position.match(fields.queryItemValue(QStringLiteral("position"), QUrl::FullyDecoded));
    if (!match.hasMatch())
        return answer;
    // "1:02:03.500" gives ((1 * 60 + 2) * 60 + 3) * 1000 + 500 = 3723500 ms. The last field counts
    // as whole milliseconds, so ".5" adds 5; when it is absent, its empty capture converts to 0.
    const qint64 ms = ((match.captured(1).toLongLong() * 60 + match.captured(3).toLongLong()) * 60
                       + match.captured(5).toLongLong())
                          * 1000
                      + match.captured(7).toLongLong();
    seeks_.append(ms);
    if (page_state_)
        body_ = player_status_page(*page_state_, QString::number(ms));
    return answer;
}

void FakePlayer::hold()
{
    holding_ = true;
}

void FakePlayer::release()
{
    holding_ = false;
    // The list is emptied before the answers go out, oldest first.
    const QList<Pending> requests = std::exchange(held_, {});
    for (const Pending &request : requests)
        answer(request);
}

// Answers the latest held request ahead of the older ones, to test replies that come out of order;
// holding stays on.
void FakePlayer::release_newest()
{
    if (!held_.isEmpty())
        answer(held_.takeLast());
}

// A read may end inside a request or bring several. The loop takes each complete head, and the
// rest waits in the socket's "unread" property for the next call.
void FakePlayer::read_requests(QTcpSocket *socket)
{
    // The requests are bare GETs: a head ended by an empty line, no body.
    QByteArray buffer = socket->property("unread").toByteArray() + socket->readAll();
    for (qsizetype end = buffer.indexOf("\r\n\r\n"); end >= 0; end = buffer.indexOf("\r\n\r\n")) {
        // Lowered because header names are case-insensitive; the search for "connection: close"
        // below relies on it.
        const QByteArray head = buffer.left(end).toLower();
        // "GET /path?query HTTP/1.1", as sent (not lowered).
        const QByteArray target = buffer.left(buffer.indexOf("\r\n")).split(' ').value(1);
        buffer.remove(0, end + 4);
        client_ports_.append(socket->peerPort());
        targets_.append(target);
        const qsizetype mark = target.indexOf('?');
        // The answer is copied on arrival, so a held request keeps it even if the test sets
        // another before the release.
        Pending request{socket, status_, body_, head_lines_, false, false};
        if (target.left(mark) == "/command.html")
            request = command(mark < 0 ? QByteArray() : target.mid(mark + 1));
        // command() returns a new Pending without a socket, so these fields are filled in after
        // it.
        request.socket = socket;
        request.close = head.contains("\r\nconnection: close");
        request.trickle = trickling_;
        if (holding_)
            held_.append(request);
        else
            answer(request);
    }
    socket->setProperty("unread", buffer);
}

void FakePlayer::answer(const Pending &request)
{
    if (!request.socket)
        return;
    const QByteArray reason = request.status == 200 ? "OK" : "Not Found";
    // The length lets the client find the end of the body on a connection that stays open.
    QByteArray head = "HTTP/1.1 " + QByteArray::number(request.status) + ' ' + reason + "\r\n"
                      + "Content-Type: text/html; charset=windows-1252\r\n"
                      + "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n"
                      + (request.close ? "Connection: close\r\n" : "Connection: keep-alive\r\n")
                      + request.head_lines + "\r\n";
    if (!request.trickle) {
        request.socket->write(head + request.body);
        if (request.close)
            request.socket->disconnectFromHost();
        return;
    }
    request.socket->write(head);
    // The body follows one byte every 20 ms, so 100 bytes take about two seconds. The timer
    // belongs to the socket and goes with it, so the captured pointer is not used after the socket
    // is deleted.
    auto *timer = new QTimer(request.socket);
    QObject::connect(timer, &QTimer::timeout, request.socket,
                     [socket = request.socket, rest = request.body]() mutable {
                         if (!rest.isEmpty()) {
                             socket->write(rest.left(1));
                             rest.remove(0, 1);
                         }
                     });
    timer->start(20);
}

} // namespace sorvane::testing
