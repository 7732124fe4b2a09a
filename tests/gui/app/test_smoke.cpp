#include <QProcess>
#include <QProcessEnvironment>
#include <QTest>

// Starts the real program on the offscreen platform and sees it keep running.
class TestSmoke : public QObject {
    Q_OBJECT

private slots:
    void program_starts_and_keeps_running()
    {
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        program.start(QStringLiteral(SORVANE_BINARY), QStringList());
        QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
        QVERIFY2(!program.waitForFinished(1000), "the program ended within a second");
        QCOMPARE(program.state(), QProcess::Running);
        program.kill();
        QVERIFY(program.waitForFinished(10000));
    }
};

QTEST_GUILESS_MAIN(TestSmoke)
#include "test_smoke.moc"
