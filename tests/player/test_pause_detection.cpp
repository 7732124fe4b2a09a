/*
 * Tests automatic pause detection, in which a background thread polls the player and posts an
 * update to the GUI thread when a poll of "2" (playing) is followed by "1" (paused). The loop is
 * driven alone with scripted polls, through the real check box with a fake player, and in a child
 * process that closes the program while the poller runs. Tab and thread share a PlayerPoller:
 * clearing its active flag asks the loop to end, and an expired weak pointer shows that it has.
 * Posted updates need the event loop, so the tests take care when they run it.
 */
#include "app/sorvane_app.h"
#include "creator/chapter_creator_tab.h"

#include "fake_player.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QSet>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <thread>

using namespace std::chrono_literals;
using sorvane::ChapterCreatorTab;
using sorvane::PlayerPoller;
using sorvane::RunFlag;
using sorvane::testing::FakePlayer;

namespace {

// Short enough that a test sees several polls in a fraction of a second; the waits that must see
// no further poll are multiples of it.
constexpr auto TEST_PERIOD = 50ms;

QCheckBox *auto_detect_box(ChapterCreatorTab &tab)
{
    return tab.frame->findChild<QCheckBox *>();
}

// A loopback port where no player answers: "refused" (nothing listens there)
// or "silent" (a listener that accepts connections but never reads or answers).
int port_without_player(const QString &kind, QTcpServer &server)
{
    // The caller owns the server because a silent one must go on listening while the request runs.
    // A failed listen gives -1, which callers catch by asking for a port above 0.
    if (!server.listen(QHostAddress::LocalHost))
        return -1;
    // Read before the server may be closed, since a closed server reports port 0.
    const int port = server.serverPort();
    if (kind == QStringLiteral("refused"))
        server.close();
    return port;
}

// Bounds of a request that waits for an answer that never comes: the polls'
// and the update's half-second time-out, with headroom for a loaded machine.
constexpr qint64 SILENT_MIN_MS = 450;
// Twice the half-second time-out, so a request that waited it out twice would fail the check.
constexpr qint64 SILENT_MAX_MS = 1000;

// Waits without running the event loop, so that nothing posted runs meanwhile.
bool wait_without_events(const std::function<bool()> &condition)
{
    // Up to 500 sleeps of 10 ms, about 5 s, and then one last look. The calling thread is blocked
    // meanwhile, so the condition has to be one that other threads bring about.
    for (int i = 0; i < 500; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

#if defined(__SANITIZE_THREAD__)
// GCC announces ThreadSanitizer with this macro, Clang through __has_feature. The inner #if is
// kept separate because a compiler without __has_feature could not parse the call in a combined
// condition.
constexpr bool UNDER_THREAD_SANITIZER = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr bool UNDER_THREAD_SANITIZER = true;
#else
constexpr bool UNDER_THREAD_SANITIZER = false;
#endif
#else
constexpr bool UNDER_THREAD_SANITIZER = false;
#endif

// Its presence in the environment makes main run run_exit_child instead of the tests; its value is
// the mode.
const char *const EXIT_CHILD_VARIABLE = "SORVANE_POLLER_EXIT_CHILD";

// The program's own start and close, with the box ticked: "in flight" closes
// while a poll waits for an answer that never comes, "asleep" while the poller
// sleeps after a refused poll. Prints the milliseconds from the close request
// to the end of main.
int run_exit_child(const QString &mode, int argc, char **argv)
{
    QApplication app(argc, argv);
    QTcpServer silent;
    // Exit code 3 means no port could be opened and 4, below, that ticking the box started no
    // poller; the parent test accepts only 0.
    if (!silent.listen(QHostAddress::LocalHost))
        return 3;
    const int port = silent.serverPort();
    if (mode == QStringLiteral("asleep"))
        silent.close();

    // Declared outside the inner block so that it is still there to be read after the window and
    // the app object are gone.
    QElapsedTimer since_close;
    // The pointer becomes null if something else deletes the window first, which makes the delete
    // below harmless in that case.
    QPointer<QWidget> root = new QWidget;
    int status = 0;
    {
        sorvane::SorvaneApp sorvane_app(root);
        ChapterCreatorTab &tab = *sorvane_app.creator_tab;
        tab.mpc_port = port;
        // Far longer than the parent test waits for the child, so an exit that sat out the sleep
        // could not pass.
        tab.monitoring_period = std::chrono::minutes(10);
        root->show();
        auto close_window = [&] {
            since_close.start();
            root->close();
        };
        // A refused poll gives the test no signal, so 300 ms are allowed for it to fail and the
        // poller to fall asleep. In the other mode the connection itself shows that a poll is
        // under way.
        if (mode == QStringLiteral("asleep"))
            QTimer::singleShot(300, root, close_window);
        else
            QObject::connect(&silent, &QTcpServer::newConnection, root, close_window);
        // Clicked only after the close has been arranged, so that no poll can come before it.
        QTest::mouseClick(auto_detect_box(tab), Qt::LeftButton);
        if (!tab.monitoring_active)
            return 4;
        status = app.exec();
        // The window is destroyed while sorvane_app still exists, and the end of the block then
        // destroys sorvane_app. Both fall within the measured time.
        delete root;
    }
    // The parent reads the whole standard output as one number, so nothing else may be printed
    // there.
    std::cout << since_close.elapsed() << std::endl;
    return status;
}

} // namespace

class TestPauseDetection : public QObject {
    Q_OBJECT

    std::unique_ptr<FakePlayer> player;
    std::unique_ptr<QTabWidget> window;
    std::unique_ptr<ChapterCreatorTab> tab;

    // A click toggles the box, so a second call unticks it and stops the polling.
    void tick() { QTest::mouseClick(auto_detect_box(*tab), Qt::LeftButton); }

    // Destroys the tab and waits until its poller has ended.
    void destroy_tab()
    {
        // There is no tab after the tests that init leaves without one, or when a test has already
        // destroyed it.
        if (!tab)
            return;
        // A weak pointer watches the poller without keeping it alive; it expires once the thread
        // has let go of its last reference. If no poller is running it is expired from the start.
        std::weak_ptr<PlayerPoller> poller = tab->monitoring_thread;
        tab.reset();
        QTRY_VERIFY(poller.expired());
    }

private slots:
    // The poller loop over a scripted sequence of polls: "-" a poll that
    // yielded nothing, "!" one that failed. The flag is cleared with the last
    // poll; an empty script starts with the flag cleared.
    void poller_loop_data()
    {
        QTest::addColumn<QStringList>("polls");
        QTest::addColumn<int>("updates");
        QTest::addColumn<QString>("last");

        QTest::newRow("stopped before the first poll") << QStringList{} << 0 << "none";
        QTest::newRow("playing then paused") << QStringList{"2", "1"} << 1 << "1";
        QTest::newRow("staying paused triggers nothing more")
            << QStringList{"2", "1", "1", "1"} << 1 << "1";
        QTest::newRow("paused first") << QStringList{"1", "1"} << 0 << "1";
        // The "2" stays remembered through three polls that bring no state, so the final "1" still
        // completes the pair.
        QTest::newRow("failed polls keep the pair") << QStringList{"2", "-", "!", "-", "1"} << 1
                                                    << "1";
        QTest::newRow("another state breaks the pair") << QStringList{"2", "0", "1"} << 0 << "1";
        // States are compared as text, so "02" does not count as "2".
        QTest::newRow("02 is not playing") << QStringList{"02", "1"} << 0 << "1";
        QTest::newRow("two pauses") << QStringList{"2", "1", "2", "1"} << 2 << "1";
        QTest::newRow("pause and resume between polls") << QStringList{"2", "2"} << 0 << "2";
        QTest::newRow("failed last poll keeps the state") << QStringList{"2", "-"} << 0 << "2";
    }

    void poller_loop()
    {
        QFETCH(QStringList, polls);
        QFETCH(int, updates);
        QFETCH(QString, last);
        auto poller = std::make_shared<PlayerPoller>();
        // An empty script starts with the flag cleared, so the loop has to return without polling
        // at all.
        poller->active = std::make_shared<RunFlag>(!polls.isEmpty());
        poller->period = 0ms;
        // The poll function is stored inside the poller. Capturing the shared pointer there would
        // make the poller own itself and never be freed.
        PlayerPoller *self = poller.get();
        int polled = 0;
        int posted = 0;
        poller->poll = [&, self]() -> std::optional<QString> {
            const QString answer = polls.value(polled++);
            // The flag is cleared during the last poll, yet that poll's answer still counts: with
            // "2", "1" the update is posted although the flag is already down.
            if (polled >= polls.size())
                self->active->store(false);
            if (answer == QStringLiteral("!"))
                throw std::runtime_error("poll failed");
            if (answer == QStringLiteral("-"))
                return std::nullopt;
            return answer;
        };
        poller->post_update = [&] { ++posted; };
        // Runs on the test's own thread and returns once the flag is cleared, so the plain
        // counters need no locking.
        ChapterCreatorTab::monitor_mpc_state(poller);
        // Equal counts show that the loop neither stopped early nor polled again after the flag
        // was cleared.
        QCOMPARE(polled, polls.size());
        QCOMPARE(posted, updates);
        // "none" stands for a state that was never set, as in the empty script.
        QCOMPARE(poller->last_state->get().value_or(QStringLiteral("none")), last);
    }

    void stop_ends_the_sleep()
    {
        auto poller = std::make_shared<PlayerPoller>();
        poller->active = std::make_shared<RunFlag>(true);
        // With a sleep of ten minutes, a quick return can only come from the flag.
        poller->period = std::chrono::minutes(10);
        std::atomic<int> polled{0};
        poller->poll = [&polled]() -> std::optional<QString> {
            ++polled;
            return QStringLiteral("2");
        };
        poller->post_update = [] {};
        // The lambda copies the shared pointer, so the thread holds a reference of its own.
        std::thread thread([poller] { ChapterCreatorTab::monitor_mpc_state(poller); });
        // The flag may be cleared only after the first poll; otherwise the loop could end without
        // polling and the count of 1 would not hold.
        QTRY_COMPARE(polled.load(), 1);
        QElapsedTimer timer;
        timer.start();
        poller->active->store(false);
        thread.join();
        QVERIFY2(timer.elapsed() < 2000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(polled.load(), 1);
    }

    void init()
    {
        // These tests call the loop directly and need neither window nor player. cleanup still
        // runs after them and copes with the empty pointers.
        if (QByteArray(QTest::currentTestFunction()).startsWith("poller_loop")
            || QByteArray(QTest::currentTestFunction()) == "stop_ends_the_sleep")
            return;
        player = std::make_unique<FakePlayer>();
        window = std::make_unique<QTabWidget>();
        tab = std::make_unique<ChapterCreatorTab>(window.get());
        window->addTab(tab->frame, QStringLiteral("  Creator  "));
        window->show();
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        // Port and period are set before a test ticks the box, because ticking starts the poller.
        tab->mpc_port = player->port();
        tab->monitoring_period = TEST_PERIOD;
        tab->entry_name->setText(QStringLiteral("Scene"));
    }

    void cleanup()
    {
        // The poller must have ended before the fake player it talks to is destroyed.
        destroy_tab();
        window.reset();
        player.reset();
    }

    void pause_fills_in_the_time()
    {
        QCOMPARE(tab->monitoring_period, TEST_PERIOD);
        QVERIFY(!tab->monitoring_active);
        player->set_player(QStringLiteral("2"));
        tick();
        QVERIFY(tab->auto_detect_enabled.get());
        QVERIFY(tab->monitoring_active);
        QVERIFY(tab->monitoring_thread);
        // The pause counts only as a change from "2", so the test waits until a poll has recorded
        // "2" before it switches the player.
        QTRY_COMPARE(tab->last_mpc_state->get().value_or(QString()), QStringLiteral("2"));
        tab->entry_time->setText(QStringLiteral("half-typed"));
        tab->entry_time->setFocus();

        player->set_player(QStringLiteral("1"), QStringLiteral("83456"));
        QTRY_COMPARE(tab->status_var.get(), QStringLiteral("Auto-detected: 00:01:23.456"));
        QCOMPARE(tab->entry_time->text(), QStringLiteral("00:01:23.456"));
        QCOMPARE(tab->label_time->text(), QStringLiteral("Current Time: 00:01:23.456"));
        QCOMPARE(tab->entry_name->text(), QStringLiteral("Scene"));
        QCOMPARE(QApplication::focusWidget(), tab->entry_name);
        QVERIFY(auto_detect_box(*tab)->isChecked());

        // Later polls that keep seeing "paused" trigger nothing more.
        tab->entry_time->clear();
        // A marker text: another update would overwrite it, and would fill the cleared time field
        // too.
        tab->status_var.set(QStringLiteral("after"));
        const int requests = player->request_count();
        // Four more requests mean that several polls have seen the pause again. An update posted
        // by one of them would run in processEvents below.
        QTRY_VERIFY(player->request_count() >= requests + 4);
        QCoreApplication::processEvents();
        QVERIFY(tab->entry_time->text().isEmpty());
        QCOMPARE(tab->status_var.get(), QStringLiteral("after"));
        QVERIFY(tab->monitoring_active);
    }

    // One poll: "player" answers with status and page; "refused" and "silent"
    // are loopback ports without a player.
    void poll_data()
    {
        QTest::addColumn<QString>("listener");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("state"); // empty: the poll yields nothing

        const QByteArray paused = sorvane::testing::player_status_page("1", "1000");
        QTest::newRow("paused") << "player" << 200 << paused << "1";
        QTest::newRow("status other than 200") << "player" << 404 << paused << QString();
        QTest::newRow("no state element")
            << "player" << 200 << QByteArray("<p id=\"position\">1000</p>") << QString();
        // Spaces around the state are dropped, unlike those in a position, which automatic_update
        // refuses.
        QTest::newRow("state between spaces")
            << "player" << 200 << QByteArray("<p id=\"state\"> 2 </p>") << "2";
        QTest::newRow("refused") << "refused" << 0 << QByteArray() << QString();
        QTest::newRow("silent listener") << "silent" << 0 << QByteArray() << QString();
    }

    void poll()
    {
        QFETCH(QString, listener);
        QFETCH(int, status);
        QFETCH(QByteArray, page);
        QFETCH(QString, state);
        QTcpServer server;
        int port = player->port();
        if (listener == QStringLiteral("player"))
            player->set_answer(status, page);
        else
            QVERIFY((port = port_without_player(listener, server)) > 0);

        sorvane::PlayerSession session(sorvane::SESSION_TIMEOUT);
        QElapsedTimer timer;
        timer.start();
        const std::optional<QString> result = ChapterCreatorTab::get_mpc_state(session, port);
        const qint64 elapsed = timer.elapsed();
        QCOMPARE(result.value_or(QString()), state);
        // value_or turns "nothing" into an empty string, so this line tells a poll without a
        // result from one that returned empty text.
        QCOMPARE(result.has_value(), !state.isEmpty());
        if (listener == QStringLiteral("silent"))
            QVERIFY2(elapsed >= SILENT_MIN_MS && elapsed < SILENT_MAX_MS,
                     qPrintable(QString::number(elapsed)));
    }

    // The update's own request, as the GUI thread runs it after a post.
    void automatic_update_data()
    {
        QTest::addColumn<QString>("listener");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("time"); // empty: nothing changes

        // 3723004 ms are 1 h (3600 s), 2 min (120 s), 3 s and 4 ms.
        const QByteArray paused = sorvane::testing::player_status_page("1", "3723004");
        QTest::newRow("position read") << "player" << 200 << paused << "01:02:03.004";
        QTest::newRow("status other than 200") << "player" << 404 << paused << QString();
        QTest::newRow("no position element")
            << "player" << 200 << QByteArray("<p id=\"state\">1</p>") << QString();
        QTest::newRow("position with a space")
            << "player" << 200 << QByteArray("<p id=\"position\"> 5</p>") << QString();
        QTest::newRow("no player") << "refused" << 0 << QByteArray() << QString();
        QTest::newRow("silent listener") << "silent" << 0 << QByteArray() << QString();
    }

    void automatic_update()
    {
        QFETCH(QString, listener);
        QFETCH(int, status);
        QFETCH(QByteArray, page);
        QFETCH(QString, time);
        QTcpServer server;
        if (listener == QStringLiteral("player"))
            player->set_answer(status, page);
        else
            QVERIFY((tab->mpc_port = port_without_player(listener, server)) > 0);
        tab->entry_time->setText(QStringLiteral("typed"));
        tab->entry_time->setFocus();
        QElapsedTimer timer;
        timer.start();
        // Called directly, without a poller, so the request runs within this call and its duration
        // can be measured.
        tab->auto_update_time();
        const qint64 elapsed = timer.elapsed();
        if (listener == QStringLiteral("silent"))
            QVERIFY2(elapsed >= SILENT_MIN_MS && elapsed < SILENT_MAX_MS,
                     qPrintable(QString::number(elapsed)));
        // A failed update is silent: no error text appears, and the typed time and the focus stay
        // as they were.
        if (time.isEmpty()) {
            QCOMPARE(tab->entry_time->text(), QStringLiteral("typed"));
            QCOMPARE(tab->label_time->text(), QStringLiteral("Current Time: --:--:--"));
            QCOMPARE(tab->status_var.get(), QStringLiteral("Ready"));
            QCOMPARE(QApplication::focusWidget(), tab->entry_time);
        } else {
            QCOMPARE(tab->entry_time->text(), time);
            QCOMPARE(tab->label_time->text(), QStringLiteral("Current Time: %1").arg(time));
            QCOMPARE(tab->status_var.get(), QStringLiteral("Auto-detected: %1").arg(time));
            QCOMPARE(QApplication::focusWidget(), tab->entry_name);
        }
        QCOMPARE(tab->entry_name->text(), QStringLiteral("Scene"));
    }

    void a_new_start_forgets_the_last_state()
    {
        player->set_player(QStringLiteral("2"));
        tick();
        QTRY_COMPARE(tab->last_mpc_state->get().value_or(QString()), QStringLiteral("2"));
        std::weak_ptr<PlayerPoller> first = tab->monitoring_thread;
        tick();
        // The first poller must be gone before the player switches to "1"; it remembers "2" and
        // could still post an update of its own.
        QTRY_VERIFY(first.expired());

        player->set_player(QStringLiteral("1"));
        tick();
        // This poller's first state is "1". Had the "2" of the earlier run been kept, the pair
        // would be complete and the status would change.
        QTRY_COMPARE(tab->last_mpc_state->get().value_or(QString()), QStringLiteral("1"));
        const int requests = player->request_count();
        QTRY_VERIFY(player->request_count() >= requests + 3);
        QCoreApplication::processEvents();
        QCOMPARE(tab->status_var.get(), QStringLiteral("Ready"));
        QVERIFY(tab->entry_time->text().isEmpty());
    }

    void unticking_stops_polling()
    {
        tick();
        QTRY_VERIFY(player->request_count() >= 2);
        std::weak_ptr<PlayerPoller> poller = tab->monitoring_thread;
        tick();
        QVERIFY(!tab->auto_detect_enabled.get());
        QVERIFY(!tab->monitoring_active);
        QVERIFY(!tab->monitoring_thread);
        // Taken right after the untick. A poll already under way may still add one request, which
        // the check further down allows for.
        const int at_stop = player->request_count();
        QTRY_VERIFY(poller.expired());
        const int at_end = player->request_count();
        QVERIFY(at_end <= at_stop + 1); // at most the pass in progress
        // Four periods, 200 ms, in which a poller still running would have sent more requests.
        QTest::qWait(int(4 * TEST_PERIOD.count()));
        QCOMPARE(player->request_count(), at_end);
    }

    void quick_untick_and_tick_leaves_one_poller()
    {
        // Both pollers' first polls wait for an answer until both pollers exist.
        player->hold();
        tick();
        // The first poller is now stuck in its request, so the untick and tick that follow start a
        // second one while it still exists.
        QTRY_COMPARE(player->held(), 1);
        std::weak_ptr<PlayerPoller> first = tab->monitoring_thread;
        tick();
        tick();
        QVERIFY(tab->monitoring_active);
        QVERIFY(tab->monitoring_thread);
        // Two held requests prove that both pollers are alive at once, the case this test is
        // about.
        QTRY_COMPARE(player->held(), 2);
        player->release();
        QTRY_VERIFY(first.expired());

        // From here on every poll comes from one poller, over its one connection.
        const int mark = player->request_count();
        QTRY_VERIFY(player->request_count() >= mark + 5);
        // The request count serves as an index into the list of client ports, so mid(mark) drops
        // the entries from the time when two pollers were running.
        const QList<int> ports = player->client_ports().mid(mark);
        QCOMPARE(QSet<int>(ports.begin(), ports.end()).size(), 1);
    }

    void window_destroyed_while_a_poll_is_in_flight()
    {
        tick();
        // No state was set on the player, so this relies on a new FakePlayer reporting "2".
        QTRY_COMPARE(tab->last_mpc_state->get().value_or(QString()), QStringLiteral("2"));
        player->set_player(QStringLiteral("1"));
        player->hold();
        // A held request means that the poll is in flight and cannot finish before release().
        QTRY_COMPARE(player->held(), 1);
        std::weak_ptr<PlayerPoller> poller = tab->monitoring_thread;
        // The held request is already counted, so a single further poll would break the comparison
        // at the end.
        const int requests = player->request_count();

        // The shell's order: the window goes first, then the tab object.
        window.reset();
        // Reset directly and not through destroy_tab, which would wait for a poller that is still
        // held by the player.
        tab.reset();
        player->release(); // the poll sees the pause; its post finds no receiver
        QTRY_VERIFY(poller.expired());
        QTest::qWait(int(2 * TEST_PERIOD.count()));
        QCOMPARE(player->request_count(), requests);
    }

    void tab_destroyed_with_an_update_queued()
    {
        tick();
        QTRY_COMPARE(tab->last_mpc_state->get().value_or(QString()), QStringLiteral("2"));
        player->set_player(QStringLiteral("1"));
        const int requests = player->request_count();
        // The poll after the one that saw the pause: the update has been posted.
        QVERIFY(wait_without_events([&] { return player->request_count() >= requests + 2; }));
        QCOMPARE(tab->last_mpc_state->get().value_or(QString()), QStringLiteral("1"));
        std::weak_ptr<PlayerPoller> poller = tab->monitoring_thread;

        tab.reset();
        QTRY_VERIFY(poller.expired());
        // Events are processed before and after the window goes, which gives a leftover update two
        // chances to show itself.
        QCoreApplication::processEvents();
        window.reset();
        QCoreApplication::processEvents();
        // Only the poller's connection was ever used: the update never ran.
        const QList<int> ports = player->client_ports();
        QCOMPARE(QSet<int>(ports.begin(), ports.end()).size(), 1);
    }

    void process_exits_with_the_poller_running_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("poll in flight") << "in flight";
        QTest::newRow("poller asleep") << "asleep";
    }

    void process_exits_with_the_poller_running()
    {
        QFETCH(QString, mode);
        // Checked before the child is started, since the fork itself is the problem.
        if (UNDER_THREAD_SANITIZER)
            QSKIP("ThreadSanitizer cannot follow QProcess's fork from a process with threads; "
                  "the exit is checked by the AddressSanitizer build");
        QProcess child;
        // The child keeps the parent's environment, with the mode added and the offscreen platform
        // chosen so that it needs no display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(EXIT_CHILD_VARIABLE), mode);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        // Starts this same test program again; the variable set above sends its main into
        // run_exit_child.
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY2(child.waitForStarted(10000), qPrintable(child.errorString()));
        QVERIFY2(child.waitForFinished(60000), "the program did not end");
        const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
        // Checked before the exit code, so that a sanitizer's report is what the failure message
        // shows.
        QVERIFY2(!errors.contains(QStringLiteral("Sanitizer"))
                     && !errors.contains(QStringLiteral("runtime error")),
                 qPrintable(errors));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // From the close request to the end of main: no wait for the poll (whose
        // answer would time out after half a second) or the sleep.
        bool number = false;
        // The conversion fails on empty output or extra text, so number also tells whether the
        // child printed exactly its one figure.
        const qint64 elapsed = child.readAllStandardOutput().trimmed().toLongLong(&number);
        QVERIFY(number);
        // The limit lies below the half-second time-out, so an exit that waited for the silent
        // poll would exceed it.
        QVERIFY2(elapsed < 400, qPrintable(QString::number(elapsed)));
    }
};

// Written by hand instead of with QTEST_MAIN because the program also serves as its own child
// process.
int main(int argc, char *argv[])
{
    // Decided before the QApplication below is made, because run_exit_child creates its own and a
    // process may have only one.
    if (qEnvironmentVariableIsSet(EXIT_CHILD_VARIABLE))
        return run_exit_child(qEnvironmentVariable(EXIT_CHILD_VARIABLE), argc, argv);
    QApplication app(argc, argv);
    TestPauseDetection test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_pause_detection.moc"
