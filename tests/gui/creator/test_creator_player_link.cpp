// The Creator tab's link to the player: "Get Time", the automatic update on a
// pause, and the link's end with the tab and with the program.

#include "gui/app/main_window.h"
#include "core/settings/password_store.h"
#include "gui/creator/capture_group.h"
#include "gui/creator/chapter_creator_tab.h"
#include "core/player/mpc_client.h"
#include "core/player/pause_poller.h"
#include "core/player/player_link_help.h"

#include "fake_live_players.h"
#include "fake_player.h"
#include "scripted_dialogs.h"
#include "tab_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QGroupBox>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <iostream>
#include <memory>

using namespace std::chrono_literals;
using sorvane::ChapterCreatorTab;
using sorvane::MpcClient;
using sorvane::testing::FakeMpv;
using sorvane::testing::FakePlayer;
using sorvane::testing::FakeVlc;
using sorvane::testing::vlc_status;
using sorvane::testing::ScriptedDialogs;
using sorvane::testing::player_status_page;

namespace {

// No captured time can look like this text, so a test that still finds it in the time field knows
// that nothing was written there.
const QString TIME_BEFORE = QStringLiteral("garbage typed before");
const QString NAME_BEFORE = QStringLiteral("Opening titles");
// init() does not write this text: it is what a newly opened tab shows by itself, and what the
// label goes back to when another player is chosen.
const QString LABEL_BEFORE = QStringLiteral("Current Time: --:--:--");
// The poll period init() gives the pause detection. Waits that must cover several polls are
// multiples of it, such as 3 * 50 ms = 150 ms, so they follow when it changes.
constexpr auto TEST_PERIOD = 50ms;
const QString PASSWORD_NOT_KEPT = QStringLiteral(
    "The VLC password could not be kept in the keychain; it lasts until Sorvane ends");

// Set only in the environment of the child that program_ends_at_once_with_the_box_ticked starts;
// main() sees it and runs run_exit_child with its value as the mode instead of the tests.
const char *const EXIT_CHILD_VARIABLE = "SORVANE_PLAYER_LINK_EXIT_CHILD";

// The program's own window, closed with the box ticked: "in flight" while a
// poll waits for an answer that never comes, "idle" between polls. Prints the
// milliseconds from the close request to the end of the event loop.
int run_exit_child(const QString &mode, int argc, char **argv)
{
    QApplication app(argc, argv);
    // Connections to this server succeed, but nothing reads from them or writes to them, so a poll
    // that reaches it stays in flight until the client gives up.
    QTcpServer silent;
    if (!silent.listen(QHostAddress::LocalHost))
        return 3;
    const int port = silent.serverPort();
    // The port number is taken before the server closes. In this mode a poll is therefore refused
    // at once, and none is waiting when the window closes.
    if (mode == QStringLiteral("idle"))
        silent.close();

    QElapsedTimer since_close;
    QPointer<sorvane::MainWindow> window = new sorvane::MainWindow;
    ChapterCreatorTab *tab = window->creator_tab();
    tab->capture_group()->set_player(new MpcClient(port));
    // Far longer than the parent's limit of 60 s. After the first poll no other comes during the
    // run, and an exit that waited for the next one would show up as a child that did not end.
    tab->capture_group()->pause_detection()->set_period(10min);
    window->show();
    // The clock starts before close(), so that work done inside the close request itself counts as
    // well.
    const auto close_window = [&] {
        since_close.start();
        window->close();
    };
    // The idle mode gives the first poll 300 ms to be over before it closes the window. The other
    // mode closes it the moment the poll has connected, which is when an answer is awaited.
    if (mode == QStringLiteral("idle"))
        QTimer::singleShot(300, window, close_window);
    else
        QObject::connect(&silent, &QTcpServer::newConnection, window, close_window);
    // The exit codes 3 above and 4 below mark a set-up that failed; the parent expects 0, so
    // neither can pass for a quick exit.
    QTest::mouseClick(tab->findChild<QCheckBox *>(), Qt::LeftButton);
    if (!tab->capture_group()->pause_detection()->is_running())
        return 4;
    const int status = app.exec();
    // Read before the window is deleted, so only the time up to the end of the event loop is
    // measured. The window must still go before app does, since widgets may not outlive the
    // QApplication. If it is already gone, the QPointer is null and the delete does nothing.
    const qint64 elapsed = since_close.elapsed();
    delete window;
    // The parent reads the whole standard output as one number, so nothing else may be printed
    // there.
    std::cout << elapsed << std::endl;
    return status;
}

// Builds a page of count paragraphs holding their own numbers, with the eighth replaced.
// lines_page(8, "12.5") gives 1 to 7 and then 12.5; lines_page(7, ...) ends before the eighth, so
// that argument has no effect and the page holds no position.
QByteArray lines_page(int count, const QString &eighth)
{
    QByteArray page("<html><body>\n");
    for (int i = 1; i <= count; ++i)
        page += "<p>" + (i == 8 ? eighth.toUtf8() : QByteArray::number(i)) + "</p>\n";
    return page + "</body></html>";
}

// A keychain for the tests: a map, or none at all (every request fails). Its
// first missed_reads reads fail, as those of a keychain that answers past its
// time-out; each read takes read_time.
class FakeKeychain final : public sorvane::PasswordStore {
public:
    // While false, read() gives no password even for a key that is in the map, and write() reports
    // failure and stores nothing.
    bool available = true;
    QHash<QString, QString> passwords;
    int missed_reads = 0;
    std::chrono::milliseconds read_time{0};
    // Counts the reads begun, the missed and the failed ones too. vlc_password_asked_again uses it
    // to tell whether the tab asked the keychain again.
    int reads = 0;

