// The bounded reader of the players' HTTP answers, against a loopback server
// that writes whatever answer the test sets, whole, a byte at a time, or not
// at all.

#include "core/player/http_reply.h"

#include "fake_live_players.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QTcpServer>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <memory>

using namespace sorvane;
using namespace std::chrono_literals;
using sorvane::testing::FakeVlc;

Q_DECLARE_METATYPE(HttpReply::Outcome)

namespace {

// A small limit, so that the answers around it stay small.
constexpr qsizetype LIMIT = 1000;
constexpr auto DEADLINE = 300ms;

QByteArray answer(const QByteArray &status_line, const QByteArray &head_lines,
                  const QByteArray &body)
{
    return "HTTP/1.1 " + status_line + "\r\n" + head_lines + "\r\n" + body;
}

QByteArray with_length(const QByteArray &status_line, const QByteArray &body)
{
    return answer(status_line, "Content-Length: " + QByteArray::number(body.size()) + "\r\n", body);
}

// Counts the requests made through it: those of the reader, not the ones Qt's
// HTTP stack sends again on its own.
class CountingManager : public QNetworkAccessManager {
public:
    int made = 0;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *data) override
    {
        ++made;
        return QNetworkAccessManager::createRequest(op, request, data);
    }
};

} // namespace

class TestHttpReply : public QObject {
    Q_OBJECT

private slots:
    // behaviour: "whole" (written at once, the connection kept open), "close"
    // (written at once, then the connection closed), "trickle" (the head at
    // once, then the body a byte every 20 ms), "silent" (no answer) or "no
    // server" (nothing listens). The read must end within [min_ms, max_ms).
    void read_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<HttpReply::Outcome>("outcome");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("min_ms");
        QTest::addColumn<int>("max_ms");

        using Outcome = HttpReply::Outcome;
        const QByteArray full(LIMIT, 'x');
        const QByteArray over(LIMIT + 1, 'x');
        QTest::newRow("200") << with_length("200 OK", "{}") << "whole" << Outcome::Body << 200
                             << QByteArray("{}") << 0 << 250;
        QTest::newRow("200 at the limit") << with_length("200 OK", full) << "whole" << Outcome::Body
                                          << 200 << full << 0 << 250;
        QTest::newRow("200 ended by the close")
            << answer("200 OK", "", "{}") << "close" << Outcome::Body << 200 << QByteArray("{}")
            << 0 << 250;
        QTest::newRow("404: its body not read") << with_length("404 Not Found", full) << "whole"
                                                << Outcome::Status << 404 << QByteArray() << 0
                                                << 250;
        // Its status came: the answer, also with its body unfinished.
        QTest::newRow("404 whose body trickles")
            << with_length("404 Not Found", full) << "trickle" << Outcome::Status << 404
            << QByteArray() << 280 << 600;
        QTest::newRow("404 declared over the limit")
            << answer("404 Not Found", "Content-Length: " + QByteArray::number(LIMIT + 1) + "\r\n", "")
            << "whole" << Outcome::Status << 404 << QByteArray() << 0 << 250;
        QTest::newRow("401") << with_length("401 Unauthorized", "<html>401</html>") << "whole"
                             << Outcome::Status << 401 << QByteArray() << 0 << 250;
        QTest::newRow("redirect not followed")
            << answer("302 Found", "Location: /elsewhere\r\nContent-Length: 0\r\n", "") << "whole"
            << Outcome::Status << 302 << QByteArray() << 0 << 250;
        QTest::newRow("declared over the limit")
            << answer("200 OK", "Content-Length: " + QByteArray::number(LIMIT + 1) + "\r\n", "")
            << "whole" << Outcome::TooLarge << 0 << QByteArray() << 0 << 250;
        QTest::newRow("grows over the limit, no length given")
            << answer("200 OK", "", over) << "whole" << Outcome::TooLarge << 0 << QByteArray()
            << 0 << 250;
        QTest::newRow("a body that trickles") << with_length("200 OK", full) << "trickle"
                                              << Outcome::Failed << 0 << QByteArray() << 280 << 600;
        QTest::newRow("no answer") << with_length("200 OK", "{}") << "silent" << Outcome::Failed
                                   << 0 << QByteArray() << 280 << 600;
        QTest::newRow("cut short")
            << answer("200 OK", "Content-Length: 100\r\n", "{}") << "close" << Outcome::Failed
            << 0 << QByteArray() << 0 << 250;
        QTest::newRow("not HTTP") << QByteArray("SSH-2.0-OpenSSH\r\n\r\n") << "close"
                                  << Outcome::Failed << 0 << QByteArray() << 0 << 250;
        QTest::newRow("no server") << QByteArray() << "no server" << Outcome::Failed << 0
                                   << QByteArray() << 0 << 250;
    }

    void read()
    {
        using Outcome = HttpReply::Outcome;
        QFETCH(QByteArray, answer);
        QFETCH(QString, behaviour);
        QFETCH(Outcome, outcome);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, min_ms);
        QFETCH(int, max_ms);
        auto server = std::make_unique<FakeVlc>();
        QVERIFY(server->listening);
        server->answer = answer;
        server->silent = behaviour == QStringLiteral("silent");
        server->trickle = behaviour == QStringLiteral("trickle");
        server->close = behaviour == QStringLiteral("close");
        const int port = server->port();
        if (behaviour == QStringLiteral("no server"))
            server.reset();

        CountingManager manager;
        manager.setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/status").arg(port)));
        QElapsedTimer timer;
        timer.start();
        const HttpReply reply = QCoro::waitFor(read_http_reply(manager, request, DEADLINE, LIMIT));
        const qint64 elapsed = timer.elapsed();
        QCOMPARE(reply.outcome, outcome);
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.body, body);
        QVERIFY2(elapsed >= min_ms && elapsed < max_ms, qPrintable(QString::number(elapsed)));
        // The reader asks once, never a second time, also after a redirect.
        QCOMPARE(manager.made, 1);
        if (outcome == Outcome::Body || outcome == Outcome::Status) {
            // Qt's HTTP stack may send a GET again, on a new connection, after
            // an answer ended by the server's close (seen on a loaded machine,
            // also with "Connection: close" asked for, and after the answer
            // was read): the reader has its answer from the first. Every
            // request the players get is a reading or a seek to a time, which
            // a second one leaves as it was.
            if (behaviour == QStringLiteral("close"))
                QVERIFY2(server->requests <= server->connections && server->connections <= 2,
                         qPrintable(QStringLiteral("%1 requests on %2 connections")
                                        .arg(server->requests)
                                        .arg(server->connections)));
            else
                QCOMPARE(server->requests, 1);
        }
    }

    // Aborting the manager's requests (what a client that closes does) ends a
    // read at once.
    void aborted_request_ends_the_read()
    {
        FakeVlc server;
        QVERIFY(server.listening);
        server.silent = true;
        QNetworkAccessManager manager;
        manager.setProxy(QNetworkProxy::NoProxy);
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(server.port())));
        bool ended = false;
        HttpReply reply;
        auto reading = [&]() -> QCoro::Task<> {
            reply = co_await read_http_reply(manager, request, 10s, LIMIT);
            ended = true;
        };
        reading();
        QTRY_COMPARE(server.requests, 1);
        for (QNetworkReply *pending : manager.findChildren<QNetworkReply *>())
            pending->abort();
        QVERIFY(ended);
        QCOMPARE(reply.outcome, HttpReply::Outcome::Failed);
    }
};

QTEST_GUILESS_MAIN(TestHttpReply)
#include "test_http_reply.moc"
