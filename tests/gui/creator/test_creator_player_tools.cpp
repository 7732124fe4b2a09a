// The Creator tab sending the player to a chapter ("Go to Chapter", and the
// nudge with "Follow in player"), and the link indicator beside the player
// choice, against the loopback stand-ins of the players.

#include "core/player/pause_poller.h"
#include "core/settings/password_store.h"
#include "core/player/player_link_help.h"
#include "gui/creator/capture_group.h"
#include "gui/creator/chapter_creator_tab.h"
#include "gui/creator/creator_time_tools.h"

#include "fake_live_players.h"
#include "fake_player.h"
#include "scripted_dialogs.h"
#include "tab_fixture.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;
using namespace sorvane;
using namespace sorvane::testing;

namespace {

const ChapterList START{{"00:00:00.000", "Intro"},
                        {"00:01:00.000", "Early"},
                        {"00:05:00.000", "Middle"},
                        {"00:10:00.000", "End"}};

constexpr auto TEST_PERIOD = 50ms;
constexpr auto TEST_CHECK_DELAY = 20ms;

// A port where nothing listens.
int closed_port()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

} // namespace

// A keychain that keeps every password at once: the system's, where there
// is none, fails after a while, and its status line would race the one a
// test waits for.
class MemoryKeychain final : public sorvane::PasswordStore {
public:
    QCoro::Task<std::optional<QString>> read(const QString &key) override
    {
        co_return passwords.contains(key) ? std::optional<QString>(passwords.value(key)) : std::nullopt;
    }
    QCoro::Task<bool> write(const QString &key, const QString &password) override
    {
        passwords.insert(key, password);
        co_return true;
    }
    QHash<QString, QString> passwords;
};

class TestCreatorPlayerTools : public QObject, TabFixture<ChapterCreatorTab> {
    Q_OBJECT

    MemoryKeychain keychain;

    std::unique_ptr<FakePlayer> player;
    std::unique_ptr<ScriptedDialogs> dialogs;
    QTemporaryDir dir;

    QSpinBox *port_box() const { return named<QSpinBox>("player_port"); }
    QLabel *indicator() const { return named<QLabel>("link_indicator"); }
    QCheckBox *follow_box() const { return named<QCheckBox>("follow_in_player"); }
    QString link() const { return indicator()->property("link").toString(); }
    PlayerLinkHelp help() const { return player_link_help(tab->capture_group()->player_choice()); }

    // The tab with the player choice as a user makes it: MPC-BE on port.
    bool open_on(int port)
    {
        if (!open_tab())
            return false;
        tab->capture_group()->set_link_check_delay(TEST_CHECK_DELAY);
        tab->capture_group()->pause_detection()->set_period(TEST_PERIOD);
        port_box()->setValue(port);
        tab->set_chapters(START);
        return true;
    }

    void choose(const QString &name)
    {
        auto *box = named<QComboBox>("player_choice");
        box->setCurrentIndex(box->findText(name));
    }