    QCoro::Task<std::optional<QString>> read(const QString &key) override
    {
        ++reads;
        // Whether this read is missed is settled on entry, before the wait, so a change of
        // missed_reads meanwhile affects later reads only. The map and available are looked at
        // after the wait, as they are then.
        const bool missed = missed_reads > 0;
        if (missed)
            --missed_reads;
        // With read_time at zero the coroutine does not suspend here and has its result without a
        // turn of the event loop. With a time set, the caller has to wait, which lets a test see
        // what the tab does before the password is there.
        if (read_time.count() > 0)
            co_await QCoro::sleepFor(read_time);
        if (missed || !available || !passwords.contains(key))
            co_return std::nullopt;
        co_return passwords.value(key);
    }
    // Does not wait for read_time and is not counted in reads. A second write under the same key
    // replaces the first password.
    QCoro::Task<bool> write(const QString &key, const QString &password) override
    {
        if (!available)
            co_return false;
        passwords.insert(key, password);
        co_return true;
    }
};

} // namespace

class TestCreatorPlayerLink : public QObject, sorvane::testing::TabFixture<ChapterCreatorTab> {
    Q_OBJECT

    std::unique_ptr<FakePlayer> player;
    // Tests check that its calls() is empty, which means that a capture or a failure was reported
    // in the tab and not in a dialog.
    std::unique_ptr<ScriptedDialogs> dialogs;

