// The client for MPC-BE's status page, against a stand-in player.

#include "core/player/mpc_client.h"

#include "fake_player.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QSet>
#include <QTcpServer>
#include <QTest>

#include <memory>

using sorvane::MpcClient;
using sorvane::PlaybackState;
using sorvane::PlayerPoll;
using sorvane::PositionCapture;
using sorvane::SeekOutcome;
using sorvane::testing::FakePlayer;
using sorvane::testing::player_status_page;

// Lets the enum be stored in the data tables and fetched from them by addColumn() and QFETCH. The
// macro specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(PositionCapture::Outcome)
Q_DECLARE_METATYPE(SeekOutcome)

namespace {

// A page of count text lines that hold their own numbers, except the eighth, which holds the given
// text: lines_page(9, "1234 ms") reads 1 to 7, "1234 ms", 9. With a count below 8 the text is not
// used, as in the "seven lines" row.
QByteArray lines_page(int count, const QString &eighth)
{
    QByteArray page("<html><body>\n");
    for (int i = 1; i <= count; ++i)
        page += "<p>" + (i == 8 ? eighth.toUtf8() : QByteArray::number(i)) + "</p>\n";
    return page + "</body></html>";
}

// A loopback port where no player answers: "refused" (nothing listens there)
// or "silent" (a listener that accepts connections but never reads or answers).
int port_without_player(const QString &kind, QTcpServer &server)
{
    // No port is given, so the system picks a free one. The -1 of a failed listen is no valid
    // port.
    if (!server.listen(QHostAddress::LocalHost))
        return -1;
    // Read before the close below, because a server that no longer listens reports port 0.
    const int port = server.serverPort();
    // For "silent" the caller's server stays open, so it has to live as long as the client asks.
    // The tests declare it before the client, which destroys it after the client.
    if (kind == QStringLiteral("refused"))
        server.close();
    return port;
}

// The 0.5 s bound of a request that waits for an answer that never comes, with
// headroom for a loaded machine.
constexpr qint64 SILENT_MIN_MS = 450;
constexpr qint64 SILENT_MAX_MS = 1000;

} // namespace

// Each data row gets a fresh player from init(), so its counts of requests, ports and seeks start
// empty. The request helpers read the row's columns themselves: a test that calls client_for_row()
// needs "listener", "status" and "page" in its table, one that calls ask() needs "listener".
// seek() builds its own client because its table has no status or page.
class TestMpcClient : public QObject {
    Q_OBJECT

    std::unique_ptr<FakePlayer> player;

    // The client of the current row: its "listener" column says where the
    // client asks ("player", or "trickle" for the player sending its page a
    // byte every 20 ms; server stands in for a player that does not answer),
    // its "status" and "page" columns what the player answers.
    std::unique_ptr<MpcClient> client_for_row(QTcpServer &server)
    {
        // QFETCH looks a column up by name in the current row, so it works in a helper as it does
        // in the test function.
        QFETCH(QString, listener);
        QFETCH(int, status);
        // For 302, 302 / 100 is 3 and the header is added. A client that followed it would come
        // back to the same player and show up as a second request, where capture_position()
        // expects one.
        QFETCH(QByteArray, page);
        // A redirect leads back to the page itself.
        player->set_answer(status, page,
                           status / 100 == 3 ? QByteArray("Location: /variables.html\r\n")
                                             : QByteArray());
        if (listener == QStringLiteral("trickle"))
            player->trickle();
        // For the other kinds the player of the row is left unasked, which is why the request
        // count is then expected to be 0.
        const bool to_player =
            listener == QStringLiteral("player") || listener == QStringLiteral("trickle");
        return std::make_unique<MpcClient>(to_player ? player->port()
                                                     : port_without_player(listener, server));
    }