    void select(const QList<int> &rows)
    {
        tree()->clearSelection();
        for (int row : rows)
            tree()->selectionModel()->select(tree()->model()->index(row, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        if (!rows.isEmpty())
            tree()->selectionModel()->setCurrentIndex(tree()->model()->index(rows.first(), 0),
                                                      QItemSelectionModel::NoUpdate);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QVERIFY2(QSettings().fileName().contains(QStringLiteral(".qttest")),
                 qPrintable(QSettings().fileName()));
        sorvane::set_password_store(&keychain);
    }

    void cleanupTestCase() { sorvane::set_password_store(nullptr); }

    void init()
    {
        QSettings().clear();
        // MPC-BE chosen, as saved before: the fixture's stand-in is its page.
        QSettings().setValue(QStringLiteral("player/kind"), QStringLiteral("mpc-be"));
        keychain.passwords.clear();
        dialogs = std::make_unique<ScriptedDialogs>();
        player = std::make_unique<FakePlayer>();
        player->set_player(QStringLiteral("1"), QStringLiteral("1000"));
        QVERIFY(open_on(player->port()));
    }

    void cleanup()
    {
        close_tab();
        player.reset();
        QVERIFY2(dialogs->calls().isEmpty(), qPrintable(dialogs->summary()));
        dialogs.reset();
    }

    // "Go to Chapter" from its button, its keys and the list's menu: the
    // player goes to the chapter's time as the list shows it, the capture
    // offset left out; what went wrong in the words of "Get Time".
    void go_to_chapter_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("state"); // of the player: "file", "no file", "stopped"
        QTest::addColumn<QList<int>>("selection"); // the first is the current row
        QTest::addColumn<QList<qint64>>("seeks");
        QTest::addColumn<QString>("status"); // %1: the player's port

        QTest::newRow("button") << "button" << "file" << QList<int>{2} << QList<qint64>{300000}
                                << "MPC-BE went to Middle at 00:05:00.000";
        QTest::newRow("Ctrl+G") << "keys" << "file" << QList<int>{1} << QList<qint64>{60000}
                                << "MPC-BE went to Early at 00:01:00.000";
        QTest::newRow("menu, the current one of several")
            << "menu" << "file" << QList<int>{3, 1} << QList<qint64>{600000}
            << "MPC-BE went to End at 00:10:00.000";
        QTest::newRow("no file open") << "button" << "no file" << QList<int>{2} << QList<qint64>()
                                      << "MPC-BE did not take the seek: is a file open in it?";
        QTest::newRow("player stopped") << "button" << "stopped" << QList<int>{2}
                                        << QList<qint64>() << "Cannot connect to MPC-BE at 127.0.0.1:%1";
        QTest::newRow("nothing selected") << "keys" << "file" << QList<int>() << QList<qint64>()
                                          << "Select the chapter to go to";
    }

    void go_to_chapter()
    {
        QFETCH(QString, how);
        QFETCH(QString, state);
        QFETCH(QList<int>, selection);
        QFETCH(QList<qint64>, seeks);
        QFETCH(QString, status);
        // Not applied to a seek.
        named<QDoubleSpinBox>("capture_offset")->setValue(2.5);
        const int port = player->port();
        if (state == QStringLiteral("stopped"))
            player.reset();
        else
            player->set_file_open(state == QStringLiteral("file"));
        select(selection);
        set_status(QStringLiteral("before"));

        if (how == QStringLiteral("button")) {
            QTest::mouseClick(named<QPushButton>("go_to_chapter"), Qt::LeftButton);
        } else if (how == QStringLiteral("keys")) {
            tree()->setFocus();
            QTest::keyClick(tree(), Qt::Key_G, Qt::ControlModifier);
        } else {
            QAction *go = nullptr;
            for (QAction *action : tab->context_menu()->actions())
                if (action->text() == QStringLiteral("Go to Chapter"))
                    go = action;
            QVERIFY(go);
            go->trigger();
        }

        if (status.contains(QStringLiteral("%1")))
            status = status.arg(port);
        QTRY_COMPARE_WITH_TIMEOUT(this->status(), status, 3000);
        if (player) {
            QCOMPARE(player->seeks(), seeks);
            if (selection.isEmpty())
                QCOMPARE(player->request_count(), 0);
        }
        // The answer told whether the player answers.
        if (state == QStringLiteral("stopped")) {
            QCOMPARE(link(), QStringLiteral("lost"));
            QVERIFY(indicator()->toolTip().contains(help().how_to_start));
        } else if (!selection.isEmpty()) {
            QCOMPARE(link(), QStringLiteral("answering"));
        }
        QCOMPARE(tab->chapters(), START);
    }

    // The other players: mpv and VLC take the seek, and VLC's refusal of the
    // password is told as "Get Time" tells it.
    void go_to_chapter_with_mpv_and_vlc_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code"); // VLC's answer
        QTest::addColumn<QString>("status");
        QTest::newRow("mpv") << "mpv" << 0 << "mpv went to Middle at 00:05:00.000";
        QTest::newRow("VLC") << "VLC" << 200
                             << "VLC went to Middle at 00:05:00.000 (VLC seeks in whole seconds "
                                "until the media's length is known)";
        QTest::newRow("VLC refuses the password") << "VLC" << 401 << "VLC refused the password";
    }