    // Finds the button by its visible text and gives null when no button has it. init() checks
    // this once, so that the tests can click the result without asking.
    QPushButton *get_time_button() const
    {
        for (auto *button : tab->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Get Time"))
                return button;
        return nullptr;
    }

    void press_get_time()
    {
        // The focus starts in the time field because a capture should end in the name field and a
        // failure on the tab itself. Starting in neither place makes sure that the later focus
        // checks see a move.
        entry_time()->setFocus();
        QTest::mouseClick(get_time_button(), Qt::LeftButton);
    }

    // A click turns the box over, so the first call in a test switches the detection on and the
    // next one switches it off.
    void tick() { QTest::mouseClick(auto_detect_box(), Qt::LeftButton); }

    // The capture group's fields for the player choice.
    QComboBox *player_box() const { return named<QComboBox>("player_choice"); }
    QSpinBox *port_box() const { return named<QSpinBox>("player_port"); }
    QLineEdit *server_edit() const { return named<QLineEdit>("mpv_server"); }
    QLineEdit *password_edit() const { return named<QLineEdit>("vlc_password"); }
    QDoubleSpinBox *offset_box() const { return named<QDoubleSpinBox>("capture_offset"); }
    // Takes the first group box found in the tab, whose title follows the chosen player, as in
    // "VLC Control".
    QString caption() const { return tab->findChild<QGroupBox *>()->title(); }

    // Chooses a player and fills in its address as a user does.
    void choose(const QString &name, int port = 0, const QString &server = QString(),
                const QString &password = QString())
    {
        // The player comes first because the port box is shared: the number set next is kept for
        // the player chosen at that moment. A port of 0 or an empty text leaves that field as it
        // is, so choose() cannot be used to clear one.
        player_box()->setCurrentIndex(player_box()->findText(name));
        if (port)
            port_box()->setValue(port);
        // setText() alone does not send the signals of a finished entry; the Return key does, as
        // when a user ends the input.
        const auto type = [](QLineEdit *edit, const QString &text) {
            edit->setText(text);
            QTest::keyClick(edit, Qt::Key_Return);
        };
        if (!server.isEmpty())
            type(server_edit(), server);
        if (!password.isEmpty())
            type(password_edit(), password);
    }

    // A port where nothing listens.
    static int closed_port()
    {
        // The system picks a free port for the probe. The number is read for the return value
        // before the probe is destroyed, and its end closes the port again. The result is 0 if
        // listening failed.
        QTcpServer probe;
        return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
    }

    QTemporaryDir dir;
    FakeKeychain keychain;

    // Everything but the focus and the status as before the press.
    void verify_fields_unchanged(const QString &label)
    {
        // A failed QCOMPARE returns from this helper only: the test is marked as failed but its
        // caller goes on. The callers therefore use it as their last step.
        QCOMPARE(entry_time()->text(), TIME_BEFORE);
        QCOMPARE(entry_name()->text(), NAME_BEFORE);
        QCOMPARE(label_time()->text(), label);
        QVERIFY(tab->chapters().isEmpty());
        QCOMPARE(QApplication::focusWidget(), tab);
        QVERIFY(dialogs->calls().isEmpty());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        // init() clears the settings before each test. This check stops the run first if they are
        // not in the directory of the test mode, where clearing them does no harm to the user's
        // own.
        QVERIFY2(QSettings().fileName().contains(QStringLiteral(".qttest")),
                 qPrintable(QSettings().fileName()));
        // Only the address is handed over. keychain is a member and so outlives every test, and
        // cleanupTestCase() withdraws the address before the object goes.
        sorvane::set_password_store(&keychain);
    }

    void cleanupTestCase() { sorvane::set_password_store(nullptr); }

    void init()
    {
        // Every test starts from the defaults, with MPC-BE chosen (its
        // stand-in is the loopback page of the fixture).
        QSettings().clear();
        QSettings().setValue(QStringLiteral("player/kind"), QStringLiteral("mpc-be"));
        // Assigned in place, so the address given to set_password_store() stays valid while the
        // passwords and counters of the last test are dropped.
        keychain = FakeKeychain();
        dialogs = std::make_unique<ScriptedDialogs>();
        player = std::make_unique<FakePlayer>();
        QVERIFY(open_tab());
        // Without this the first command would go to the built-in port, where a real player might
        // answer. The saved port is not touched: choice_is_remembered still finds 13579 for
        // MPC-BE.
        tab->capture_group()->set_player(new MpcClient(player->port()));
        tab->capture_group()->pause_detection()->set_period(TEST_PERIOD);
        entry_time()->setText(TIME_BEFORE);
        entry_name()->setText(NAME_BEFORE);
        QVERIFY(get_time_button());
    }

    void cleanup()
    {
        // The tab goes first, so that its requests and polls have ended before the player and the
        // dialogs they would reach are destroyed.
        close_tab();
        player.reset();
        dialogs.reset();
    }

    // No client until a command asks the player; then MPC-BE's on its
    // built-in port.
    void the_players_port_is_built_in()
    {
        // A tab of its own, since init() has already given the fixture's tab a client.
        ChapterCreatorTab fresh;
        QVERIFY(!fresh.findChild<sorvane::PlayerClient *>());
        fresh.capture_group()->get_player_time();
        // Looked for right after the call, with no turn of the event loop between: the client must
        // exist before get_player_time() first waits for anything.
        auto *client = fresh.findChild<MpcClient *>();
        QVERIFY(client);
        QCOMPARE(client->port(), 13579);
    }

    // listener tells who is behind the port: "player" answers when released, "trickle" sends its
    // page slowly, and "refused" is a port where nothing listens. code and page are the answer
    // given, and a %1 in status stands for the port, which is known only when the test runs.
    void get_time_data()
    {
        QTest::addColumn<QString>("listener");
        QTest::addColumn<int>("code");
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("label"); // empty: as before
        QTest::addColumn<QString>("status");

        // The position is in milliseconds: 83456 is 60000 + 23000 + 456, which is 00:01:23.456.
        QTest::newRow("position") << "player" << 200 << player_status_page("2", "83456")
                                  << "Current Time: 00:01:23.456"
                                  << "Time captured: 00:01:23.456";
        // The page has seven paragraphs and so no eighth one for the position. This is not treated
        // as an error: the label and the status stay as they were when the request was sent.
        QTest::newRow("no position: ends quietly") << "player" << 200 << lines_page(7, QString())
                                                   << QString() << "Getting time from MPC-BE...";
        QTest::newRow("position that does not read") << "player" << 200 << lines_page(8, "12.5")
                                                     << "Current Time: Error"
                                                     << "Error getting time";
        // A page that would read, in an answer other than 200.
        QTest::newRow("answer other than 200")
            << "player" << 500 << player_status_page("2", "83456") << "Current Time: Error"
            << "Error getting time";
        QTest::newRow("no player") << "refused" << 0 << QByteArray()
                                   << "Current Time: Cannot connect"
                                   << "Cannot connect to MPC-BE at 127.0.0.1:%1";
        // A position that would read, on a page over the size limit.
        QTest::newRow("page over 1 MiB")
            << "player" << 200
            << lines_page(8, "83456").replace("</body>", QByteArray(1 << 20, ' ') + "</body>")
            << "Current Time: Cannot connect" << "Cannot connect to MPC-BE at 127.0.0.1:%1";
        // The page would take seconds: "Get Time" gives up after 0.3 s.
        QTest::newRow("page that trickles")
            << "trickle" << 200 << player_status_page("2", "83456")
            << "Current Time: Cannot connect" << "Cannot connect to MPC-BE at 127.0.0.1:%1";
    }

    void get_time()
    {
        QFETCH(QString, listener);
        QFETCH(int, code);
        QFETCH(QByteArray, page);
        QFETCH(QString, label);
        QFETCH(QString, status);
        // The port chosen as a user chooses it: the status names it.
        const int port = listener == QStringLiteral("refused") ? closed_port() : player->port();
        QVERIFY(port > 0);
        port_box()->setValue(port);
        if (status.contains(QStringLiteral("%1")))
            status = status.arg(port);
        player->set_answer(code, page);
        if (listener == QStringLiteral("trickle"))
            player->trickle();
        // Held back so that the test can look at the status while the answer is still due;
        // release() further down lets it go.
        player->hold();
        QElapsedTimer since_press;
        since_press.start();
        press_get_time();
        // Shown while the player is asked, and the window is not blocked meanwhile.
        QCOMPARE(this->status(), QStringLiteral("Getting time from MPC-BE..."));
        // With a refused connection no request ever reaches the player, so there is nothing to
        // wait for or release.
        if (listener != QStringLiteral("refused")) {
            QTRY_COMPARE(player->held(), 1);
            player->release();
        }
        if (listener == QStringLiteral("trickle")) {
            QTRY_COMPARE(this->status(), status);
            // Twice the 0.3 s after which the request gives up, which leaves room for a slow
            // machine and is still far below the seconds the page would take. The clock was
            // started before the click.
            QVERIFY2(since_press.elapsed() < 600, qPrintable(QString::number(since_press.elapsed())));
        }

        // Only a captured time has a digit after the colon; "Error" and "Cannot connect" do not.
        // "Current Time: " is 14 characters long, so mid(14) leaves the bare time that the entry
        // field must hold.
        if (label.startsWith(QStringLiteral("Current Time: 0"))) {
            const QString time = label.mid(14);
            QTRY_COMPARE(this->status(), status);
            QCOMPARE(entry_time()->text(), time);
            QCOMPARE(entry_name()->text(), NAME_BEFORE);
            QCOMPARE(QApplication::focusWidget(), entry_name());
            QCOMPARE(label_time()->text(), label);
            QVERIFY(dialogs->calls().isEmpty());
        } else if (label.isEmpty()) {
            // The expected status is already on show here, so waiting for it would pass before the
            // answer came. The test waits for the request instead, then gives the answer 100 ms to
            // do any damage.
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
        // The second press waits until the first request has arrived. Both are then in flight in a
        // known order, which release_newest() and release() depend on.
        QTRY_COMPARE(player->held(), 1);
        player->set_player(QStringLiteral("2"), QStringLiteral("2000"));
        press_get_time();
        QTRY_COMPARE(player->held(), 2);

        // The newer answer comes first, the older one after it: the older one
        // shows nothing.
        player->release_newest();
        QTRY_COMPARE(status(), QStringLiteral("Time captured: 00:00:02.000"));
        entry_name()->setText(QStringLiteral("typed meanwhile"));
        player->release();
        // Nothing should change now, so there is no condition to wait for; the fixed time lets a
        // late answer show itself before the fields are compared.
        QTest::qWait(200);
        QCOMPARE(status(), QStringLiteral("Time captured: 00:00:02.000"));
        QCOMPARE(entry_time()->text(), QStringLiteral("00:00:02.000"));
        QCOMPARE(label_time()->text(), QStringLiteral("Current Time: 00:00:02.000"));
        QCOMPARE(entry_name()->text(), QStringLiteral("typed meanwhile"));
    }

    // F8 is "Get Time" from anywhere in the tab; choosing another player
    // forgets what the earlier one told: the time shown and the link state.
    void f8_gets_the_time_and_another_player_resets_it()
    {
        player->set_player(QStringLiteral("2"), QStringLiteral("83456"));
        port_box()->setValue(player->port());
        // The key goes to a text field that has the focus, which shows that F8 works there and
        // does not need the button.
        entry_name()->setFocus();
        QTest::keyClick(entry_name(), Qt::Key_F8);
        QTRY_COMPARE(status(), QStringLiteral("Time captured: 00:01:23.456"));
        QCOMPARE(label_time()->text(), QStringLiteral("Current Time: 00:01:23.456"));
        auto *indicator = tab->findChild<QLabel *>(QStringLiteral("link_indicator"));
        QCOMPARE(indicator->property("link").toString(), QStringLiteral("answering"));

        // The label and the indicator are compared directly, without waiting: both must be reset
        // within the change of the choice, before any request to the new player.
        player_box()->setCurrentIndex(player_box()->findText(QStringLiteral("VLC")));
        QCOMPARE(label_time()->text(), QStringLiteral("Current Time: --:--:--"));
        QCOMPARE(indicator->property("link").toString(), QStringLiteral("unknown"));
    }

    // New settings choose mpv (MPC-BE on Windows); a choice saved before,
    // as MPC-BE here, stays.
    void the_default_choice()
    {
        // init() has saved MPC-BE and opened a tab with it. The tab is closed before the settings
        // are cleared, so that the next one starts with no saved choice at all.
        close_tab();
        QSettings().clear();
        QVERIFY(open_tab());
#ifdef Q_OS_WIN
        QCOMPARE(player_box()->currentText(), QStringLiteral("MPC-BE"));
#else
        QCOMPARE(player_box()->currentText(), QStringLiteral("mpv"));
        QCOMPARE(caption(), QStringLiteral("mpv Control"));
        QVERIFY(server_edit()->isVisible());
        QVERIFY(!port_box()->isVisible());
#endif
        close_tab();
        QSettings().setValue(QStringLiteral("player/kind"), QStringLiteral("mpc-be"));
        QVERIFY(open_tab());
        QCOMPARE(player_box()->currentText(), QStringLiteral("MPC-BE"));
        QCOMPARE(caption(), QStringLiteral("MPC-BE Control"));
        QCOMPARE(port_box()->value(), 13579);
        QVERIFY(port_box()->isVisible());
        QVERIFY(!server_edit()->isVisible());
        QVERIFY(!password_edit()->isVisible());
        QCOMPARE(offset_box()->value(), 0.0);
        QCOMPARE(offset_box()->maximum(), 10.0);
        QCOMPARE(offset_box()->decimals(), 1);
    }

    // "Get Time" from each other player, through the fields a user fills in.
    void get_time_from_each_player_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<double>("offset");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("status");

        const QString no_connection = QStringLiteral("Current Time: Cannot connect");
        QTest::newRow("MPC-HC") << "MPC-HC" << "position" << 0.0 << "Current Time: 00:01:23.456"
                                << "Time captured: 00:01:23.456";
        // The offset is in seconds and is taken off the position: 83.456 - 2.5 = 80.956, shown as
        // 00:01:20.956.
        QTest::newRow("MPC-HC with an offset") << "MPC-HC" << "position" << 2.5
                                               << "Current Time: 00:01:20.956"
                                               << "Time captured: 00:01:20.956";
        QTest::newRow("MPC-HC absent") << "MPC-HC" << "absent" << 0.0 << no_connection
                                       << "Cannot connect to MPC-HC";
        QTest::newRow("mpv to the millisecond") << "mpv" << "position" << 0.0
                                                << "Current Time: 00:00:12.345"
                                                << "Time captured: 00:00:12.345";
        QTest::newRow("mpv with an offset") << "mpv" << "position" << 1.5
                                            << "Current Time: 00:00:10.845"
                                            << "Time captured: 00:00:10.845";
        // 0.8 - 2.0 would be -1.2 s; a time before the start is shown as zero.
        QTest::newRow("mpv, offset past the start") << "mpv" << "early" << 2.0
                                                    << "Current Time: 00:00:00.000"
                                                    << "Time captured: 00:00:00.000";
        QTest::newRow("mpv absent") << "mpv" << "absent" << 0.0 << no_connection
                                    << "Cannot connect to mpv";
        QTest::newRow("mpv without a position") << "mpv" << "bad" << 0.0 << no_connection
                                                << "Cannot connect to mpv";
        QTest::newRow("mpv silent") << "mpv" << "silent" << 0.0 << no_connection
                                    << "Cannot connect to mpv";
        QTest::newRow("VLC") << "VLC" << "position" << 0.0 << "Current Time: 00:01:23.000"
                             << "Time captured: 00:01:23.000";
        QTest::newRow("VLC with an offset") << "VLC" << "position" << 0.3
                                            << "Current Time: 00:01:22.700"
                                            << "Time captured: 00:01:22.700";
        QTest::newRow("VLC absent") << "VLC" << "absent" << 0.0 << no_connection
                                    << "Cannot connect to VLC";
        QTest::newRow("VLC refuses the password") << "VLC" << "refused" << 0.0 << no_connection
                                                  << "VLC refused the password";
        QTest::newRow("VLC malformed") << "VLC" << "bad" << 0.0 << no_connection
                                       << "Cannot connect to VLC";
        QTest::newRow("VLC over 1 MiB") << "VLC" << "large" << 0.0 << no_connection
                                        << "Cannot connect to VLC";
    }

    void get_time_from_each_player()
    {
        QFETCH(QString, name);
        QFETCH(QString, answer);
        QFETCH(double, offset);
        QFETCH(QString, label);
        QFETCH(QString, status);
        const bool absent = answer == QStringLiteral("absent");

        player->set_player(QStringLiteral("2"), QStringLiteral("83456"));
        const QString socket = dir.filePath(QStringLiteral("mpv-get-time.sock"));
        FakeMpv mpv(absent ? dir.filePath(QStringLiteral("elsewhere.sock")) : socket);
        QVERIFY(mpv.listening);
        mpv.position = answer == QStringLiteral("early") ? QJsonValue(0.8)
                       : answer == QStringLiteral("bad") ? QJsonValue()
                                                          : QJsonValue(12.345);
        // The request is taken but no answer follows, so the client has to give up by itself,
        // within the 3 s allowed below.
        if (answer == QStringLiteral("silent"))
            mpv.answer = [](const QJsonObject &) { return QByteArray(); };
        FakeVlc vlc;
        QVERIFY(vlc.listening);
        const QByteArray status_json = vlc_status(83, 0, 0, "playing");
        // Half of the JSON text cannot be parsed. The large answer only has spaces added after a
        // complete one, which JSON allows, so nothing but its size can make it fail.
        if (answer == QStringLiteral("refused"))
            vlc.set_answer(401, "{}");
        else if (answer == QStringLiteral("bad"))
            vlc.set_answer(200, status_json.left(status_json.size() / 2));
        else if (answer == QStringLiteral("large"))
            vlc.set_answer(200, status_json + QByteArray(1 << 20, ' '));
        else
            vlc.set_answer(200, status_json);

        // VLC's password has a colon in it on purpose. HTTP Basic sends user and password joined
        // by a colon and splits at the first one, so ":pw:1" is an empty user with the password
        // "pw:1"; the check at the end looks for exactly this.
        if (name == QStringLiteral("MPC-HC"))
            choose(name, absent ? closed_port() : player->port());
        else if (name == QStringLiteral("mpv"))
            choose(name, 0, socket);
        else
            choose(name, absent ? closed_port() : vlc.port(), QString(), QStringLiteral("pw:1"));
        offset_box()->setValue(offset);
        QCOMPARE(caption(), name + QStringLiteral(" Control"));
        // A failure names the address it tried.
        if (status.startsWith(QStringLiteral("Cannot connect to")))
            status += QStringLiteral(" at ")
                      + sorvane::player_link_help(tab->capture_group()->player_choice()).address;

        press_get_time();
        if (!(absent && name == QStringLiteral("mpv"))) // a missing socket fails at once
            QCOMPARE(this->status(), QStringLiteral("Getting time from %1...").arg(name));
        // The time has to cover a client that waits in vain for the silent mpv, not only those
        // that get an answer.
        QTRY_COMPARE_WITH_TIMEOUT(this->status(), status, 3000);
        QCOMPARE(label_time()->text(), label);
        if (label.startsWith(QStringLiteral("Current Time: 0"))) {
            QCOMPARE(entry_time()->text(), label.mid(14));
            QCOMPARE(QApplication::focusWidget(), entry_name());
        } else {
            QCOMPARE(entry_time()->text(), TIME_BEFORE);
        }
        if (name == QStringLiteral("VLC") && !absent) // empty user name, the password
            QVERIFY(vlc.last_request.contains("Authorization: Basic " + QByteArray(":pw:1").toBase64()));
        QVERIFY(dialogs->calls().isEmpty());
    }

    // A pause fills in the time field, less the offset: mpv reports it (no
    // polling), the others are polled. The detection was switched on with the
    // default player and goes on with the one chosen afterwards.
    void pause_detection_with_each_player_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("expected");
        // The test sets an offset of 0.5 s: 83.456 gives 82.956 here, and below 12.345 gives
        // 11.845 for mpv and 83 gives 82.5 for VLC.
        QTest::newRow("MPC-HC") << "MPC-HC" << "00:01:22.956";
        QTest::newRow("mpv") << "mpv" << "00:00:11.845";
        QTest::newRow("VLC") << "VLC" << "00:01:22.500";
    }

