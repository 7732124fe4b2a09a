// The players' clients as the program gets them: from the module it loads the
// first time it asks a player, found next to the program or where an
// installation puts it. This test links no maker of its own.

#include "gui/creator/chapter_creator_tab.h"
#include "core/player/player_client.h"
#include "core/player/player_clients.h"

#include "fake_player.h"
#include "scripted_dialogs.h"
#include "tab_fixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <memory>

using namespace sorvane;

class TestPlayerClientsModule : public QObject,
                                public sorvane::testing::TabFixture<ChapterCreatorTab> {
    Q_OBJECT

    QString module_beside_program() const
    {
        return QDir(QCoreApplication::applicationDirPath()).filePath(player_clients_module_name());
    }

    // "Get Time" on a Creator tab whose MPC-BE port is the fake player's.
    void get_time(testing::FakePlayer &player)
    {
        make_tab();
        named<QSpinBox>("player_port")->setValue(player.port());
        const auto buttons = tab->findChildren<QPushButton *>();
        for (QPushButton *button : buttons)
            if (button->text() == QStringLiteral("Get Time"))
                button->click();
    }

private slots:
    void initTestCase()
    {
        QSettings().clear();
        QFile::remove(module_beside_program());
    }

    void cleanupTestCase() { QFile::remove(module_beside_program()); }

    void module_makes_the_client_of_each_player()
    {
        QString error;
        const PlayerClientMaker maker = load_player_client_maker(PLAYER_CLIENTS_MODULE, &error);
        QVERIFY2(maker, qPrintable(error));

        testing::FakePlayer player;
        player.set_player(QStringLiteral("2"), QStringLiteral("83456"));
        PlayerChoice choice;
        choice.mpc_be_port = player.port();
        std::unique_ptr<PlayerClient> mpc(maker(choice, QString(), nullptr));
        QVERIFY(mpc);
        const PositionCapture capture = QCoro::waitFor(mpc->capture_position());
        QCOMPARE(int(capture.outcome), int(PositionCapture::Outcome::Position));
        QCOMPARE(capture.milliseconds, qint64(83456));

        // mpv reports its pauses itself; the MPC players are polled.
        choice.kind = PlayerKind::Mpv;
        std::unique_ptr<PlayerClient> mpv(maker(choice, QString(), nullptr));
        QVERIFY(mpv && mpv->reports_pauses());
        QVERIFY(!mpc->reports_pauses());
    }

    void what_is_no_module_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("missing") << QDir::temp().filePath(QStringLiteral("no-such-module.so"));
        QTest::newRow("not a library") << QStringLiteral(__FILE__);
        QTest::newRow("a program") << QStringLiteral(SORVANE_BINARY);
    }

    void what_is_no_module()
    {
        QFETCH(QString, file);
        QString error;
        QVERIFY(!load_player_client_maker(file, &error));
        QVERIFY(!error.isEmpty());
    }

    void installed_module_is_looked_for_outside_the_program_folder()
    {
        const QStringList candidates =
            player_clients_module_candidates(QStringLiteral("/opt/sorvane/bin"));
        QCOMPARE(candidates.value(0),
                 QStringLiteral("/opt/sorvane/bin/") + player_clients_module_name());
#ifdef Q_OS_WIN
        QCOMPARE(candidates.size(), 1); // installed beside the program
#else
        QCOMPARE(candidates.size(), 2);
        QVERIFY2(candidates[1].startsWith(QStringLiteral("/opt/sorvane/lib")),
                 qPrintable(candidates[1]));
        QVERIFY(candidates[1].endsWith(QStringLiteral("/sorvane/") + player_clients_module_name()));
#endif
    }

    // Without the module, "Get Time" says why in an error box and the tab
    // goes on; with it beside the program, the same press captures the time.
    void creator_loads_the_module_when_it_first_asks_the_player()
    {
        testing::FakePlayer player;
        player.set_player(QStringLiteral("2"), QStringLiteral("83456"));
        {
            testing::ScriptedDialogs dialogs;
            get_time(player);
            QCOMPARE(dialogs.calls().size(), 1);
            QCOMPARE(dialogs.calls()[0].kind, QStringLiteral("error"));
            QVERIFY2(dialogs.calls()[0].text.startsWith(
                         QStringLiteral("Cannot load the player link:")),
                     qPrintable(dialogs.calls()[0].text));
            QVERIFY(!tab->player());
            close_tab();
        }
        QVERIFY(QFile::copy(QStringLiteral(PLAYER_CLIENTS_MODULE), module_beside_program()));
        testing::ScriptedDialogs dialogs;
        get_time(player);
        QTRY_COMPARE(status(), QStringLiteral("Time captured: 00:01:23.456"));
        QVERIFY(dialogs.calls().isEmpty());
        close_tab();
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The settings of a test program, never the user's.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("SorvaneTests"));
    TestPlayerClientsModule test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_player_clients_plugin.moc"