    void go_to_chapter_with_mpv_and_vlc()
    {
        QFETCH(QString, name);
        QFETCH(int, code);
        QFETCH(QString, status);
        const QString socket = dir.filePath(QStringLiteral("mpv-go.sock"));
        FakeMpv mpv(socket);
        QVERIFY(mpv.listening);
        FakeVlc vlc;
        QVERIFY(vlc.listening);
        vlc.set_answer(code, vlc_status(83, 0, 0, "paused"));

        choose(name);
        if (name == QStringLiteral("mpv")) {
            auto *server = named<QLineEdit>("mpv_server");
            server->setText(socket);
            QTest::keyClick(server, Qt::Key_Return);
        } else {
            port_box()->setValue(vlc.port());
            auto *password = named<QLineEdit>("vlc_password");
            password->setText(QStringLiteral("pw"));
            QTest::keyClick(password, Qt::Key_Return);
        }
        select({2});
        tab->time_tools().go_to_chapter();
        QTRY_COMPARE_WITH_TIMEOUT(this->status(), status, 3000);
        if (name == QStringLiteral("mpv"))
            QCOMPARE(mpv.position.toDouble(), 300.0);
        else if (code == 200)
            QVERIFY2(vlc.last_request.contains("command=seek&val=300"), vlc.last_request.constData());
    }

    // A nudge moves the player along while "Follow in player" is ticked and
    // the player answers; otherwise the player is not asked.
    void nudge_follows_in_player_data()
    {
        QTest::addColumn<bool>("follow");
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<bool>("shift");
        QTest::addColumn<QList<qint64>>("seeks");
        QTest::newRow("ticked") << true << false << false << QList<qint64>{60100};
        QTest::newRow("ticked, by 1 s earlier") << true << false << true << QList<qint64>{59000};
        QTest::newRow("not ticked") << false << false << false << QList<qint64>();
        QTest::newRow("ticked, player gone") << true << true << false << QList<qint64>();
    }

    void nudge_follows_in_player()
    {
        QFETCH(bool, follow);
        QFETCH(bool, stopped);
        QFETCH(bool, shift);
        QFETCH(QList<qint64>, seeks);
        if (follow)
            QTest::mouseClick(follow_box(), Qt::LeftButton);
        QCOMPARE(tab->capture_group()->follows_in_player(), follow);
        QTRY_COMPARE(link(), QStringLiteral("answering"));
        if (stopped) {
            // Another port, where nothing answers.
            port_box()->setValue(closed_port());
            QTRY_COMPARE(link(), QStringLiteral("lost"));
        }
        const int requests = player->request_count();

        tree()->setFocus();
        select({1});
        QTest::keyClick(tree(), shift ? Qt::Key_Left : Qt::Key_Right,
                        shift ? Qt::AltModifier | Qt::ShiftModifier : Qt::AltModifier);
        const QString moved = shift ? QStringLiteral("00:00:59.000") : QStringLiteral("00:01:00.100");
        QCOMPARE(cell_text(tree(), 1, 0), moved);
        if (seeks.isEmpty()) {
            QTest::qWait(200);
            QCOMPARE(player->request_count(), requests);
        } else {
            QTRY_COMPARE(player->seeks(), seeks);
        }
        // A seek that was done leaves the nudge's status.
        QCOMPARE(status(), QStringLiteral("Early at ") + moved);
    }

