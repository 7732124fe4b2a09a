// The pause detection, over a scripted player.

#include "core/player/mpc_client.h"
#include "core/player/pause_poller.h"

#include "fake_player.h"

#include <QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <stdexcept>

using namespace std::chrono_literals;
using sorvane::LinkState;
using sorvane::MpcClient;
using sorvane::PausePoller;
using sorvane::PlaybackState;
using sorvane::PlayerClient;
using sorvane::PositionCapture;
using sorvane::SeekOutcome;
using sorvane::testing::FakePlayer;

namespace {

// Answers the polls from a script: "2" playing, "1" paused, "0" another
// state, "-" nothing, "!" a poll that fails. Past the script's end, the
// answer in tail (nothing unless set).
// Each answer comes after delay, on the event loop.
class ScriptedPlayer final : public PlayerClient {
public:
    QStringList script;
    QString tail = QStringLiteral("-");
    std::chrono::milliseconds delay = 0ms;
    int polls = 0;
    int in_flight = 0;
    int most_in_flight = 0;

    QCoro::Task<PositionCapture> capture_position() override { co_return PositionCapture{}; }
    QCoro::Task<std::optional<qint64>> paused_position() override { co_return std::nullopt; }
    QCoro::Task<SeekOutcome> seek_to(qint64) override { co_return SeekOutcome::Unreachable; }

    QCoro::Task<std::optional<PlaybackState>> playback_state() override
    {
        const QString answer = script.value(polls++, tail);
        ++in_flight;
        most_in_flight = std::max(most_in_flight, in_flight);
        QTimer timer;
        timer.start(delay);
        co_await timer;
        --in_flight;
        if (answer == QStringLiteral("!"))
            throw std::runtime_error("poll failed");
        if (answer == QStringLiteral("2"))
            co_return PlaybackState::Playing;
        if (answer == QStringLiteral("1"))
            co_return PlaybackState::Paused;
        if (answer == QStringLiteral("0"))
            co_return PlaybackState::Other;
        co_return std::nullopt;
    }
};

// A player that reports its pauses itself: it is asked to go on reporting,
// never polled for its state.
class ReportingPlayer final : public PlayerClient {
public:
    int watches = 0;
    int polls = 0;
    bool connected = true;

    QCoro::Task<PositionCapture> capture_position() override { co_return PositionCapture{}; }
    QCoro::Task<std::optional<qint64>> paused_position() override { co_return std::nullopt; }
    QCoro::Task<SeekOutcome> seek_to(qint64) override { co_return SeekOutcome::Unreachable; }
    QCoro::Task<std::optional<PlaybackState>> playback_state() override
    {
        ++polls;
        co_return PlaybackState::Paused;
    }
    bool reports_pauses() const override { return true; }
    QCoro::Task<bool> watch_pauses() override
    {
        ++watches;
        co_return connected;
    }
};

QString state_name(std::optional<PlaybackState> state)
{
    if (!state)
        return QStringLiteral("none");
    return *state == PlaybackState::Playing  ? QStringLiteral("2")
           : *state == PlaybackState::Paused ? QStringLiteral("1")
                                             : QStringLiteral("0");
}

QString link_name(LinkState state)
{
    return state == LinkState::Answering ? QStringLiteral("answering")
           : state == LinkState::Lost    ? QStringLiteral("lost")
                                         : QStringLiteral("unknown");
}

// The link states a poller signals, one name each.
QStringList link_changes(const QSignalSpy &spy)
{
    QStringList names;
    for (const QList<QVariant> &signal : spy)
        names.append(link_name(signal.at(0).value<LinkState>()));
    return names;
}

} // namespace

class TestPausePoller : public QObject {
    Q_OBJECT

private slots:
    void detection_data()
    {
        QTest::addColumn<QStringList>("polls");
        QTest::addColumn<int>("pauses");
        QTest::addColumn<QString>("last");

        QTest::newRow("playing then paused") << QStringList{"2", "1"} << 1 << "1";
        QTest::newRow("staying paused signals nothing more")
            << QStringList{"2", "1", "1", "1"} << 1 << "1";
        QTest::newRow("paused first") << QStringList{"1", "1"} << 0 << "1";
        QTest::newRow("failed polls keep the pair") << QStringList{"2", "-", "!", "-", "1"} << 1
                                                    << "1";
        QTest::newRow("another state breaks the pair") << QStringList{"2", "0", "1"} << 0 << "1";
        QTest::newRow("two pauses") << QStringList{"2", "1", "2", "1"} << 2 << "1";
        QTest::newRow("pause and resume between polls") << QStringList{"2", "2"} << 0 << "2";
        QTest::newRow("failed last poll keeps the state") << QStringList{"2", "-"} << 0 << "2";
    }