    void pause_detection_with_each_player()
    {
        QFETCH(QString, name);
        QFETCH(QString, expected);
        const QString socket = dir.filePath(QStringLiteral("mpv-pause.sock"));
        FakeMpv mpv(socket);
        QVERIFY(mpv.listening);
        mpv.position = 12.345;
        mpv.paused = false;
        int state_requests = 0;
        mpv.answer = [&mpv, &state_requests](const QJsonObject &message) {
            const QJsonArray command = message.value("command").toArray();
            if (command.at(0) == QStringLiteral("get_property") && command.at(1) == "pause")
                ++state_requests;
            return mpv.mpv_answer(message);
        };
        FakeVlc vlc;
        QVERIFY(vlc.listening);
        vlc.set_answer(200, vlc_status(83, 0, 0, "playing"));
        player->set_player(QStringLiteral("2"), QStringLiteral("83456"));

        // Ticked before the choice is made, so the detection starts with the player from init()
        // and has to be carried over to the next one.
        tick();
        QVERIFY(tab->capture_group()->pause_detection()->is_running());
        if (name == QStringLiteral("MPC-HC")) {
            choose(name, player->port());
        } else if (name == QStringLiteral("mpv")) {
            choose(name, 0, socket);
        } else {
            choose(name, vlc.port(), QString(), QStringLiteral("pw"));
        }
        offset_box()->setValue(0.5);
        QVERIFY(tab->capture_group()->pause_detection()->is_running());
        QVERIFY(auto_detect_box()->isChecked());

        if (name == QStringLiteral("mpv")) {
            QTRY_COMPARE(mpv.connections, 1);
            QTRY_VERIFY(mpv.client);
            // Long enough for about three polls of 50 ms. Had mpv been polled, its count of state
            // requests would be above the 1 expected at the end.
            QTest::qWait(int(3 * TEST_PERIOD.count()));
            // The state is changed before the event is sent, because the update that follows the
            // event asks mpv for it and must find it paused.
            mpv.paused = true;
            mpv.send_event_pause(true);
        } else if (name == QStringLiteral("VLC")) {
            // A pause is a change from playing to paused, so a poll must have seen the player
            // playing before the answer changes.
            QTRY_COMPARE(tab->capture_group()->pause_detection()->last_state(), sorvane::PlaybackState::Playing);
            vlc.set_answer(200, vlc_status(83, 0, 0, "paused"));
        } else {
            QTRY_COMPARE(tab->capture_group()->pause_detection()->last_state(), sorvane::PlaybackState::Playing);
            player->set_player(QStringLiteral("1"), QStringLiteral("83456"));
        }
        QTRY_COMPARE(status(), QStringLiteral("Auto-detected: %1").arg(expected));
        QCOMPARE(entry_time()->text(), expected);
        if (name == QStringLiteral("mpv")) {
            // Only the update after the pause asked mpv for its state.
            QCOMPARE(state_requests, 1);
            QCOMPARE(mpv.connections, 1);
        }
        tick();
        QVERIFY(!tab->capture_group()->pause_detection()->is_running());
    }