    void follow_in_player_is_remembered()
    {
        QVERIFY(!follow_box()->isChecked());
        QTest::mouseClick(follow_box(), Qt::LeftButton);
        close_tab();
        QVERIFY(open_tab());
        QVERIFY(follow_box()->isChecked());
        QTest::mouseClick(follow_box(), Qt::LeftButton);
        close_tab();
        QVERIFY(open_tab());
        QVERIFY(!follow_box()->isChecked());
    }

    // Shown, the group asks the player once whether it answers; a new
    // choice is unknown until its own check. The tooltip names the address
    // and, while the player does not answer, how to make it answer.
    void indicator_follows_the_light_checks()
    {
        QTRY_COMPARE(link(), QStringLiteral("answering"));
        QCOMPARE(indicator()->toolTip(),
                 QStringLiteral("MPC-BE answers at 127.0.0.1:%1").arg(player->port()));
        // Shown again in a new tab: asked again, once.
        close_tab();
        const int requests = player->request_count();
        QVERIFY(open_tab());
        tab->capture_group()->set_link_check_delay(TEST_CHECK_DELAY);
        QCOMPARE(link(), QStringLiteral("unknown"));
        QTRY_COMPARE(link(), QStringLiteral("answering"));
        QTest::qWait(100);
        QCOMPARE(player->request_count(), requests + 1);

        const int nowhere = closed_port();
        port_box()->setValue(nowhere);
        QCOMPARE(link(), QStringLiteral("unknown"));
        QVERIFY(indicator()->toolTip().startsWith(
            QStringLiteral("Not known yet whether MPC-BE answers at 127.0.0.1:%1.").arg(nowhere)));
        QTRY_COMPARE(link(), QStringLiteral("lost"));
        QCOMPARE(indicator()->toolTip(),
                 QStringLiteral("Cannot connect to MPC-BE at 127.0.0.1:%1\n\n").arg(nowhere)
                     + help().how_to_start);
        QVERIFY(indicator()->toolTip().contains(QStringLiteral("set the port to %1").arg(nowhere)));

        // mpv: the socket, and its option.
        const QString socket = dir.filePath(QStringLiteral("nobody-here.sock"));
        choose(QStringLiteral("mpv"));
        auto *server = named<QLineEdit>("mpv_server");
        server->setText(socket);
        QTest::keyClick(server, Qt::Key_Return);
        QTRY_COMPARE(link(), QStringLiteral("lost"));
        QVERIFY2(indicator()->toolTip().startsWith(QStringLiteral("Cannot connect to mpv at ") + socket),
                 qPrintable(indicator()->toolTip()));
        QVERIFY(indicator()->toolTip().contains(QStringLiteral("--input-ipc-server=") + socket));
        // Not the status line's business: a check tells only the indicator.
        QCOMPARE(status(), QStringLiteral("Ready"));
    }

