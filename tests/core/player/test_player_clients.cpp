// The mpv and VLC clients against loopback stand-ins that answer as the
// players do, or badly: no answer, malformed, too large, refused.

#include "core/player/mpv_client.h"
#include "core/player/mpv_player.h"
#include "core/player/vlc_client.h"
#include "core/player/vlc_player.h"

#include "fake_live_players.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>

using namespace sorvane;
using namespace std::chrono_literals;
using sorvane::testing::FakeMpv;
using sorvane::testing::FakeVlc;
using sorvane::testing::json_line;
using sorvane::testing::vlc_status;

// The seek tables below have a SeekOutcome column. QTest passes column values through Qt's
// meta-type system, so addColumn and QFETCH need the type declared here. PlayerFailure and
// PositionCapture::Outcome go without it because their tables cast them to int.
Q_DECLARE_METATYPE(SeekOutcome)

class TestPlayerClients : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // All mpv tests share this one path, in a directory that lasts as long as the test object. A
    // test's FakeMpv has to be gone before the next one listens, and
    // mpv_no_player_is_cannot_connect counts on nothing listening here.
    QString socket_path() const { return dir.filePath("mpv.sock"); }

private slots:
    // Reads twice from one client: first with the fake's own answers, then with the replies
    // swapped and mixed with lines that belong to neither request. The client has to pair replies
    // with requests by request_id, not by arrival.
    void mpv_reads_position_and_state()
    {
        FakeMpv mpv(socket_path());
        QVERIFY(mpv.listening);
        MpvClient client;
        client.set_server(socket_path());
        // waitFor runs the event loop until the read ends. The fake lives in the same thread, so
        // it gets to answer only while this loop runs.
        PlayerResult result = QCoro::waitFor(client.read(1s));
        QVERIFY(result);
        QCOMPARE(result->position_ms, 12360);
        QCOMPARE(result->state, PlaybackState::Paused);

        // Answers in the other order, with events and a stray reply between.
        mpv.position = 83.4564;
        mpv.paused = false;
        // The reply to time-pos is kept in held, and the empty return sends nothing yet; the next
        // command sends its own reply with held at the end. This needs a client that asks for both
        // properties without waiting in between: one that waited for the position first would
        // never get it.
        mpv.answer = [&mpv, held = QByteArray()](const QJsonObject &message) mutable {
            if (message.value("command").toArray().at(1) == "time-pos") {
                held = mpv.mpv_answer(message);
                return QByteArray();
            }
            return QByteArray("{\"event\":\"playback-restart\"}\n")
                   + "{\"request_id\":999,\"error\":\"success\",\"data\":1.0}\n"
                   + mpv.mpv_answer(message) + "{\"event\":\"seek\"}\n" + held;
        };
        result = QCoro::waitFor(client.read(1s));
        QVERIFY(result);
        // 83.4564 s is 83456.4 ms, read as 83456. Had the stray reply with id 999 been taken, its
        // 1.0 would have given 1000.
        QCOMPARE(result->position_ms, 83456);
        QCOMPARE(result->state, PlaybackState::Playing);
        // The connection is kept between reads, so the second read does not open another.
        QCOMPARE(mpv.connections, 1);
    }

    // Answers to get_property time-pos that give no time. failure: the
    // PlayerFailure expected; the read's time-out is 300 ms.
    void mpv_bad_answers_data()
    {
        // ID in an answer is a placeholder: mpv_bad_answers puts in the id of the request being
        // answered, so that a row fails for its own reason and not for a wrong id. An empty answer
        // sends nothing.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("failure");

        // The two failures differ by what reached the client. With no reply to its request, the
        // read runs out of time and gives CannotConnect; a reply that came but can't be used gives
        // BadAnswer.
        const int cannot_connect = int(PlayerFailure::CannotConnect);
        const int bad_answer = int(PlayerFailure::BadAnswer);
        QTest::newRow("no answer") << QByteArray() << cannot_connect;
        QTest::newRow("an answer to another request")
            << QByteArray("{\"request_id\":999,\"error\":\"success\",\"data\":1.0}\n")
            << cannot_connect;
        // There is no line end here, so the reply to the other property lands on the same line:
        // {"request_id":1,{"request_id":2,... does not parse as JSON.
        QTest::newRow("an unfinished line runs into the next")
            << QByteArray("{\"request_id\":ID,") << bad_answer;
        // The line is complete but its closing brace is missing, so the whole line has to be
        // refused even though the id and a number can be seen in it.
        QTest::newRow("malformed") << QByteArray("{\"request_id\": ID, \"data\": 5\n") << bad_answer;
        QTest::newRow("not an object") << QByteArray("[1,2]\n") << bad_answer;
        QTest::newRow("no file loaded")
            << QByteArray("{\"request_id\":ID,\"error\":\"property unavailable\"}\n") << bad_answer;
        QTest::newRow("null position")
            << QByteArray("{\"request_id\":ID,\"error\":\"success\",\"data\":null}\n") << bad_answer;
        QTest::newRow("negative position")
            << QByteArray("{\"request_id\":ID,\"error\":\"success\",\"data\":-3.5}\n") << bad_answer;
        // A JSON string is not converted, even when its text is a number.
        QTest::newRow("position as text")
            << QByteArray("{\"request_id\":ID,\"error\":\"success\",\"data\":\"3.5\"}\n")
            << bad_answer;
        // Well-formed and otherwise good, but over the size limit.
        QTest::newRow("over-long line")
            << "{\"request_id\":ID,\"error\":\"success\",\"data\":3.5,\"pad\":\""
                   + QByteArray(PLAYER_REPLY_MAX_BYTES, 'x') + "\"}\n"
            << bad_answer;
        // The limit has to hold for bytes still waiting for a line end, not just for finished
        // lines. Spaces before an object are legal JSON, so without a limit the next reply would
        // still parse, and the read would end in a time-out instead of BadAnswer.
        QTest::newRow("endless line without a line end")
            << QByteArray(PLAYER_REPLY_MAX_BYTES + 10, ' ') << bad_answer;
    }

    // Spoils only the reply to time-pos, checks which failure comes out and how soon, then reads
    // again with the same client to show that a bad answer does not leave it stuck.
    void mpv_bad_answers()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, failure);
        FakeMpv mpv(socket_path());
        QVERIFY(mpv.listening);
        // Every other command gets the fake's normal reply, so the failure can come from time-pos
        // alone.
        mpv.answer = [&mpv, answer](const QJsonObject &message) {
            if (message.value("command").toArray().at(1) != "time-pos")
                return mpv.mpv_answer(message);
            // The lambda is not mutable, so the captured answer is const, while replace() changes
            // the array it is called on. The copy also leaves the ID placeholder in place for a
            // later request.
            QByteArray line = answer;
            return line.replace("ID", QByteArray::number(message.value("request_id").toInteger()));
        };
        MpvClient client;
        client.set_server(socket_path());
        QElapsedTimer timer;
        timer.start();
        const PlayerResult result = QCoro::waitFor(client.read(300ms));
        QVERIFY(!result);
        QCOMPARE(int(result.failure()), failure);
        // The read's limit is 300 ms; the rest is room for a slow machine. Reaching 1000 would
        // mean the time-out did not end the read.
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));

        // The next good answer reads again, over a new connection where the
        // stream could not be followed.
        mpv.answer = nullptr;
        const PlayerResult next = QCoro::waitFor(client.read(1s));
        QVERIFY(next);
        QCOMPARE(next->position_ms, 12360);
    }

    // With nothing listening on the path, the connection fails at once. The read has to return
    // then, not sit out its 2 s, which is what the bound of 1000 ms checks.
    void mpv_no_player_is_cannot_connect()
    {
        MpvClient client;
        client.set_server(socket_path());
        QElapsedTimer timer;
        timer.start();
        const PlayerResult result = QCoro::waitFor(client.read(2s));
        QVERIFY(!result);
        QCOMPARE(result.failure(), PlayerFailure::CannotConnect);
        QVERIFY(timer.elapsed() < 1000);
        QVERIFY(!client.is_connected());
    }

    // A pause is a change from playing to paused, seen in the reports mpv sends over the
    // connection. Reports that repeat the state, concern another property or carry no value must
    // not add to the count.
    void mpv_pause_events()
    {
        FakeMpv mpv(socket_path());
        QVERIFY(mpv.listening);
        // Set before the client connects, so that the first report already says paused.
        mpv.paused = true;
        MpvClient client;
        client.set_server(socket_path());
        QSignalSpy paused(&client, &MpvClient::paused);
        QVERIFY(QCoro::waitFor(client.connect_to_player(1s)));
        // The first report (paused) is the starting state, not a pause.
        QTRY_VERIFY(mpv.client);
        // A signal that should not come can't be waited for, so the test gives it 50 ms to turn up
        // before it checks that the count is still 0.
        QTest::qWait(50);
        QCOMPARE(paused.count(), 0);

        mpv.send_event_pause(false);
        mpv.send_event_pause(true);
        QTRY_COMPARE(paused.count(), 1);
        // The state is paused here, with one pause counted. A repeated true changes nothing; mute
        // going from false to true is not the pause property; the null value is not a resume, so
        // the true after it is no new pause. The last false and true make the second pause.
        // Counting mute, or taking null for playing, would bring the total above 2.
        mpv.send_event_pause(true);
        mpv.client->write("{\"event\":\"property-change\",\"id\":2,\"name\":\"mute\",\"data\":false}\n");
        mpv.client->write("{\"event\":\"property-change\",\"id\":2,\"name\":\"mute\",\"data\":true}\n");
        mpv.send_event_pause(QJsonValue());
        mpv.send_event_pause(true);
        mpv.send_event_pause(false);
        mpv.send_event_pause(true);
        QTRY_COMPARE(paused.count(), 2);
        QTest::qWait(50);
        QCOMPARE(paused.count(), 2);
    }

    // Loses the connection in two ways, by a closed socket and by a player that is gone, and
    // checks that each is signalled once and that the next read connects again by itself. A
    // disconnect asked for by the caller is not a loss.
    void mpv_lost_connection_is_reported_and_made_again()
    {
        auto mpv = std::make_unique<FakeMpv>(socket_path());
        QVERIFY(mpv->listening);
        MpvClient client;
        client.set_server(socket_path());
        QSignalSpy lost(&client, &MpvClient::connection_lost);
        QVERIFY(QCoro::waitFor(client.read(1s)));
        // The fake's side of the connection has to exist before the next line uses the pointer.
        QTRY_VERIFY(mpv->client);
        // Closes this one connection while the fake goes on listening, so the next read can
        // succeed over a second one.
        mpv->client->disconnectFromServer();
        QTRY_COMPARE(lost.count(), 1);
        QVERIFY(!client.is_connected());
        QVERIFY(QCoro::waitFor(client.read(1s)));
        QCOMPARE(mpv->connections, 2);

        // Now the whole fake goes, its listening socket included: the loss is signalled again, but
        // a read finds nobody to connect to.
        mpv.reset();
        QTRY_COMPARE(lost.count(), 2);
        const PlayerResult gone = QCoro::waitFor(client.read(1s));
        QVERIFY(!gone);
        QCOMPARE(gone.failure(), PlayerFailure::CannotConnect);

        // A new fake on the same path stands for a restarted player. The client keeps its server
        // path and needs no new set_server.
        mpv = std::make_unique<FakeMpv>(socket_path());
        QVERIFY(mpv->listening);
        QVERIFY(QCoro::waitFor(client.read(1s)));
        client.disconnect_from_player();
        QVERIFY(!client.is_connected());
        QCOMPARE(lost.count(), 2);
    }

    // Destroys the client while a read is waiting. The read's coroutine outlives the client, so it
    // has to end by itself with CannotConnect, without using the client any more.
    void mpv_client_destroyed_while_waiting()
    {
        FakeMpv mpv(socket_path());
        QVERIFY(mpv.listening);
        mpv.answer = [](const QJsonObject &) { return QByteArray(); };
        auto client = std::make_unique<MpvClient>();
        client->set_server(socket_path());
        // A QCoro task starts running when it is called, so the request is under way before
        // anything waits for the task. The 50 ms that follow let the connection and the commands
        // go through.
        QCoro::Task<PlayerResult> task = client->read(5s);
        QTest::qWait(50);
        client.reset();
        QElapsedTimer timer;
        timer.start();
        const PlayerResult result = QCoro::waitFor(task);
        QVERIFY(!result);
        QCOMPARE(result.failure(), PlayerFailure::CannotConnect);
        // Well under the read's 5 s: the client's end wakes the read, not the time-out.
        QVERIFY(timer.elapsed() < 1000);
    }

    // "Go to chapter" with mpv: set_property time-pos in seconds.
    void mpv_seek_data()
    {
        // "mpv" answers normally, "no file" replies with an error, "silent" gives no reply to the
        // seek, and "none" has no fake at all.
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<SeekOutcome>("outcome");
        QTest::addColumn<QJsonValue>("sent"); // the seconds sent; null: no command

        QTest::newRow("position") << "mpv" << qint64(83456) << SeekOutcome::Done
                                  << QJsonValue(83.456);
        // A time before the start is raised to 0, so -40 ms is sent as 0.0 and not as -0.04.
        QTest::newRow("negative: the start") << "mpv" << qint64(-40) << SeekOutcome::Done
                                             << QJsonValue(0.0);
        QTest::newRow("no file loaded") << "no file" << qint64(1000) << SeekOutcome::NotTaken
                                        << QJsonValue(1.0);
        // The command does reach mpv in this row, so the seconds sent are still checked, unlike in
        // the row with no mpv, though both end as Unreachable.
        QTest::newRow("no reply") << "silent" << qint64(1000) << SeekOutcome::Unreachable
                                  << QJsonValue(1.0);
        QTest::newRow("no mpv") << "none" << qint64(1000) << SeekOutcome::Unreachable
                                << QJsonValue();
    }

    // Runs one seek against the fake the row asks for, then looks at the commands the fake
    // recorded, so both the outcome and what was sent are checked.
    void mpv_seek()
    {
        QFETCH(QString, behaviour);
        QFETCH(qint64, milliseconds);
        QFETCH(SeekOutcome, outcome);
        QFETCH(QJsonValue, sent);
        std::unique_ptr<FakeMpv> mpv;
        if (behaviour != "none") {
            mpv = std::make_unique<FakeMpv>(socket_path());
            QVERIFY(mpv->listening);
            mpv->file_loaded = behaviour != "no file";
            if (behaviour == "silent")
                mpv->answer = [&mpv](const QJsonObject &message) {
                    // Only the seek goes unanswered. Other commands still get their reply, so the
                    // time-out can be laid to set_property alone.
                    return message.value("command").toArray().at(0) == "set_property"
                               ? QByteArray()
                               : mpv->mpv_answer(message);
                };
        }
        MpvPlayer player(socket_path());
        QElapsedTimer timer;
        timer.start();
        QCOMPARE(QCoro::waitFor(player.seek_to(milliseconds)), outcome);
        // The silent row waits out the player's own time-out, hence a bound relative to
        // MPV_TIMEOUT.
        QVERIFY2(timer.elapsed() < MPV_TIMEOUT.count() + 500, qPrintable(QString::number(timer.elapsed())));
        if (!mpv)
            return;
        // The fake records other commands too, so the seeks are picked out first. Comparing the
        // whole list then shows that exactly one was sent: a second attempt would fail the test as
        // well.
        QList<QJsonArray> seeks;
        for (const QJsonArray &command : mpv->commands)
            if (command.at(0) == "set_property")
                seeks.append(command);
        QCOMPARE(seeks, (QList<QJsonArray>{QJsonArray{"set_property", "time-pos", sent}}));
        // "Get Time" reads back where mpv went.
        if (outcome == SeekOutcome::Done)
            QCOMPARE(QCoro::waitFor(player.capture_position()).milliseconds,
                     std::max(milliseconds, qint64(0)));
    }

    // The link to mpv: any reply counts, an error reply (no file) too.
    void mpv_answers()
    {
        // The player is made before any fake exists, and the same object is used after one starts
        // listening: a failed first attempt must not keep it from connecting later.
        MpvPlayer player(socket_path());
        QVERIFY(!QCoro::waitFor(player.answers()));
        FakeMpv mpv(socket_path());
        QVERIFY(mpv.listening);
        mpv.file_loaded = false;
        // With no file loaded, the fake replies with an error: that proves the link, so answered
        // is true, but it tells no state.
        const PlayerPoll poll = QCoro::waitFor(player.poll_state());
        QVERIFY(poll.answered);
        QVERIFY(!poll.state);
        mpv.file_loaded = true;
        QCOMPARE(QCoro::waitFor(player.poll_state()).state, PlaybackState::Paused);
    }

    // Checks one status read from both ends: the position and state taken from the reply, and the
    // request line and password header the fake received.
    void vlc_reads_status_with_the_password()
    {
        FakeVlc vlc;
        QVERIFY(vlc.listening);
        vlc.set_answer(200, vlc_status(6, 30, 0.21334013342857, "playing"));
        VlcClient client;
        client.set_address(vlc.port(), QStringLiteral("pw"));
        const PlayerResult result = QCoro::waitFor(client.read(1s));
        QVERIFY(result);
        // The reply's time is whole seconds, and 6 would give just 6000. The expected value is
        // finer: 0.21334013342857 of 30.5 s is 6506.87 ms, rounded to 6507, while the same share
        // of 30 s would be 6400.
        QCOMPARE(result->position_ms, 6507);
        QCOMPARE(result->state, PlaybackState::Playing);
        QVERIFY2(vlc.last_request.startsWith("GET /requests/status.json HTTP/1.1\r\n"),
                 vlc.last_request.constData());
        // Empty user name, then the password: ":pw".
        QVERIFY2(vlc.last_request.contains("\r\nAuthorization: Basic OnB3\r\n"),
                 vlc.last_request.constData());
    }

    // Answers that give no reading; time-out 300 ms.
    void vlc_bad_answers_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<int>("failure");

        // Rows about the HTTP status or the connection carry this usable body, so their failure
        // can't be put down to the content. A 404 with it is still a BadAnswer.
        const QByteArray good = vlc_status(12, 29, 0.4, "paused");
        const int cannot_connect = int(PlayerFailure::CannotConnect);
        QTest::newRow("wrong password") << 401 << QByteArray("<html>401</html>") << QString()
                                        << int(PlayerFailure::Unauthorized);
        QTest::newRow("no answer") << 200 << good << "silent" << cannot_connect;
        QTest::newRow("an answer too slow to finish in time") << 200 << good << "trickle"
                                                               << cannot_connect;
        QTest::newRow("no player on the port") << 200 << good << "closed" << cannot_connect;
        QTest::newRow("not found") << 404 << good << QString() << int(PlayerFailure::BadAnswer);
        QTest::newRow("malformed") << 200 << QByteArray("{\"time\": 12,") << QString()
                                   << int(PlayerFailure::BadAnswer);
        // The negative time alone spoils the reading; length and position are usable.
        QTest::newRow("negative time") << 200 << vlc_status(-12, 29, 0.4, "paused") << QString()
                                       << int(PlayerFailure::BadAnswer);
        QByteArray huge = good;
        // Index 1 is just after the opening brace, so the padded body stays valid JSON and its
        // size is the one thing wrong with it.
        huge.insert(1, "\"pad\":\"" + QByteArray(PLAYER_REPLY_MAX_BYTES, 'x') + "\",");
        QTest::newRow("over the size limit") << 200 << huge << QString()
                                             << int(PlayerFailure::BadAnswer);
    }

    // The fake is held by a pointer so that a "closed" row can destroy it before the read and
    // leave a port where nobody listens.
    void vlc_bad_answers()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, behaviour);
        QFETCH(int, failure);
        auto vlc = std::make_unique<FakeVlc>();
        QVERIFY(vlc->listening);
        vlc->set_answer(status, body);
        vlc->silent = behaviour == "silent";
        vlc->trickle = behaviour == "trickle";
        // The port has to be read while the fake still exists, since the next step may destroy it.
        const int port = vlc->port();
        if (behaviour == "closed")
            vlc.reset();
        VlcClient client;
        client.set_address(port, QStringLiteral("pw"));
        QElapsedTimer timer;
        timer.start();
        const PlayerResult result = QCoro::waitFor(client.read(300ms));
        QVERIFY(!result);
        QCOMPARE(int(result.failure()), failure);
        QVERIFY2(timer.elapsed() < 1000, qPrintable(QString::number(timer.elapsed())));
    }

    // "Get Time" behind the player interface: a refused password is told
    // apart from every other failure.
    void vlc_player_capture_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<qint64>("milliseconds");

        // Length and position are 0 here, so the reading comes from the time alone: 83 s, or 83000
        // ms.
        const QByteArray good = vlc_status(83, 0, 0, "playing");
        QTest::newRow("position") << 200 << good << int(PositionCapture::Outcome::Position)
                                  << qint64(83000);
        QTest::newRow("password refused") << 401 << QByteArray("<html>401</html>")
                                          << int(PositionCapture::Outcome::Refused) << qint64(0);
        // Only 401 stands for a refused password. A 403 counts as Unreachable, even with a usable
        // body.
        QTest::newRow("forbidden") << 403 << good << int(PositionCapture::Outcome::Unreachable)
                                   << qint64(0);
        QTest::newRow("malformed") << 200 << good.left(good.size() / 2)
                                   << int(PositionCapture::Outcome::Unreachable) << qint64(0);
    }

    // A failed capture leaves milliseconds at 0, so the outcome has to be read first: a position
    // at the very start gives 0 as well.
    void vlc_player_capture()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, outcome);
        QFETCH(qint64, milliseconds);
        FakeVlc vlc;
        QVERIFY(vlc.listening);
        vlc.set_answer(status, body);
        VlcPlayer player(vlc.port(), QStringLiteral("pw"));
        const PositionCapture capture = QCoro::waitFor(player.capture_position());
        QCOMPARE(int(capture.outcome), outcome);
        QCOMPARE(capture.milliseconds, milliseconds);
    }

    // "Go to chapter" with VLC: the status reply with command=seek, whole
    // seconds (VLC reads no fraction).
    void vlc_seek_data()
    {
        QTest::addColumn<qint64>("milliseconds");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<SeekOutcome>("outcome");
        QTest::addColumn<QByteArray>("query"); // empty: no request reached VLC
        QTest::addColumn<qint64>("length"); // the media's, told to the player; 0: unknown

        const QByteArray paused = vlc_status(12, 29, 0.4, "paused");
        QTest::newRow("playing") << qint64(12345) << 200 << vlc_status(12, 29, 0.4, "playing")
                                 << QString() << SeekOutcome::Done
                                 << QByteArray("command=seek&val=12") << qint64(0);
        QTest::newRow("half a second rounds up") << qint64(12500) << 200 << paused << QString()
                                                 << SeekOutcome::Done
                                                 << QByteArray("command=seek&val=13") << qint64(0);
        QTest::newRow("just below half") << qint64(12499) << 200 << paused << QString()
                                         << SeekOutcome::Done
                                         << QByteArray("command=seek&val=12") << qint64(0);
        QTest::newRow("negative: the start") << qint64(-700) << 200 << paused << QString()
                                             << SeekOutcome::Done
                                             << QByteArray("command=seek&val=0") << qint64(0);
        // VLC answers 200 here, so the status code is not enough: the state "stopped" in the reply
        // shows that there was nothing to seek in.
        QTest::newRow("nothing playing") << qint64(5000) << 200 << vlc_status(0, 0, 0, "stopped")
                                         << QString() << SeekOutcome::NotTaken
                                         << QByteArray("command=seek&val=5") << qint64(0);
        QTest::newRow("password refused") << qint64(5000) << 401 << QByteArray("<html>401</html>")
                                          << QString() << SeekOutcome::Refused
                                          << QByteArray("command=seek&val=5") << qint64(0);
        // An answer did come, so this is NotTaken and not Unreachable, although the body looks
        // like a good status.
        QTest::newRow("not found") << qint64(5000) << 404 << paused << QString()
                                   << SeekOutcome::NotTaken << QByteArray("command=seek&val=5") << qint64(0);
        // The request arrives and just gets no answer, so its query is still checked.
        QTest::newRow("no answer") << qint64(5000) << 200 << paused << "silent"
                                   << SeekOutcome::Unreachable
                                   << QByteArray("command=seek&val=5") << qint64(0);
        QTest::newRow("no VLC") << qint64(5000) << 200 << paused << "closed"
                                << SeekOutcome::Unreachable << QByteArray() << qint64(0);

        // The media's length known: a fraction of it, to the millisecond.
        QTest::newRow("fraction of the length")
            << qint64(12345) << 200 << paused << QString() << SeekOutcome::Done
            << QByteArray("command=seek&val=41.5376851%25") << qint64(29720);
        // The percent sign that ends the value is written %25, its escaped form in a URL. The time
        // is raised to 0 before the fraction is taken, so no negative percentage is sent.
        QTest::newRow("the start, with the length")
            << qint64(-5) << 200 << paused << QString() << SeekOutcome::Done
            << QByteArray("command=seek&val=0.0000000%25") << qint64(29720);
        // 40000 ms is past the length of 29720 ms, so the time is cut to the length, and the
        // fraction can't exceed 100 percent.
        QTest::newRow("past the end: the end")
            << qint64(40000) << 200 << paused << QString() << SeekOutcome::Done
            << QByteArray("command=seek&val=100.0000000%25") << qint64(29720);
        // Seven decimals of a percent: steps of 1e-9 of the length, 0.04 ms
        // of ten hours.
        QTest::newRow("ten hours, to the millisecond")
            << qint64(36000001) << 200 << paused << QString() << SeekOutcome::Done
            << QByteArray("command=seek&val=99.9997722%25") << qint64(36000083);
    }

    // Sends one seek and checks the outcome and the exact request. Without a length the player
    // sends rounded whole seconds; with one it sends a percentage of it.
    void vlc_seek()
    {
        QFETCH(qint64, milliseconds);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, behaviour);
        QFETCH(SeekOutcome, outcome);
        QFETCH(QByteArray, query);
        QFETCH(qint64, length);
        auto vlc = std::make_unique<FakeVlc>();
        QVERIFY(vlc->listening);
        vlc->set_answer(status, body);
        vlc->silent = behaviour == "silent";
        const int port = vlc->port();
        if (behaviour == "closed")
            vlc.reset();
        VlcPlayer player(port, QStringLiteral("pw"));
        if (length > 0)
            player.set_media_length(length);
        // The length alone decides which form is used. For 12345 ms of 29720 ms the share is
        // 0.415376851, sent as 41.5376851 percent; without the length it would be the whole second
        // 12.
        QCOMPARE(player.seeks_exactly(), length > 0);
        QCOMPARE(QCoro::waitFor(player.seek_to(milliseconds)), outcome);
        if (!vlc)
            return;
        // The seek is a single request: no status is fetched before it, and a failed one is not
        // repeated.
        QCOMPARE(vlc->requests, 1);
        // The text goes on to the HTTP version right after the query, so an extra parameter or
        // further digits would fail the comparison.
        QVERIFY2(vlc->last_request.startsWith("GET /requests/status.json?" + query + " HTTP/1.1\r\n"),
                 vlc->last_request.constData());
        QVERIFY2(vlc->last_request.contains("\r\nAuthorization: Basic OnB3\r\n"),
                 vlc->last_request.constData());
    }

    // The link to VLC: any answer counts, a refused password too (told apart).
    void vlc_poll_state_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("behaviour");
        QTest::addColumn<bool>("answered");
        QTest::addColumn<bool>("has_state");
        QTest::addColumn<bool>("refused");

        QTest::newRow("status") << 200 << QString() << true << true << false;
        QTest::newRow("password refused") << 401 << QString() << true << false << true;
        QTest::newRow("no answer") << 200 << "silent" << false << false << false;
        QTest::newRow("no VLC") << 200 << "closed" << false << false << false;
    }

    // Checks the three parts of a poll separately, because a refused password is an answer without
    // a state. The fake's body is a good status in every row, so the 401 alone has to keep the
    // state out.
    void vlc_poll_state()
    {
        QFETCH(int, status);
        QFETCH(QString, behaviour);
        QFETCH(bool, answered);
        QFETCH(bool, has_state);
        QFETCH(bool, refused);
        auto vlc = std::make_unique<FakeVlc>();
        QVERIFY(vlc->listening);
        vlc->set_answer(status, vlc_status(3, 29, 0.1, "playing"));
        vlc->silent = behaviour == "silent";
        const int port = vlc->port();
        if (behaviour == "closed")
            vlc.reset();
        VlcPlayer player(port, QStringLiteral("pw"));
        const PlayerPoll poll = QCoro::waitFor(player.poll_state());
        QCOMPARE(poll.answered, answered);
        QCOMPARE(poll.state.has_value(), has_state);
        QCOMPARE(poll.refused, refused);
    }

    // Each request to VLC ends by its deadline (VLC_TIMEOUT, 1 s), the whole
    // exchange, also when VLC's answer comes a byte at a time.
    void vlc_requests_end_by_their_deadline_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("get time") << "get time";
        QTest::newRow("poll") << "poll";
        // The name the test does not look for: it falls to the last branch there, which calls
        // paused_position().
        QTest::newRow("update") << "update";
        QTest::newRow("seek") << "seek";
    }

    // The fake sends its answer a byte at a time, so data keeps coming while the request waits. A
    // time-out that began again with each byte would let the request run past its limit; one
    // deadline for the whole exchange does not.
    void vlc_requests_end_by_their_deadline()
    {
        QFETCH(QString, request);
        FakeVlc vlc;
        QVERIFY(vlc.listening);
        vlc.set_answer(200, vlc_status(12, 29, 0.4, "paused"));
        vlc.trickle = true;
        VlcPlayer player(vlc.port(), QStringLiteral("pw"));
        QElapsedTimer timer;
        timer.start();
        if (request == QStringLiteral("get time"))
            QCOMPARE(int(QCoro::waitFor(player.capture_position()).outcome),
                     int(PositionCapture::Outcome::Unreachable));
        else if (request == QStringLiteral("poll"))
            QVERIFY(!QCoro::waitFor(player.playback_state()));
        else if (request == QStringLiteral("seek"))
            QCOMPARE(QCoro::waitFor(player.seek_to(12000)), SeekOutcome::Unreachable);
        else
            QVERIFY(!QCoro::waitFor(player.paused_position()));
        const qint64 elapsed = timer.elapsed();
        // The lower bound shows that the request did wait for the slow answer instead of failing
        // early, with 50 ms allowed for timer precision. The upper one shows that the deadline
        // ended it.
        QVERIFY2(elapsed >= 950 && elapsed < 1500, qPrintable(QString::number(elapsed)));
        QCOMPARE(vlc.requests, 1);
    }
};

// The sockets, timers and waits above need an event loop but no GUI, and this main gives them a
// QCoreApplication. The moc file is included after it because the Q_OBJECT class is defined in a
// .cpp file.
QTEST_GUILESS_MAIN(TestPlayerClients)
#include "test_player_clients.moc"