    void detection()
    {
        QFETCH(QStringList, polls);
        QFETCH(int, pauses);
        QFETCH(QString, last);
        ScriptedPlayer player;
        player.script = polls;
        PausePoller detector(&player);
        detector.set_period(1ms);
        QSignalSpy paused(&detector, &PausePoller::paused);
        detector.start();
        QTRY_VERIFY(player.polls >= polls.size());
        detector.stop();
        QTRY_COMPARE(player.in_flight, 0);
        QCOMPARE(paused.size(), pauses);
        // One poll more may have gone out before the stop: it yields nothing.
        QCOMPARE(state_name(detector.last_state()), last);
        QCOMPARE(player.most_in_flight, 1);
    }

    void polls_follow_each_other_after_the_period()
    {
        ScriptedPlayer player;
        player.delay = 30ms;
        PausePoller detector(&player);
        detector.set_period(100ms);
        QElapsedTimer timer;
        timer.start();
        detector.start();
        QCOMPARE(player.polls, 1); // the first poll follows the start at once
        QTRY_COMPARE(player.polls, 3);
        // Two periods and two polls' time at least: the period runs from a poll's end.
        QVERIFY2(timer.elapsed() >= 2 * (100 + 30), qPrintable(QString::number(timer.elapsed())));
        detector.stop();
        const int at_stop = player.polls;
        QTest::qWait(300);
        QCOMPARE(player.polls, at_stop);
        QCOMPARE(player.most_in_flight, 1);
    }

    void quick_stop_and_start_never_overlaps_polls()
    {
        ScriptedPlayer player;
        player.script = QStringList{"2", "1", "1"};
        player.delay = 100ms;
        PausePoller detector(&player);
        detector.set_period(1ms);
        QSignalSpy paused(&detector, &PausePoller::paused);
        detector.start();
        QCOMPARE(player.in_flight, 1);
        detector.stop();
        detector.start();
        // The new run waits for the poll in flight, whose "2" belongs to the old
        // run: the "1" after it is then no pause.
        QCOMPARE(player.polls, 1);
        QTRY_VERIFY(player.polls >= 3);
        detector.stop();
        QTRY_COMPARE(player.in_flight, 0);
        QCOMPARE(player.most_in_flight, 1);
        QCOMPARE(paused.size(), 0);
        QCOMPARE(state_name(detector.last_state()), QStringLiteral("1"));
    }

    void a_new_start_forgets_the_last_state()
    {
        ScriptedPlayer player;
        player.script = QStringList{"2", "-", "1"};
        PausePoller detector(&player);
        detector.set_period(1ms);
        QSignalSpy paused(&detector, &PausePoller::paused);
        detector.start();
        QTRY_COMPARE(state_name(detector.last_state()), QStringLiteral("2"));
        detector.stop();
        QTRY_COMPARE(player.in_flight, 0);
        detector.start();
        QCOMPARE(state_name(detector.last_state()), QStringLiteral("none"));
        QTRY_VERIFY(player.polls >= 4);
        detector.stop();
        QTRY_COMPARE(player.in_flight, 0);
        QCOMPARE(paused.size(), 0);
    }

    void reported_pauses_pass_while_running()
    {
        ReportingPlayer player;
        PausePoller detector(&player);
        detector.set_period(10ms);
        QSignalSpy paused(&detector, &PausePoller::paused);
        emit player.paused(); // not running yet
        detector.start();
        QTRY_VERIFY(player.watches >= 3); // kept reporting, about once a period
        emit player.paused();
        QCOMPARE(paused.size(), 1);
        detector.stop();
        emit player.paused();
        QCOMPARE(paused.size(), 1);
        QCOMPARE(player.polls, 0);

        // A replaced client's reports no longer count.
        ScriptedPlayer other;
        detector.set_client(&other);
        detector.start();
        emit player.paused();
        detector.stop();
        QTRY_COMPARE(other.in_flight, 0);
        QCOMPARE(paused.size(), 1);
    }