    // One state, one text: the status line says what the link indicator's
    // tooltip says first, as the pause detection's polls and "Get Time" find
    // the player answering, refusing the password, not answering, or not
    // installed.
    void link_texts_agree_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QList<int>>("answers"); // VLC's HTTP status, one after the other
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("text"); // %1: VLC's port, or mpv's socket
        QTest::newRow("refused password") << "VLC" << QList<int>{401} << "refused"
                                          << "VLC refused the password";
        QTest::newRow("connected, after a refusal")
            << "VLC" << QList<int>{401, 200} << "answering" << "VLC answers at 127.0.0.1:%1";
        QTest::newRow("not answering") << "VLC" << QList<int>{0} << "lost"
                                       << "Cannot connect to VLC at 127.0.0.1:%1";
        QTest::newRow("no player found")
            << "mpv" << QList<int>{} << "lost"
            << "Cannot connect to mpv at %1: mpv is not found at /nowhere/mpv (as set in the settings)";
    }

    void link_texts_agree()
    {
        QFETCH(QString, kind);
        QFETCH(QList<int>, answers);
        QFETCH(QString, link);
        QFETCH(QString, text);
        close_tab();
        QSettings().setValue(QStringLiteral("player/program-mpv"), QStringLiteral("/nowhere/mpv"));
        QVERIFY(open_on(player->port()));
        FakeVlc vlc;
        QVERIFY(vlc.listening);
        const QString socket = dir.filePath(QStringLiteral("nobody-at-all.sock"));
        choose(kind);
        if (kind == QStringLiteral("mpv")) {
            auto *server = named<QLineEdit>("mpv_server");
            server->setText(socket);
            QTest::keyClick(server, Qt::Key_Return);
            text = text.arg(socket);
        } else {
            const int port = answers.first() == 0 ? closed_port() : vlc.port();
            port_box()->setValue(port);
            auto *password = named<QLineEdit>("vlc_password");
            password->setText(QStringLiteral("pw"));
            QTest::keyClick(password, Qt::Key_Return);
            text = text.arg(port);
        }
        auto *detect = auto_detect_box();
        for (int answer : answers) {
            if (answer != 0)
                vlc.set_answer(answer, vlc_status(83, 100, 0.83, "playing"));
            if (!detect->isChecked())
                detect->setChecked(true);
            if (answer == 401)
                QTRY_COMPARE_WITH_TIMEOUT(this->link(), QStringLiteral("refused"), 3000);
        }
        QTRY_COMPARE_WITH_TIMEOUT(this->link(), link, 3000);
        // A player that does not answer, or refuses: "Get Time" says so too.
        if (link != QStringLiteral("answering")) {
            detect->setChecked(false);
            named<QPushButton>("get_time")->click();
        }
        QTRY_COMPARE_WITH_TIMEOUT(status(), text, 3000);
        QCOMPARE(this->link(), link);
        QCOMPARE(indicator()->toolTip().section(QStringLiteral("\n\n"), 0, 0), text);
        QCOMPARE(indicator()->accessibleName(), text);
        detect->setChecked(false);
        QSettings().remove(QStringLiteral("player/program-mpv"));
    }

    // With the pause detection on, its polls drive the indicator; when the
    // player goes, the poll that finds the link lost (the second without an
    // answer) says so in the status line, and the time label no longer
    // shows the last time.
    void indicator_and_status_when_the_player_goes()
    {
        tab->capture_group()->get_player_time();
        QTRY_COMPARE(label_time()->text(), QStringLiteral("Current Time: 00:00:01.000"));
        QTest::mouseClick(auto_detect_box(), Qt::LeftButton);
        PausePoller *detection = tab->capture_group()->pause_detection();
        QTRY_COMPARE(detection->link_state(), LinkState::Answering);
        QCOMPARE(link(), QStringLiteral("answering"));

        QList<QPair<LinkState, QString>> seen; // each change, with the status line then
        const QMetaObject::Connection watching =
            connect(detection, &PausePoller::link_state_changed, this,
                    [&](LinkState state) { seen.append({state, status()}); });
        const auto stop_watching = qScopeGuard([&] { disconnect(watching); });
        const int port = player->port();
        QElapsedTimer since_stop;
        since_stop.start();
        player.reset();
        QTRY_COMPARE_WITH_TIMEOUT(detection->link_state(), LinkState::Lost, 3000);
        qInfo("link lost %lld ms after the player stopped, polls %lld ms apart",
              static_cast<long long>(since_stop.elapsed()),
              static_cast<long long>(TEST_PERIOD.count()));
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen[0].first, LinkState::Lost);
        QCOMPARE(seen[0].second, QStringLiteral("Cannot connect to MPC-BE at 127.0.0.1:%1").arg(port));
        QCOMPARE(label_time()->text(), QStringLiteral("Current Time: Cannot connect"));
        QCOMPARE(link(), QStringLiteral("lost"));
        QVERIFY(indicator()->toolTip().contains(help().how_to_start));
        QVERIFY(detection->is_running());
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The settings of a test program, never the user's.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("SorvaneTests"));
    TestCreatorPlayerTools test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_creator_player_tools.moc"
