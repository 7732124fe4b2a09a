// "Get Time": from pressing the command to the time in the Creator tab's
// status line, against a player page on the loopback address; the floor is
// one bare GET of the same page on a fresh connection.

#include "bench_support.h"

#include "creator/chapter_creator_tab.h"
#include "player/mpc_client.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>

namespace sorvane::bench {

namespace {

// The player's status page: one element per line, the position on the
// eighth text line.
QByteArray player_page()
{
    return QByteArrayLiteral(
        "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
        "<title>MPC-BE Webserver - Variables</title>\r\n</head>\r\n"
        "<body class=\"page-variables\">\r\n"
        "<p id=\"file\">clip.mp4</p>\r\n"
        "<p id=\"filepatharg\">D:%5cVideos%5cclip.mp4</p>\r\n"
        "<p id=\"filepath\">D:\\Videos\\clip.mp4</p>\r\n"
        "<p id=\"filedirarg\">D:%5cVideos</p>\r\n"
        "<p id=\"filedir\">D:\\Videos</p>\r\n"
        "<p id=\"state\">1</p>\r\n"
        "<p id=\"statestring\">Paused</p>\r\n"
        "<p id=\"position\">83456</p>\r\n"
        "<p id=\"positionstring\">00:01:23</p>\r\n"
        "<p id=\"duration\">5400000</p>\r\n"
        "<p id=\"durationstring\">01:30:00</p>\r\n"
        "<p id=\"volumelevel\">100</p>\r\n"
        "<p id=\"muted\">0</p>\r\n"
        "</body>\r\n</html>\r\n");
}

// Answers every request with the page; closes the connection when the
// request asks for it.
class PageServer : public QObject {
public:
    PageServer()
    {
        if (!server_.listen(QHostAddress::LocalHost))
            qFatal("cannot listen on the loopback address");
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = server_.nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, this, [socket] { answer(socket); });
            }
        });
    }
    int port() const { return server_.serverPort(); }

private:
    static void answer(QTcpSocket *socket)
    {
        QByteArray &request = requests()[socket];
        request += socket->readAll();
        const qsizetype end = request.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const bool close = request.left(end).toLower().contains("connection: close");
        request.remove(0, end + 4);
        const QByteArray body = player_page();
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\n"
                      + (close ? "Connection: close\r\n" : "") + "\r\n" + body);
        if (close) {
            requests().remove(socket);
            socket->disconnectFromHost();
        }
    }
    static QHash<QTcpSocket *, QByteArray> &requests()
    {
        static QHash<QTcpSocket *, QByteArray> pending;
        return pending;
    }

    QTcpServer server_;
};

} // namespace

void run_get_time(int runs)
{
    PageServer server;

    ChapterCreatorTab tab;
    tab.set_player(new MpcClient(server.port()));
    tab.show();
    QLabel *status = status_line_of(&tab);
    int failures = 0;
    const double get_time = median_ms(runs, [&] {
        tab.get_mpcbe_time();
        if (!wait_until([&] { return status->text().startsWith(QLatin1String("Time captured")); }, 5000))
            ++failures;
    }, [&] { status->setText(QStringLiteral("Ready")); });

    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/variables.html").arg(server.port())));
    request.setRawHeader("Connection", "close");
    const double bare = median_ms(runs, [&] {
        QNetworkReply *reply = manager.get(request);
        if (!wait_until([&] { return reply->isFinished(); }, 5000) || reply->readAll().isEmpty())
            ++failures;
        reply->deleteLater();
    });
    if (failures)
        std::fprintf(stderr, "get time: %d requests without the time\n", failures);
    print_row(QStringLiteral("\"Get Time\" against a loopback page"), get_time, bare,
              QStringLiteral("ms"), QStringLiteral("≤ 2 ms median"));
}

} // namespace sorvane::bench