    // Runs a request of the client to its end; when the player never finishes
    // its answer (silent, trickling), it must have taken from min_ms to max_ms:
    // the deadline bounds the whole exchange.
    template <typename Request>
    auto ask(Request request, qint64 min_ms, qint64 max_ms)
    {
        // Returns whatever the awaited request yields. A refused connection or a finished answer
        // is not timed, since only an answer that never completes has to run into the deadline.
        QFETCH(QString, listener);
        QElapsedTimer timer;
        timer.start();
        // waitFor() runs an event loop until the coroutine ends, so the client and the player can
        // both work in this one thread.
        auto result = QCoro::waitFor(request());
        const qint64 elapsed = timer.elapsed();
        // QVERIFY2 leaves its function with a plain return, which does not compile in one that
        // returns a value. The lambda takes that return: a wrong time is recorded as a failure and
        // the result still goes back to the test.
        if (listener == QStringLiteral("silent") || listener == QStringLiteral("trickle"))
            [&] { QVERIFY2(elapsed >= min_ms && elapsed < max_ms, qPrintable(QString::number(elapsed))); }();
        return result;
    }

private slots:
    void init() { player = std::make_unique<FakePlayer>(); }
    void cleanup() { player.reset(); }

    // "Get Time": the eighth text line of the page of a 200 answer.
    void capture_position_data()
    {
        QTest::addColumn<QString>("listener");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<PositionCapture::Outcome>("outcome");
        QTest::addColumn<qint64>("milliseconds");

        using Outcome = PositionCapture::Outcome;
        QTest::newRow("status page") << "player" << 200 << player_status_page("2", "83456")
                                     << Outcome::Position << qint64(83456);
        // The eighth line holds a readable position, here and in the redirect row, so only the
        // status can make the outcome Unreadable.
        QTest::newRow("404: no page to read")
            << "player" << 404 << lines_page(8, "5025000") << Outcome::Unreadable << qint64(0);
        QTest::newRow("redirect: not followed")
            << "player" << 302 << lines_page(8, "5025000") << Outcome::Unreadable << qint64(0);
        QTest::newRow("invalid UTF-8 in the page")
            << "player" << 200 << QByteArray("<body>\n\xff\n\xc3\n3\n4\n5\n6\n7\n0\n</body>")
            << Outcome::Position << qint64(0);
        // A missing eighth line is NoPosition. One that is there but is not a whole number, as in
        // the next rows, is Unreadable.
        QTest::newRow("seven lines") << "player" << 200 << lines_page(7, QString())
                                     << Outcome::NoPosition << qint64(0);
        QTest::newRow("eighth line 12.5") << "player" << 200 << lines_page(8, "12.5")
                                          << Outcome::Unreadable << qint64(0);
        QTest::newRow("eighth line with a unit")
            << "player" << 200 << lines_page(9, "1234 ms") << Outcome::Unreadable << qint64(0);
        // The eighth line is the whole element with its tags, not the 5 inside it, so it does not
        // read as a number.
        QTest::newRow("no body element: tags kept")
            << "player" << 200 << QByteArray("a\nb\nc\nd\ne\nf\ng\n<p id=\"position\">5</p>\n")
            << Outcome::Unreadable << qint64(0);
        QTest::newRow("refused") << "refused" << 0 << QByteArray() << Outcome::Unreachable
                                 << qint64(0);
        QTest::newRow("silent listener") << "silent" << 0 << QByteArray()
                                         << Outcome::Unreachable << qint64(0);
        // The player starts to answer but does not finish in time, which counts as Unreachable,
        // the same as no answer.
        QTest::newRow("page that trickles") << "trickle" << 200 << player_status_page("2", "1")
                                            << Outcome::Unreachable << qint64(0);
    }

    void capture_position()
    {
        QFETCH(QString, listener);
        QFETCH(PositionCapture::Outcome, outcome);
        QFETCH(qint64, milliseconds);
        QTcpServer server;
        const auto client = client_for_row(server);
        // The 0.3 s time-out (about 310 ms here, also with both cores busy).
        const PositionCapture capture = ask([&] { return client->capture_position(); }, 280, 600);
        QCOMPARE(capture.outcome, outcome);
        QCOMPARE(capture.milliseconds, milliseconds);
        // The trickling player counts too: it did get the request, although the capture gave up on
        // its answer.
        QCOMPARE(player->request_count(), listener == QStringLiteral("player")
                                                  || listener == QStringLiteral("trickle")
                                              ? 1
                                              : 0);
    }

