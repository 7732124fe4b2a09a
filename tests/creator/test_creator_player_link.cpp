// The Creator tab's link to the player: "Get Time", the automatic update on a
// pause, and the link's end with the tab and with the program.

#include "app/sorvane_app.h"
#include "creator/chapter_creator_tab.h"
#include "player/mpc_client.h"
#include "player/pause_poller.h"

#include "fake_player.h"
#include "scripted_dialogs.h"
#include "tab_fixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <iostream>
#include <memory>

using namespace std::chrono_literals;
using sorvane::ChapterCreatorTab;
using sorvane::MpcClient;
using sorvane::testing::FakePlayer;
using sorvane::testing::ScriptedDialogs;
using sorvane::testing::player_status_page;

namespace {

// Not a time, so no answer from the player could have written it: if it is still there, the field
// was left alone.
const QString TIME_BEFORE = QStringLiteral("garbage typed before");
const QString NAME_BEFORE = QStringLiteral("Opening titles");
const QString LABEL_BEFORE = QStringLiteral("Current Time: --:--:--");
// Short, so that several polls fit into a test; the waits below are multiples of it.
constexpr auto TEST_PERIOD = 50ms;

// When set, main() runs run_exit_child() instead of the tests, with the value as its mode.
const char *const EXIT_CHILD_VARIABLE = "SORVANE_PLAYER_LINK_EXIT_CHILD";

// The program's own window, closed with the box ticked: "in flight" while a
// poll waits for an answer that never comes, "idle" between polls. Prints the
// milliseconds from the close request to the end of the event loop.
int run_exit_child(const QString &mode, int argc, char **argv)
{
    QApplication app(argc, argv);
    // Nothing here answers a connection, so a poll that connects is left waiting.
    QTcpServer silent;
    // Setup failures have exit codes of their own, 3 here and 4 below, so the parent's check of
    // the exit code tells them apart.
    if (!silent.listen(QHostAddress::LocalHost))
        return 3;
    // Read before close(), after which serverPort() gives 0.
    const int port = silent.serverPort();
    // With the port closed again the first poll is refused at once, and none is in flight when the
    // window closes.
    if (mode == QStringLiteral("idle"))
        silent.close();

    QElapsedTimer since_close;
    QPointer<sorvane::SorvaneApp> window = new sorvane::SorvaneApp;
    ChapterCreatorTab *tab = window->creator_tab();
    tab->set_player(new MpcClient(port));
    // Longer than the whole run: after the poll made on ticking there is no second one, so "idle"
    // really is between polls.
    tab->pause_detection()->set_period(10min);
    window->show();
    const auto close_window = [&] {
        // Started before close(), so that work done inside close() counts too.
        since_close.start();
        window->close();
    };
    // The 300 ms leave time for the refused poll to end. In the other mode the poll's own
    // connection closes the window. Either is set up before the tick, so the connection cannot be
    // missed.
    if (mode == QStringLiteral("idle"))
        QTimer::singleShot(300, window, close_window);
    else
        QObject::connect(&silent, &QTcpServer::newConnection, window, close_window);
    QTest::mouseClick(tab->findChild<QCheckBox *>(), Qt::LeftButton);
    if (!tab->pause_detection()->is_running())
        return 4;
    const int status = app.exec();
    // Taken before the window is deleted: only the time to the end of the loop is measured.
    const qint64 elapsed = since_close.elapsed();
    // If closing has already destroyed the window, the QPointer is null and this does nothing.
    delete window;
    // The parent reads the whole standard output as one number, so nothing else may be printed
    // there.
    std::cout << elapsed << std::endl;
    return status;
}

// Paragraphs numbered from 1, with the eighth replaced by the given text. With a count of 7 the
// eighth is never written, which makes a page without a position; with 8 and "12.5" it ends in
// "<p>12.5</p>".
QByteArray lines_page(int count, const QString &eighth)
{
    QByteArray page("<html><body>\n");
    for (int i = 1; i <= count; ++i)
        page += "<p>" + (i == 8 ? eighth.toUtf8() : QByteArray::number(i)) + "</p>\n";
    return page + "</body></html>";
}

} // namespace

