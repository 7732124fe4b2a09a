// The system keychain where there is none: every request fails quietly and
// soon.

#include "core/settings/password_store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStandardPaths>
#include <QTest>

#include <qcoro/qcorotask.h>

using namespace sorvane;

class TestPasswordStore : public QObject {
    Q_OBJECT

private slots:
    void without_a_keychain_service()
    {
        // Only where no session bus runs: elsewhere a real keychain would answer.
        if (qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"))
            QSKIP("a session bus runs here: the keychain may be real");
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!QCoro::waitFor(password_store().write(QStringLiteral("test-key"),
                                                       QStringLiteral("never-kept"))));
        QCOMPARE(QCoro::waitFor(password_store().read(QStringLiteral("test-key"))), std::nullopt);
        // Each request is bounded by the time-out; without a service they fail at once.
        QVERIFY2(timer.elapsed() < 2 * PASSWORD_STORE_TIMEOUT.count(),
                 qPrintable(QString::number(timer.elapsed())));
    }
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStandardPaths::setTestModeEnabled(true);
    TestPasswordStore test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_password_store.moc"