    void each_capture_on_a_connection_of_its_own()
    {
        MpcClient client(player->port());
        // The second answer below differs in state and position, so the 2000 can only come from a
        // new request.
        player->set_player(QStringLiteral("2"), QStringLiteral("1000"));
        QCOMPARE(QCoro::waitFor(client.capture_position()).milliseconds, qint64(1000));
        player->set_player(QStringLiteral("1"), QStringLiteral("2000"));
        QCOMPARE(QCoro::waitFor(client.capture_position()).milliseconds, qint64(2000));
        // One entry for each request, the port the client connected from. Two different ports mean
        // two connections.
        const QList<int> ports = player->client_ports();
        QCOMPARE(ports.size(), 2);
        QVERIFY2(ports[0] != ports[1], qPrintable(QString::number(ports[0])));
    }

    // One poll: the state element of a 200 answer.
    void playback_state_data()
    {
        QTest::addColumn<QString>("listener");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("state"); // empty: the poll yields nothing

        const QByteArray paused = player_status_page("1", "1000");
        QTest::newRow("paused") << "player" << 200 << paused << "paused";
        QTest::newRow("playing") << "player" << 200 << player_status_page("2", "1") << "playing";
        QTest::newRow("stopped") << "player" << 200 << player_status_page("0", "1") << "other";
        // The spaces around the state are dropped, but the rest is compared as text: " 2 " is
        // playing, while the "02" of the next row is not, though both are the number 2.
        QTest::newRow("state between spaces")
            << "player" << 200 << QByteArray("<p id=\"state\"> 2 </p>") << "playing";
        QTest::newRow("02 is not playing")
            << "player" << 200 << QByteArray("<p id=\"state\">02</p>") << "other";
        QTest::newRow("status other than 200") << "player" << 404 << paused << QString();
        // A page without the element yields nothing, which is not the same as "other", the result
        // for a state that is neither playing nor paused.
        QTest::newRow("no state element")
            << "player" << 200 << QByteArray("<p id=\"position\">1000</p>") << QString();
        QTest::newRow("refused") << "refused" << 0 << QByteArray() << QString();
        QTest::newRow("silent listener") << "silent" << 0 << QByteArray() << QString();
        QTest::newRow("page that trickles") << "trickle" << 200 << paused << QString();
    }

    void playback_state()
    {
        QFETCH(QString, state);
        QTcpServer server;
        const auto client = client_for_row(server);
        const std::optional<PlaybackState> result =
            ask([&] { return client->playback_state(); }, SILENT_MIN_MS, SILENT_MAX_MS);
        // Stays empty when the poll yields nothing, which matches the empty state column of those
        // rows.
        QString seen;
        if (result)
            seen = *result == PlaybackState::Playing  ? QStringLiteral("playing")
                   : *result == PlaybackState::Paused ? QStringLiteral("paused")
                                                      : QStringLiteral("other");
        QCOMPARE(seen, state);
    }

    // The position after a pause: the position element of a 200 answer.
    void paused_position_data()
    {
        QTest::addColumn<QString>("listener");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<qint64>("milliseconds"); // -1: nothing

        const QByteArray paused = player_status_page("1", "3723004");
        QTest::newRow("position read") << "player" << 200 << paused << qint64(3723004);
        QTest::newRow("status other than 200") << "player" << 404 << paused << qint64(-1);
        QTest::newRow("no position element")
            << "player" << 200 << QByteArray("<p id=\"state\">1</p>") << qint64(-1);
        // The position is stricter than the state: a leading space makes it unreadable, where " 2
        // " was still accepted as a state.
        QTest::newRow("position with a space")
            << "player" << 200 << QByteArray("<p id=\"position\"> 5</p>") << qint64(-1);
        QTest::newRow("no player") << "refused" << 0 << QByteArray() << qint64(-1);
        QTest::newRow("silent listener") << "silent" << 0 << QByteArray() << qint64(-1);
        QTest::newRow("page that trickles") << "trickle" << 200 << paused << qint64(-1);
    }