// The fixture brings the tab, access to its widgets, and open_tab() and close_tab(); this class
// adds the player and the dialogs. All are made anew for each data row.
class TestCreatorPlayerLink : public QObject, sorvane::testing::TabFixture<ChapterCreatorTab> {
    Q_OBJECT

    std::unique_ptr<FakePlayer> player;
    std::unique_ptr<ScriptedDialogs> dialogs;

    // Found by its text, null if there is none; init() checks that once, so press_get_time() need
    // not.
    QPushButton *get_time_button() const
    {
        for (auto *button : tab->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Get Time"))
                return button;
        return nullptr;
    }

    void press_get_time()
    {
        // Starting from the time field, the focus afterwards tells the outcome: the name field for
        // a captured time, the tab itself otherwise.
        entry_time()->setFocus();
        QTest::mouseClick(get_time_button(), Qt::LeftButton);
    }

    // A click toggles, so a second call unticks the box.
    void tick() { QTest::mouseClick(auto_detect_box(), Qt::LeftButton); }

    // Everything but the focus and the status as before the press.
    void verify_fields_unchanged(const QString &label)
    {
        // A failed check leaves only this helper, not the test that called it, so callers make it
        // their last step.
        QCOMPARE(entry_time()->text(), TIME_BEFORE);
        QCOMPARE(entry_name()->text(), NAME_BEFORE);
        QCOMPARE(label_time()->text(), label);
        QVERIFY(tab->chapters().isEmpty());
        QCOMPARE(QApplication::focusWidget(), tab);
        QVERIFY(dialogs->calls().isEmpty());
    }

private slots:
    void init()
    {
        dialogs = std::make_unique<ScriptedDialogs>();
        player = std::make_unique<FakePlayer>();
        QVERIFY(open_tab());
        tab->set_player(new MpcClient(player->port()));
        tab->pause_detection()->set_period(TEST_PERIOD);
        entry_time()->setText(TIME_BEFORE);
        entry_name()->setText(NAME_BEFORE);
        QVERIFY(get_time_button());
    }

    void cleanup()
    {
        // The tab is closed while the player it talks to still exists.
        close_tab();
        player.reset();
        dialogs.reset();
    }

    void the_players_port_is_built_in()
    {
        // The tab from init() already has another client, so only a new one shows the built-in
        // port.
        ChapterCreatorTab fresh;
        auto *client = fresh.findChild<MpcClient *>();
        QVERIFY(client);
        QCOMPARE(client->port(), 13579);
    }

    void get_time_data()
    {
        QTest::addColumn<QString>("listener");
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("label"); // empty: as before
        QTest::addColumn<QString>("status");

        // 83456 ms are 1 minute, 23 seconds and 456 ms.
        QTest::newRow("position") << "player" << player_status_page("2", "83456")
                                  << "Current Time: 00:01:23.456"
                                  << "Time captured: 00:01:23.456";
        // The answer changes nothing, so the status written at the press stays.
        QTest::newRow("no position: ends quietly")
            << "player" << lines_page(7, QString()) << QString() << "Getting time from MPC-BE...";
        QTest::newRow("position that does not read")
            << "player" << lines_page(8, "12.5") << "Current Time: Error" << "Error getting time";
        QTest::newRow("no player") << "refused" << QByteArray() << "Current Time: Cannot connect"
                                   << "Cannot connect to MPC-BE";
    }

    void get_time()
    {
        QFETCH(QString, listener);
        QFETCH(QByteArray, page);
        QFETCH(QString, label);
        QFETCH(QString, status);
        QTcpServer closed;
        if (listener == QStringLiteral("refused")) {
            // Listening for a moment gets a free port from the system; once closed, it refuses
            // connections.
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            tab->set_player(new MpcClient(closed.serverPort()));
            closed.close();
        }
        player->set_answer(200, page);
        // Keeps the request in flight until release(), so the answer cannot overwrite the status
        // checked next.
        player->hold();
        press_get_time();
        // Shown while the player is asked, and the window is not blocked meanwhile.
        QCOMPARE(this->status(), QStringLiteral("Getting time from MPC-BE..."));
        if (listener == QStringLiteral("player")) {
            QTRY_COMPARE(player->held(), 1);
            player->release();
        }

        // Only a captured time begins with "0" here; "Error" and "Cannot connect" fall to the last
        // branch.
        if (label.startsWith(QStringLiteral("Current Time: 0"))) {
            // "Current Time: " has 14 characters, which leaves "00:01:23.456".
            const QString time = label.mid(14);
            QTRY_COMPARE(this->status(), status);
            QCOMPARE(entry_time()->text(), time);
            QCOMPARE(entry_name()->text(), NAME_BEFORE);
            QCOMPARE(QApplication::focusWidget(), entry_name());
            QCOMPARE(label_time()->text(), label);
            QVERIFY(dialogs->calls().isEmpty());
        } else if (label.isEmpty()) {
            // No change of status marks the end of this request, so its arrival is awaited, then a
            // moment for the answer to be handled.
            QTRY_COMPARE(player->request_count(), 1);
            QTest::qWait(100);
            QCOMPARE(this->status(), status);
            verify_fields_unchanged(LABEL_BEFORE);
        } else {
            QTRY_COMPARE(this->status(), status);
            verify_fields_unchanged(label);
        }
    }

    void a_newer_request_supersedes_one_in_flight()
    {
        player->hold();
        player->set_player(QStringLiteral("2"), QStringLiteral("1000"));
        press_get_time();
        // The second press waits until the first request has arrived, so that both are in flight
        // and their order is certain.
        QTRY_COMPARE(player->held(), 1);
        player->set_player(QStringLiteral("2"), QStringLiteral("2000"));
        press_get_time();
        QTRY_COMPARE(player->held(), 2);

        // The newer answer comes first, the older one after it: the older one
        // shows nothing.
        player->release_newest();
        QTRY_COMPARE(status(), QStringLiteral("Time captured: 00:00:02.000"));
        // Would show if the older answer still touched the fields.
        entry_name()->setText(QStringLiteral("typed meanwhile"));
        player->release();
        // Nothing is expected to happen, so there is no condition to wait for, only a time.
        QTest::qWait(200);
        QCOMPARE(status(), QStringLiteral("Time captured: 00:00:02.000"));
        QCOMPARE(entry_time()->text(), QStringLiteral("00:00:02.000"));
        QCOMPARE(label_time()->text(), QStringLiteral("Current Time: 00:00:02.000"));
        QCOMPARE(entry_name()->text(), QStringLiteral("typed meanwhile"));
    }

    void pause_fills_in_the_time()
    {
        QVERIFY(!tab->pause_detection()->is_running());
        player->set_player(QStringLiteral("2"));
        tick();
        QVERIFY(auto_detect_box()->isChecked());
        QVERIFY(tab->pause_detection()->is_running());
        // A poll must have seen the player playing first, so that the next state is a change to
        // paused and not a first reading.
        QTRY_COMPARE(tab->pause_detection()->last_state(), sorvane::PlaybackState::Playing);
        // Unlike the name, a half-typed time is overwritten by the detected one.
        entry_time()->setText(QStringLiteral("half-typed"));
        entry_time()->setFocus();

        player->set_player(QStringLiteral("1"), QStringLiteral("83456"));
        QTRY_COMPARE(status(), QStringLiteral("Auto-detected: 00:01:23.456"));
        QCOMPARE(entry_time()->text(), QStringLiteral("00:01:23.456"));
        QCOMPARE(label_time()->text(), QStringLiteral("Current Time: 00:01:23.456"));
        QCOMPARE(entry_name()->text(), NAME_BEFORE);
        QCOMPARE(QApplication::focusWidget(), entry_name());
        QVERIFY(dialogs->calls().isEmpty());

        // Later polls that keep seeing "paused" trigger nothing more.
        entry_time()->clear();
        set_status(QStringLiteral("after"));
        const int requests = player->request_count();
        // Four more requests, so the pause has been seen again several times before the fields are
        // checked.
        QTRY_VERIFY(player->request_count() >= requests + 4);
        QVERIFY(entry_time()->text().isEmpty());
        QCOMPARE(status(), QStringLiteral("after"));
    }

    void failed_update_changes_nothing()
    {
        player->set_player(QStringLiteral("2"));
        tick();
        QTRY_COMPARE(tab->pause_detection()->last_state(), sorvane::PlaybackState::Playing);
        // Paused, but the page holds no position for the update.
        player->set_answer(200, QByteArray("<p id=\"state\">1</p>"));
        const int requests = player->request_count();
        QTRY_COMPARE(tab->pause_detection()->last_state(), sorvane::PlaybackState::Paused);
        QTRY_VERIFY(player->request_count() >= requests + 3); // the polls and the update
        // A failed update is silent: unlike the button it does not even write "Getting time from
        // MPC-BE..." to the status.
        QCOMPARE(entry_time()->text(), TIME_BEFORE);
        QCOMPARE(label_time()->text(), LABEL_BEFORE);
        QCOMPARE(status(), QStringLiteral("Ready"));
    }

    void unticking_stops_polling()
    {
        tick();
        // A second request shows that polling repeats, so its end below means something.
        QTRY_VERIFY(player->request_count() >= 2);
        tick();
        QVERIFY(!auto_detect_box()->isChecked());
        QVERIFY(!tab->pause_detection()->is_running());
        const int at_stop = player->request_count();
        // Four periods, in which a timer still running would send more than the one request
        // allowed.
        QTest::qWait(int(4 * TEST_PERIOD.count()));
        QVERIFY(player->request_count() <= at_stop + 1); // at most the poll in flight
    }

    // The tab goes while the player has not answered: nothing of it is touched
    // afterwards (the sanitizers watch), and no request follows.
    void tab_destroyed_with_requests_in_flight_data()
    {
        QTest::addColumn<QString>("request");
        QTest::newRow("get time") << "get time";
        QTest::newRow("poll") << "poll";
        QTest::newRow("update") << "update";
    }

    void tab_destroyed_with_requests_in_flight()
    {
        QFETCH(QString, request);
        if (request == QStringLiteral("get time")) {
            // Held before the press, or the answer could arrive before the tab is closed.
            player->hold();
            press_get_time();
        } else {
            tick();
            QTRY_COMPARE(tab->pause_detection()->last_state(), sorvane::PlaybackState::Playing);
            if (request == QStringLiteral("update")) {
                player->set_player(QStringLiteral("1"));
                // The poll that sees the pause is answered; the update's request is held.
                QTRY_COMPARE(tab->pause_detection()->last_state(),
                             sorvane::PlaybackState::Paused);
            }
            player->hold();
        }
        QTRY_COMPARE(player->held(), 1);
        const int requests = player->request_count();
        // Becomes null when the field is destroyed, which proves that the widgets are gone before
        // the answer is released.
        QPointer<QWidget> widgets = entry_time();
        close_tab();
        QVERIFY(widgets.isNull());
        player->release();
        // Three periods give a poll left running time to show up in the count.
        QTest::qWait(int(3 * TEST_PERIOD.count()));
        QCOMPARE(player->request_count(), requests);
    }

    void program_ends_at_once_with_the_box_ticked_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("poll in flight") << "in flight";
        QTest::newRow("between polls") << "idle";
    }