    // The link: answered polls keep it, LINK_LOST_AFTER_MISSES missed ones in
    // a row lose it, the next answer brings it back.
    void link_data()
    {
        QTest::addColumn<QStringList>("polls");
        QTest::addColumn<QStringList>("changes");

        QTest::newRow("answers") << QStringList{"2", "1", "0"} << QStringList{"answering"};
        QTest::newRow("one miss is no loss")
            << QStringList{"2", "-", "1", "!", "2"} << QStringList{"answering"};
        QTest::newRow("two misses in a row lose it, an answer brings it back")
            << QStringList{"2", "-", "!", "1"}
            << QStringList{"answering", "lost", "answering"};
        QTest::newRow("never answering") << QStringList{"-", "-"} << QStringList{"lost"};
    }

    void link()
    {
        QFETCH(QStringList, polls);
        QFETCH(QStringList, changes);
        ScriptedPlayer player;
        player.script = polls;
        // Past the script, the polls that may go out before the stop answer
        // as the script ended.
        player.tail = polls.last() == QStringLiteral("-") ? QStringLiteral("-")
                                                          : QStringLiteral("2");
        PausePoller detector(&player);
        detector.set_period(1ms);
        QSignalSpy link(&detector, &PausePoller::link_state_changed);
        detector.start();
        QTRY_VERIFY(player.polls >= polls.size());
        detector.stop();
        QTRY_COMPARE(player.in_flight, 0);
        // The stop makes it unknown.
        QCOMPARE(link_changes(link), changes + QStringList{"unknown"});
        QCOMPARE(detector.link_state(), LinkState::Unknown);
    }

    // A reporting player's link is its connection.
    void link_of_a_reporting_player()
    {
        ReportingPlayer player;
        PausePoller detector(&player);
        detector.set_period(1ms);
        int watches_at_loss = -1;
        connect(&detector, &PausePoller::link_state_changed, this, [&](LinkState state) {
            if (state == LinkState::Lost)
                watches_at_loss = player.watches;
        });
        detector.start();
        QTRY_COMPARE(detector.link_state(), LinkState::Answering);
        player.connected = false;
        const int watches = player.watches;
        QTRY_COMPARE(detector.link_state(), LinkState::Lost);
        QCOMPARE(watches_at_loss - watches, 2);
        player.connected = true;
        QTRY_COMPARE(detector.link_state(), LinkState::Answering);
        detector.stop();
    }

    // MPC's client against its stand-in: the player stops answering (its
    // answers never come, each poll runs into its time-out), and the link is
    // lost on the second poll that goes unanswered; it answers again, and the
    // link is back.
    void link_lost_within_two_polls_of_the_player()
    {
        FakePlayer fake;
        MpcClient client(fake.port());
        PausePoller detector(&client);
        detector.set_period(10ms);
        int polls_at_loss = -1;
        int held_at_loss = -1;
        connect(&detector, &PausePoller::link_state_changed, this, [&](LinkState state) {
            if (state == LinkState::Lost) {
                polls_at_loss = fake.request_count();
                held_at_loss = fake.held();
            }
        });
        detector.start();
        QTRY_COMPARE(detector.link_state(), LinkState::Answering);
        fake.hold();
        const int polls_at_hold = fake.request_count();
        QTRY_COMPARE_WITH_TIMEOUT(detector.link_state(), LinkState::Lost, 5000);
        // Every request after the hold went unanswered; the second made the loss.
        QCOMPARE(polls_at_loss - polls_at_hold, 2);
        QCOMPARE(held_at_loss, 2);
        fake.release();
        QTRY_COMPARE_WITH_TIMEOUT(detector.link_state(), LinkState::Answering, 5000);
        detector.stop();
    }

    void destroyed_with_a_poll_in_flight()
    {
        ScriptedPlayer player;
        player.delay = 50ms;
        auto *detector = new PausePoller(&player);
        detector->start();
        QCOMPARE(player.in_flight, 1);
        delete detector;
        // The poll ends later and finds the detector gone.
        QTRY_COMPARE(player.in_flight, 0);
        QTest::qWait(100);
        QCOMPARE(player.polls, 1);
    }
};

QTEST_GUILESS_MAIN(TestPausePoller)
#include "test_pause_poller.moc"
