// The players' clients as the program gets them: from the Qt plugin it loads
// the first time it asks a player, found next to the program or where an
// installation puts it, and only when the plugin is of the program's own
// version. This test links no factory of its own.

#include "gui/creator/chapter_creator_tab.h"
#include "core/player/player_client.h"
#include "core/player/player_client_factory.h"
#include "core/player/player_clients.h"
#include "core/version.h"

#include "fake_player.h"
#include "scripted_dialogs.h"
#include "tab_fixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <qcoro/qcorotask.h>

#include <memory>

using namespace sorvane;

namespace {

// What the refusal of the plugin of another version says.
QString other_version_reason(const QString &file)
{
    return QDir::toNativeSeparators(file) +
           QStringLiteral(" is the player link of Sorvane " SORVANE_OTHER_VERSION
                          "; this is Sorvane " SORVANE_VERSION ".");
}

} // namespace

class TestPlayerClientsPlugin : public QObject,
                                public sorvane::testing::TabFixture<ChapterCreatorTab> {
    Q_OBJECT

    QTemporaryDir dir;

    QString plugin_beside_program() const
    {
        return QDir(QCoreApplication::applicationDirPath()).filePath(player_clients_plugin_name());
    }

    // A copy of plugin under a folder of its own in dir, as the program finds it.
    QString copy_plugin(const QString &plugin, const QString &folder)
    {
        const QString copy = dir.filePath(folder + QLatin1Char('/') + player_clients_plugin_name());
        if (!QDir(dir.path()).mkpath(folder) || !QFile::copy(plugin, copy))
            return QString();
        return copy;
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
        QVERIFY(dir.isValid());
        QSettings().clear();
        // The fake player answers as MPC-BE does (not the default player everywhere).
        QSettings().setValue(QStringLiteral("player/kind"), QStringLiteral("mpc-be"));
        QFile::remove(plugin_beside_program());
    }

    void cleanupTestCase() { QFile::remove(plugin_beside_program()); }

    void plugin_makes_the_client_of_each_player()
    {
        // The interface id moc wrote into the plugin carries the version.
        QCOMPARE(QPluginLoader(PLAYER_CLIENTS_PLUGIN).metaData().value(QLatin1String("IID")).toString(),
                 QStringLiteral("io.github.sorvane.Sorvane.PlayerClientFactory/" SORVANE_VERSION));

        QString error;
        PlayerClientFactory *factory = load_player_client_factory(PLAYER_CLIENTS_PLUGIN, &error);
        QVERIFY2(factory, qPrintable(error));

        testing::FakePlayer player;
        player.set_player(QStringLiteral("2"), QStringLiteral("83456"));
        PlayerChoice choice;
        choice.kind = PlayerKind::MpcBe;
        choice.mpc_be_port = player.port();
        std::unique_ptr<PlayerClient> mpc(factory->make(choice, QString(), nullptr));
        QVERIFY(mpc);
        const PositionCapture capture = QCoro::waitFor(mpc->capture_position());
        QCOMPARE(int(capture.outcome), int(PositionCapture::Outcome::Position));
        QCOMPARE(capture.milliseconds, qint64(83456));

        // mpv reports its pauses itself; the MPC players are polled.
        choice.kind = PlayerKind::Mpv;
        std::unique_ptr<PlayerClient> mpv(factory->make(choice, QString(), nullptr));
        QVERIFY(mpv && mpv->reports_pauses());
        QVERIFY(!mpc->reports_pauses());

        const std::pair<PlayerKind, const char *> kinds[] = {
            {PlayerKind::MpcBe, "sorvane::MpcClient"},
            {PlayerKind::MpcHc, "sorvane::MpcClient"},
            {PlayerKind::Mpv, "sorvane::MpvPlayer"},
            {PlayerKind::Vlc, "sorvane::VlcPlayer"},
        };
        for (const auto &[kind, class_name] : kinds) {
            choice.kind = kind;
            std::unique_ptr<PlayerClient> client(factory->make(choice, QStringLiteral("pw"), nullptr));
            QVERIFY(client);
            QCOMPARE(client->metaObject()->className(), class_name);
        }
    }

    void what_is_no_plugin_of_ours_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("reason"); // a part of the reason given
        QTest::newRow("missing")
            << QDir::temp().filePath(QStringLiteral("no-such-plugin.so")) << QString();
        QTest::newRow("not a library") << QStringLiteral(__FILE__) << QString();
        QTest::newRow("a program") << QStringLiteral(SORVANE_BINARY) << QString();
        // One the test does not use itself.
#ifdef Q_OS_WIN
        const QString minimal_platform = QStringLiteral("/platforms/qminimal.dll");
#else
        const QString minimal_platform = QStringLiteral("/platforms/libqminimal.so");
#endif
        QTest::newRow("a plugin of Qt")
            << QLibraryInfo::path(QLibraryInfo::PluginsPath) + minimal_platform
            << QStringLiteral(", not the player link of Sorvane " SORVANE_VERSION ".");
        QTest::newRow("another version of Sorvane")
            << QStringLiteral(OTHER_VERSION_PLAYER_CLIENTS_PLUGIN)
            << other_version_reason(OTHER_VERSION_PLAYER_CLIENTS_PLUGIN);
    }

    // Refused on its metadata or on what the loader says, and named in the
    // reason; a plugin that is not ours is not loaded, its code never runs.
    void what_is_no_plugin_of_ours()
    {
        QFETCH(QString, file);
        QFETCH(QString, reason);
        QString error;
        QVERIFY(!load_player_client_factory(file, &error));
        QVERIFY2(error.contains(QDir::toNativeSeparators(file)) || error.contains(file),
                 qPrintable(error));
        QVERIFY2(error.contains(reason), qPrintable(error));
        QVERIFY(!QPluginLoader(file).isLoaded());
    }

    void installed_plugin_is_looked_for_outside_the_program_folder()
    {
        const QStringList candidates =
            player_clients_plugin_candidates(QStringLiteral("/opt/sorvane/bin"));
        QCOMPARE(candidates.value(0),
                 QStringLiteral("/opt/sorvane/bin/") + player_clients_plugin_name());
#ifdef Q_OS_WIN
        QCOMPARE(candidates.size(), 1); // installed beside the program
#else
        QCOMPARE(candidates.size(), 2);
        QVERIFY2(candidates[1].startsWith(QStringLiteral("/opt/sorvane/lib")),
                 qPrintable(candidates[1]));
        QVERIFY(candidates[1].endsWith(QStringLiteral("/sorvane/") + player_clients_plugin_name()));
#endif
    }

    // The first candidate that loads is taken, the ones after it are left
    // alone; with none, every candidate's reason is given, in order.
    void candidates_are_tried_in_order()
    {
        const QString missing = dir.filePath(QStringLiteral("missing/") + player_clients_plugin_name());
        const QString other = copy_plugin(OTHER_VERSION_PLAYER_CLIENTS_PLUGIN, QStringLiteral("old"));
        const QString first = copy_plugin(PLAYER_CLIENTS_PLUGIN, QStringLiteral("first"));
        const QString second = copy_plugin(PLAYER_CLIENTS_PLUGIN, QStringLiteral("second"));
        QVERIFY(!other.isEmpty() && !first.isEmpty() && !second.isEmpty());

        QString error;
        QVERIFY(!load_first_player_client_factory({missing, other}, &error));
        const QStringList reasons = error.split(QLatin1Char('\n'));
        QCOMPARE(reasons.size(), 2);
        QVERIFY2(reasons[0].contains(QDir::toNativeSeparators(missing)), qPrintable(reasons[0]));
        QCOMPARE(reasons[1], other_version_reason(other));

        PlayerClientFactory *factory =
            load_first_player_client_factory({missing, other, first, second}, &error);
        QVERIFY(factory);
        QVERIFY(QPluginLoader(first).isLoaded());
        QVERIFY(!QPluginLoader(second).isLoaded());
        QCOMPARE(load_player_client_factory(first, nullptr), factory);
    }

    // Without the plugin, or with the one of another version, "Get Time" says
    // why in an error box and the tab goes on; with the plugin beside the
    // program, the same press captures the time.
    void creator_loads_the_plugin_when_it_first_asks_the_player()
    {
        testing::FakePlayer player;
        player.set_player(QStringLiteral("2"), QStringLiteral("83456"));
        const auto refused = [&](const QString &reason) {
            testing::ScriptedDialogs dialogs;
            get_time(player);
            QCOMPARE(dialogs.calls().size(), 1);
            QCOMPARE(dialogs.calls()[0].kind, QStringLiteral("error"));
            QCOMPARE(dialogs.calls()[0].title, QStringLiteral("Error"));
            const QString text = dialogs.calls()[0].text;
            QVERIFY2(text.startsWith(QStringLiteral("Cannot load the player link:\n\n")),
                     qPrintable(text));
            QVERIFY2(text.contains(reason), qPrintable(text));
            QVERIFY(!tab->player());
            close_tab();
        };
        refused(QDir::toNativeSeparators(plugin_beside_program()));
        if (QTest::currentTestFailed())
            return;

        QVERIFY(QFile::copy(QStringLiteral(OTHER_VERSION_PLAYER_CLIENTS_PLUGIN),
                            plugin_beside_program()));
        refused(other_version_reason(plugin_beside_program()));
        if (QTest::currentTestFailed())
            return;

        QVERIFY(QFile::remove(plugin_beside_program()));
        QVERIFY(QFile::copy(QStringLiteral(PLAYER_CLIENTS_PLUGIN), plugin_beside_program()));
        testing::ScriptedDialogs dialogs;
        get_time(player);
        QTRY_COMPARE(status(), QStringLiteral("Time captured: 00:01:23.456"));
        QVERIFY(dialogs.calls().isEmpty());
        QVERIFY(QPluginLoader(plugin_beside_program()).isLoaded());
        close_tab();
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The settings of a test program, never the user's.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("SorvaneTests"));
    TestPlayerClientsPlugin test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_player_clients_plugin.moc"