    void program_ends_at_once_with_the_box_ticked()
    {
        QFETCH(QString, mode);
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(EXIT_CHILD_VARIABLE), mode);
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        // The same executable again, turned into the exit child by the variable, since the end of
        // a whole program can only be seen from outside.
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY2(child.waitForStarted(10000), qPrintable(child.errorString()));
        QVERIFY2(child.waitForFinished(60000), "the program did not end");
        const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
        // Looked at before the exit code, so that a sanitizer's report becomes the failure
        // message.
        QVERIFY2(!errors.contains(QStringLiteral("Sanitizer"))
                     && !errors.contains(QStringLiteral("runtime error")),
                 qPrintable(errors));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // From the close request to the end of the loop: no wait for the poll
        // (whose answer would time out after half a second).
        bool number = false;
        const qint64 elapsed = child.readAllStandardOutput().trimmed().toLongLong(&number);
        // False if the child printed anything but the number.
        QVERIFY(number);
        QVERIFY2(elapsed < 400, qPrintable(QString::number(elapsed)));
    }
};

int main(int argc, char *argv[])
{
    // Decided before the QApplication is made: the child makes its own, and a process may have
    // only one.
    if (qEnvironmentVariableIsSet(EXIT_CHILD_VARIABLE))
        return run_exit_child(qEnvironmentVariable(EXIT_CHILD_VARIABLE), argc, argv);
    QApplication app(argc, argv);
    TestCreatorPlayerLink test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_creator_player_link.moc"