    // The choice, each player's address and the offset come back in a new tab;
    // the password only through the keychain, never the settings file.
    void choice_is_remembered_data()
    {
        QTest::addColumn<bool>("keychain_available");
        QTest::newRow("with a keychain") << true;
        QTest::newRow("without a keychain") << false;
    }

    void choice_is_remembered()
    {
        QFETCH(bool, keychain_available);
        keychain.available = keychain_available;
        const QString password = QStringLiteral("Secret-Pw-123");
        // Each choose() leaves an address behind for its player, and VLC comes last so that it is
        // the one chosen. MPC-BE is not touched and keeps its built-in port.
        choose(QStringLiteral("MPC-HC"), 4001);
        choose(QStringLiteral("mpv"), 0, dir.filePath(QStringLiteral("remembered.sock")));
        choose(QStringLiteral("VLC"), 9091, QString(), password);
        // A password that cannot be kept is no secret failure.
        QTRY_COMPARE(status(), keychain_available ? QStringLiteral("Ready") : PASSWORD_NOT_KEPT);
        offset_box()->setValue(1.5);
        const sorvane::PlayerChoice chosen = tab->capture_group()->player_choice();
        QCOMPARE(chosen.kind, sorvane::PlayerKind::Vlc);
        QCOMPARE(chosen.mpc_be_port, 13579);
        QCOMPARE(chosen.mpc_hc_port, 4001);
        QCOMPARE(chosen.vlc_port, 9091);
        // The offset is kept as whole tenths of a second: 1.5 becomes 15.
        QCOMPARE(chosen.offset_tenths, 15);
        QCOMPARE(chosen.mpv_server, dir.filePath(QStringLiteral("remembered.sock")));

        close_tab();
        QVERIFY(open_tab());
        QCOMPARE(tab->capture_group()->player_choice(), chosen);
        QCOMPARE(player_box()->currentText(), QStringLiteral("VLC"));
        QCOMPARE(caption(), QStringLiteral("VLC Control"));
        QCOMPARE(port_box()->value(), 9091);
        QCOMPARE(offset_box()->value(), 1.5);
        // The password comes from the keychain after the tab has opened, so it is waited for. With
        // no keychain there is nothing to wait for, and 100 ms are given for a password to turn up
        // that should not.
        if (keychain_available)
            QTRY_COMPARE(password_edit()->text(), password);
        else
            QTest::qWait(100);
        if (!keychain_available)
            QVERIFY(password_edit()->text().isEmpty()); // kept for that run only

        QSettings settings;
        // Writes out any pending changes, so that the file read next holds the whole choice.
        settings.sync();
        QFile file(settings.fileName());
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(settings.fileName()));
        const QByteArray written = file.readAll();
        // Finding the port shows that this is the file the choice went to; without it the two
        // checks for the password's absence would prove nothing. The Base64 form is looked for
        // too, as a merely encoded password would be readable just the same.
        QVERIFY(written.contains("9091"));
        QVERIFY(!written.contains(password.toUtf8()));
        QVERIFY(!written.contains(password.toUtf8().toBase64()));
    }

    // A keychain that did not answer in time at the start leaves no password:
    // "Get Time" and the pause detection with VLC ask it again, and wait for
    // its answer before asking VLC, as long as no password is known and none
    // was typed. start: what the keychain does with the read when the tab
    // opens ("missed": no answer in time, "answered": the password); reads:
    // the keychain's reads in all.
    void vlc_password_asked_again_data()
    {
        // The read made when the tab opens is counted in reads. "missed" with one press gives 1 +
        // 1 = 2, a typed password leaves it at 1, and "none kept" with two presses gives 1 + 2 =
        // 3. An empty sent means that VLC is asked with an empty password and refuses it.
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("then");
        QTest::addColumn<int>("reads");
        QTest::addColumn<QString>("sent"); // the password VLC got
        QTest::addColumn<QString>("status");

        const QString captured = QStringLiteral("Time captured: 00:01:23.000");
        QTest::newRow("missed, Get Time asks again")
            << "missed" << "get time" << 2 << "kept-pw" << captured;
        QTest::newRow("missed, the pause detection asks again")
            << "missed" << "tick" << 2 << "kept-pw" << QString();
        QTest::newRow("missed, then typed: not asked again")
            << "missed" << "type, get time" << 1 << "typed-pw" << captured;
        QTest::newRow("answered: not asked again")
            << "answered" << "get time" << 1 << "kept-pw" << captured;
        QTest::newRow("none kept: asked at each request")
            << "none kept" << "get time, get time" << 3 << QString()
            << "VLC refused the password";
    }

    void vlc_password_asked_again()
    {
        QFETCH(QString, start);
        QFETCH(QString, then);
        QFETCH(int, reads);
        QFETCH(QString, sent);
        QFETCH(QString, status);
        FakeVlc vlc;
        QVERIFY(vlc.listening);
        vlc.set_answer(sent.isEmpty() ? 401 : 200, vlc_status(83, 0, 0, "playing"));
        // Saves VLC as the choice and closes the tab, so that the one opened below starts with VLC
        // and reads the keychain at once.
        choose(QStringLiteral("VLC"), vlc.port());
        close_tab();

        // Replaced after the first tab has gone, so that its reads are not counted and the
        // keychain holds just what this row asks for.
        keychain = FakeKeychain();
        if (start != QStringLiteral("none kept"))
            keychain.passwords.insert(QStringLiteral("vlc-web-interface"), QStringLiteral("kept-pw"));
        keychain.missed_reads = start == QStringLiteral("missed") ? 1 : 0;
        QVERIFY(open_tab());
        QTRY_COMPARE(keychain.reads, 1);
        // The count goes up when the read begins; these 50 ms let its result reach the password
        // field.
        QTest::qWait(50);
        QCOMPARE(password_edit()->text(),
                 start == QStringLiteral("answered") ? QStringLiteral("kept-pw") : QString());
        // From now on the keychain answers, slowly.
        keychain.read_time = 200ms;

        if (then.startsWith(QStringLiteral("type")))
            choose(QStringLiteral("VLC"), 0, QString(), QStringLiteral("typed-pw"));
        // The detection starts only after the keychain's 200 ms, so its running is waited for
        // here, unlike in the other tests. Two requests are awaited so that the first and the last
        // one checked below are different ones.
        if (then == QStringLiteral("tick")) {
            tick();
            QTRY_VERIFY(tab->capture_group()->pause_detection()->is_running());
            QTRY_VERIFY(vlc.requests >= 2);
        } else {
            // One press for each "get time" in then, so "get time, get time" presses twice. Each
            // press must end in exactly one request to VLC, sent after the keychain has answered.
            for (int press = 0; press < then.count(QStringLiteral("get time")); ++press) {
                press_get_time();
                QCOMPARE(this->status(), QStringLiteral("Getting time from VLC..."));
                QTRY_COMPARE(this->status(), status);
                QCOMPARE(vlc.requests, press + 1);
            }
        }
        QCOMPARE(keychain.reads, reads);
        // Every request to VLC, the first one too, went with the password.
        const QByteArray authorization =
            "Authorization: Basic " + (":" + sent.toUtf8()).toBase64() + "\r\n";
        QVERIFY2(vlc.first_request.contains(authorization), vlc.first_request.constData());
        QVERIFY2(vlc.last_request.contains(authorization), vlc.last_request.constData());
        // The field shows the password that was sent, whether it was typed or came late from the
        // keychain.
        if (!sent.isEmpty())
            QCOMPARE(password_edit()->text(), sent);
        QVERIFY(dialogs->calls().isEmpty());
    }

    void pause_fills_in_the_time()
    {
        QVERIFY(!tab->capture_group()->pause_detection()->is_running());
        // In these tests a state of "2" is read as playing and "1" as paused.
        player->set_player(QStringLiteral("2"));
        tick();
        QVERIFY(auto_detect_box()->isChecked());
        QVERIFY(tab->capture_group()->pause_detection()->is_running());
        QTRY_COMPARE(tab->capture_group()->pause_detection()->last_state(), sorvane::PlaybackState::Playing);
        // The user may be in the middle of typing when the pause comes; the captured time replaces
        // what is there and the focus moves on to the name.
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
        QTRY_VERIFY(player->request_count() >= requests + 4);
        QVERIFY(entry_time()->text().isEmpty());
        QCOMPARE(status(), QStringLiteral("after"));
    }

    void failed_update_changes_nothing()
    {
        player->set_player(QStringLiteral("2"));
        tick();
        QTRY_COMPARE(tab->capture_group()->pause_detection()->last_state(), sorvane::PlaybackState::Playing);
        // Paused, but the page holds no position for the update.
        player->set_answer(200, QByteArray("<p id=\"state\">1</p>"));
        const int requests = player->request_count();
        QTRY_COMPARE(tab->capture_group()->pause_detection()->last_state(), sorvane::PlaybackState::Paused);
        QTRY_VERIFY(player->request_count() >= requests + 3); // the polls and the update
        // Unlike "Get Time", which shows an error for a failed request, an automatic update that
        // fails leaves even the label and the status alone.
        QCOMPARE(entry_time()->text(), TIME_BEFORE);
        QCOMPARE(label_time()->text(), LABEL_BEFORE);
        QCOMPARE(status(), QStringLiteral("Ready"));
    }

    void unticking_stops_polling()
    {
        tick();
        QTRY_VERIFY(player->request_count() >= 2);
        tick();
        QVERIFY(!auto_detect_box()->isChecked());
        QVERIFY(!tab->capture_group()->pause_detection()->is_running());
        const int at_stop = player->request_count();
        // A detection still running would send about four more polls in these 200 ms.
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
            player->hold();
            press_get_time();
        } else {
            tick();
            // Answers are held back only once the states needed have been seen: a held poll could
            // not report the player as playing or paused.
            QTRY_COMPARE(tab->capture_group()->pause_detection()->last_state(), sorvane::PlaybackState::Playing);
            if (request == QStringLiteral("update")) {
                player->set_player(QStringLiteral("1"));
                // The poll that sees the pause is answered; the update's request is held.
                QTRY_COMPARE(tab->capture_group()->pause_detection()->last_state(),
                             sorvane::PlaybackState::Paused);
            }
            player->hold();
        }
        QTRY_COMPARE(player->held(), 1);
        const int requests = player->request_count();
        // The QPointer turns null when the field is destroyed, which shows that close_tab() really
        // deleted the widgets and did not just hide them.
        QPointer<QWidget> widgets = entry_time();
        close_tab();
        QVERIFY(widgets.isNull());
        // The answer now comes for a request whose tab is gone. The wait that follows is three
        // poll periods, in which a detection left running would raise the count.
        player->release();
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
        // A process of its own, since a program has one QApplication at a time and the test needs
        // to see a whole event loop end and the process exit.
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(EXIT_CHILD_VARIABLE), mode);
        // Lets the child show its window on a machine without a display.
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(), QStringList());
        QVERIFY2(child.waitForStarted(10000), qPrintable(child.errorString()));
        QVERIFY2(child.waitForFinished(60000), "the program did not end");
        // Looked at before the exit code, so that a sanitizer's report appears as the message of
        // the failure and not just a number.
        const QString errors = QString::fromLocal8Bit(child.readAllStandardError());
        QVERIFY2(!errors.contains(QStringLiteral("Sanitizer"))
                     && !errors.contains(QStringLiteral("runtime error")),
                 qPrintable(errors));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        // From the close request to the end of the loop: no wait for the poll
        // (whose answer would time out after half a second).
        bool number = false;
        const qint64 elapsed = child.readAllStandardOutput().trimmed().toLongLong(&number);
        QVERIFY(number);
        // Below the half second of the poll's time-out, so an exit that waited for the answer
        // would fail, with 100 ms to spare.
        QVERIFY2(elapsed < 400, qPrintable(QString::number(elapsed)));
    }
};

int main(int argc, char *argv[])
{
    // Called before the branch, so that the child, which returns without reaching the second call,
    // keeps away from the user's settings as well.
    QStandardPaths::setTestModeEnabled(true);
    if (qEnvironmentVariableIsSet(EXIT_CHILD_VARIABLE))
        return run_exit_child(qEnvironmentVariable(EXIT_CHILD_VARIABLE), argc, argv);
    QApplication app(argc, argv);
    // The settings of a test program, never the user's.
    QStandardPaths::setTestModeEnabled(true);
    // QSettings made without arguments take their place from this name, so it is set before any
    // test uses them.
    QCoreApplication::setOrganizationName(QStringLiteral("SorvaneTests"));
    // Created after app and destroyed before it, as the widgets its tests make need a living
    // QApplication.
    TestCreatorPlayerLink test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_creator_player_link.moc"