    void paused_position()
    {
        QFETCH(qint64, milliseconds);
        QTcpServer server;
        const auto client = client_for_row(server);
        // Turns "nothing" into -1, a value none of the pages holds, so a failed read cannot pass
        // for a position.
        QCOMPARE(ask([&] { return client->paused_position(); }, SILENT_MIN_MS, SILENT_MAX_MS)
                     .value_or(-1),
                 milliseconds);
    }

    void polls_and_updates_keep_one_connection()
    {
        MpcClient client(player->port());
        // Three rounds of two requests give six entries in client_ports(), and all six must be the
        // same port. This is the opposite of capture_position(), which opens a connection for each
        // call.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(QCoro::waitFor(client.playback_state()));
            QVERIFY(QCoro::waitFor(client.paused_position()));
        }
        const QList<int> ports = player->client_ports();
        QCOMPARE(ports.size(), 6);
        QCOMPARE(QSet<int>(ports.begin(), ports.end()).size(), 1);
    }

    // "Go to chapter": the command page with the position, as MPC reads it.
    void seek_data()
    {
        QTest::addColumn<QString>("listener");
        QTest::addColumn<bool>("file_open");
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<SeekOutcome>("outcome");
        QTest::addColumn<QByteArray>("target"); // empty: no request reached the player
        QTest::addColumn<qint64>("taken");      // the position the player took; -1: none

        // 83456 ms is 1 minute, 23 seconds and 456 ms, hence 00:01:23.456.
        QTest::newRow("position") << "player" << true << qint64(83456) << SeekOutcome::Done
                                  << QByteArray("/command.html?wm_command=-1&position=00:01:23.456")
                                  << qint64(83456);
        // 3723005 ms is 1 h, 2 min, 3 s and 5 ms. The 5 has to be sent as .005, since .5 would be
        // half a second.
        QTest::newRow("milliseconds with leading zeros") << "player" << true << qint64(3723005)
                                                         << SeekOutcome::Done
                                                         << QByteArray("/command.html?wm_command=-1&position=01:02:03.005")
                                                         << qint64(3723005);
        // A time before the start is sent as zero, so the player takes 0. That is why -1, not 0,
        // marks "none" in the last column.
        QTest::newRow("negative: the start")
            << "player" << true << qint64(-250) << SeekOutcome::Done
            << QByteArray("/command.html?wm_command=-1&position=00:00:00.000") << qint64(0);
        // The request does reach the player, so a target is expected although no seek is. This
        // tells NotTaken from Unreachable, where both stay empty.
        QTest::newRow("no file open: redirected, not taken")
            << "player" << false << qint64(5000) << SeekOutcome::NotTaken
            << QByteArray("/command.html?wm_command=-1&position=00:00:05.000") << qint64(-1);
        QTest::newRow("no player") << "refused" << true << qint64(5000) << SeekOutcome::Unreachable
                                   << QByteArray() << qint64(-1);
    }

    void seek()
    {
        QFETCH(QString, listener);
        QFETCH(bool, file_open);
        QFETCH(qint64, milliseconds);
        QFETCH(SeekOutcome, outcome);
        QFETCH(QByteArray, target);
        QFETCH(qint64, taken);
        QTcpServer server;
        // The player starts at 1000, which no row seeks to, so the position read back at the end
        // shows that the player moved.
        player->set_player(QStringLiteral("1"), QStringLiteral("1000"));
        player->set_file_open(file_open);
        const auto client = std::make_unique<MpcClient>(
            listener == QStringLiteral("player") ? player->port() : port_without_player(listener, server));
        QCOMPARE(QCoro::waitFor(client->seek_to(milliseconds)), outcome);
        // Compares the whole list, so a command sent twice fails as well as a wrong one.
        QCOMPARE(player->targets(), target.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{target});
        QCOMPARE(player->seeks(), taken < 0 ? QList<qint64>() : QList<qint64>{taken});
        // "Get Time" reads back where the player went.
        if (outcome == SeekOutcome::Done)
            QCOMPARE(QCoro::waitFor(client->capture_position()).milliseconds, taken);
    }

    // A player that never answers: the seek ends by its deadline.
    void seek_without_an_answer()
    {
        // The player keeps the request and sends no answer, so only the client's own deadline can
        // end the seek.
        player->hold();
        MpcClient client(player->port());
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(QCoro::waitFor(client.seek_to(1000)), SeekOutcome::Unreachable);
        const qint64 elapsed = timer.elapsed();
        // The bounds follow the client's constant, so they move with it. The deadline may seem to
        // fire up to 50 ms early, and a busy machine has 700 ms to spare.
        QVERIFY2(elapsed >= sorvane::MPC_SEEK_TIMEOUT.count() - 50
                     && elapsed < sorvane::MPC_SEEK_TIMEOUT.count() + 700,
                 qPrintable(QString::number(elapsed)));
        // The player took it all the same; only its answer was late.
        QCOMPARE(player->seeks(), QList<qint64>{1000});
    }

    // The link: any answer of the player counts, a page without a state too.
    void poll_state_data()
    {
        QTest::addColumn<QString>("listener");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("has_state");

        QTest::newRow("status page") << "player" << 200 << player_status_page("1", "5") << true
                                     << true;
        // The two results part here: the player answered, but there is no state to report.
        QTest::newRow("page without a state") << "player" << 200 << QByteArray("<p>hi</p>")
                                              << true << false;
        // A 404 counts as an answer for the link, though playback_state() yields nothing for it.
        QTest::newRow("another status") << "player" << 404 << QByteArray() << true << false;
        QTest::newRow("no player") << "refused" << 0 << QByteArray() << false << false;
        QTest::newRow("silent listener") << "silent" << 0 << QByteArray() << false << false;
    }

    void poll_state()
    {
        QFETCH(bool, answered);
        QFETCH(bool, has_state);
        QTcpServer server;
        const auto client = client_for_row(server);
        const PlayerPoll poll = QCoro::waitFor(client->poll_state());
        QCOMPARE(poll.answered, answered);
        QCOMPARE(poll.state.has_value(), has_state);
        // A second request, which has to agree with the poll before it. With the silent listener
        // it waits for a deadline of its own.
        QCOMPARE(QCoro::waitFor(client->answers()), answered);
    }

    // A client destroyed with a request in flight ends it: the coroutine that
    // awaited it resumes at once, sees the client closing, and ends.
    void destroyed_with_a_request_in_flight()
    {
        player->hold();
        // A plain pointer, because the test has to destroy the client at an exact point, while the
        // request is open.
        auto *client = new MpcClient(player->port());
        bool resumed = false;
        bool saw_closing = false;
        // The coroutine reaches its captures through this lambda object, so the lambda has a name
        // and outlives the call. Calling a temporary one would leave the captures dangling after
        // the first suspension.
        auto waiting = [&]() -> QCoro::Task<> {
            const auto state = co_await client->playback_state();
            resumed = true;
            // Runs while the client is being destroyed, so is_closing() has to be readable at that
            // point. An empty state alone would look like a player that did not answer.
            saw_closing = !state && client->is_closing();
        };
        // The coroutine runs at once up to its co_await. The returned task is dropped, and the two
        // flags tell how far it got.
        waiting();
        // Waits until the player holds the request. Deleting the client earlier could end it
        // before anything was in flight.
        QTRY_COMPARE(player->held(), 1);
        QVERIFY(!resumed);
        delete client;
        // No event loop runs between the delete and this check, so the coroutine must have been
        // resumed inside the delete itself.
        QVERIFY(resumed);
        QVERIFY(saw_closing);
    }
};

// Creates an application object without a GUI, enough for the event loop that the sockets and
// timers need.
QTEST_GUILESS_MAIN(TestMpcClient)
#include "test_mpc_client.moc"
