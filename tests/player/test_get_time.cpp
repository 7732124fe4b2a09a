/*
 * Clicks the creator tab's "Get Time" button against a fake player on a loopback port and checks
 * what the click leaves in the fields, the label, the status line and the focus. init builds a
 * fresh window and tab for each test or data row, and a test that clicks first points mpc_port at
 * its own server. The request runs inside the click, so results can be checked as soon as
 * press_get_time returns. The outcomes told apart are a time read from the page's eighth line, a
 * page that yields none, and no answer at all.
 */
#include "creator/chapter_creator_tab.h"

#include "fake_player.h"
#include "scripted_dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <memory>

using sorvane::ChapterCreatorTab;
using sorvane::testing::FakePlayer;
using sorvane::testing::ScriptedDialogs;
using sorvane::testing::player_status_page;

namespace {

// A capture could produce neither this text nor the name below, so finding them again proves that
// the fields were left alone.
const QString TIME_BEFORE = QStringLiteral("garbage typed before");
const QString NAME_BEFORE = QStringLiteral("Opening titles");
const QString LABEL_BEFORE = QStringLiteral("Current Time: --:--:--");

QByteArray lines_page(int count, const QString &eighth)
{
    QByteArray page("<html><body>\n");
    for (int i = 1; i <= count; ++i)
        page += "<p>" + (i == 8 ? eighth.toUtf8() : QByteArray::number(i)) + "</p>\n";
    return page + "</body></html>";
}

} // namespace

class TestGetTime : public QObject {
    Q_OBJECT

    std::unique_ptr<QTabWidget> window;
    std::unique_ptr<ChapterCreatorTab> tab;
    std::unique_ptr<ScriptedDialogs> dialogs;

    // Finds the button by its caption, so a changed caption gives null; init checks for that
    // before a test clicks.
    QPushButton *get_time_button() const
    {
        for (auto *button : tab->frame->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Get Time"))
                return button;
        return nullptr;
    }

    // Presses "Get Time" with the cursor in the time field; the milliseconds it took.
    qint64 press_get_time()
    {
        // Starting from the time field makes both moves of the focus visible: to entry_name after
        // a capture, to the frame after a failure.
        tab->entry_time->setFocus();
        QElapsedTimer timer;
        timer.start();
        QTest::mouseClick(get_time_button(), Qt::LeftButton);
        return timer.elapsed();
    }

    // Everything but the focus and the status as before the press.
    void verify_fields_unchanged(const QString &label)
    {
        QCOMPARE(tab->entry_time->text(), TIME_BEFORE);
        QCOMPARE(tab->entry_name->text(), NAME_BEFORE);
        // The label is a parameter because a failure may write its own text there. A check that
        // fails returns from this helper only, and the calling test goes on.
        QCOMPARE(tab->label_time->text(), label);
        QVERIFY(tab->chapters.isEmpty());
        QCOMPARE(QApplication::focusWidget(), tab->frame);
        QVERIFY(dialogs->calls().isEmpty());
    }

private slots:
    void init()
    {
        dialogs = std::make_unique<ScriptedDialogs>();
        window = std::make_unique<QTabWidget>();
        tab = std::make_unique<ChapterCreatorTab>(window.get());
        window->addTab(tab->frame, QStringLiteral("  Creator  "));
        window->show();
        window->activateWindow();
        // Qt reports a focus widget only while one of its windows is active, so the focus checks
        // depend on this wait.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        tab->entry_time->setText(TIME_BEFORE);
        tab->entry_name->setText(NAME_BEFORE);
        QVERIFY(get_time_button());
    }

    void cleanup()
    {
        // The tab goes before the window that holds its frame, and the dialog script goes last so
        // that it outlives both.
        tab.reset();
        window.reset();
        dialogs.reset();
    }

    void port_is_the_players()
    {
        QCOMPARE(tab->mpc_port, 13579);
    }

    // Answers of a running player, read whatever their status code.
    void answer_read_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("time"); // empty: the eighth line is no whole number

        // 83456 ms are 1 minute, 23 seconds and 456 ms.
        QTest::newRow("status page") << 200 << player_status_page("2", "83456")
                                     << "00:01:23.456";
        // 5025000 ms are 5025 s, which is 3600 + 23 * 60 + 45.
        QTest::newRow("404 read like any page") << 404 << lines_page(8, "5025000")
                                                << "01:23:45.000";
        QTest::newRow("invalid UTF-8 in the page")
            << 200 << QByteArray("<body>\n\xff\n\xc3\n3\n4\n5\n6\n7\n0\n</body>")
            << "00:00:00.000";
        QTest::newRow("eighth line 12.5") << 200 << lines_page(8, "12.5") << QString();
        QTest::newRow("eighth line with a unit") << 200 << lines_page(9, "1234 ms") << QString();
        QTest::newRow("no body element: tags kept")
            << 200 << QByteArray("a\nb\nc\nd\ne\nf\ng\n<p id=\"position\">5</p>\n") << QString();
    }

    void answer_read()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, page);
        QFETCH(QString, time);
        FakePlayer player;
        player.set_answer(status, page);
        tab->mpc_port = player.port();

        // The status text is up, and the window has had its pass through the
        // event loop, before the request goes out.
        QString status_seen_by_loop;
        // Starts at -1 so that a callback that never ran differs from one that ran and saw no
        // request yet.
        int requests_seen_by_loop = -1;
        QTimer::singleShot(0, tab->frame, [&] {
            status_seen_by_loop = tab->status_var.get();
            requests_seen_by_loop = player.request_count();
        });
        press_get_time();
        QCOMPARE(status_seen_by_loop, QStringLiteral("Getting time from MPC-BE..."));
        QCOMPARE(requests_seen_by_loop, 0);
        QCOMPARE(player.request_count(), 1);

        if (time.isEmpty()) {
            QCOMPARE(tab->status_var.get(), QStringLiteral("Error getting time"));
            verify_fields_unchanged(QStringLiteral("Current Time: Error"));
            return;
        }
        QCOMPARE(tab->entry_time->text(), time);
        QCOMPARE(tab->entry_name->text(), NAME_BEFORE);
        QCOMPARE(QApplication::focusWidget(), tab->entry_name);
        QCOMPARE(tab->label_time->text(), QStringLiteral("Current Time: %1").arg(time));
        QCOMPARE(tab->status_var.get(), QStringLiteral("Time captured: %1").arg(time));
        QVERIFY(dialogs->calls().isEmpty());
    }

    void seven_lines_end_quietly()
    {
        FakePlayer player;
        player.set_answer(200, lines_page(7, QString()));
        tab->mpc_port = player.port();
        press_get_time();
        QCOMPARE(player.request_count(), 1);
        // The status keeps the text set before the request: a page too short for an eighth line
        // gives neither a time nor an error.
        QCOMPARE(tab->status_var.get(), QStringLiteral("Getting time from MPC-BE..."));
        verify_fields_unchanged(LABEL_BEFORE);
    }

    void each_press_asks_afresh()
    {
        FakePlayer player;
        tab->mpc_port = player.port();
        player.set_player(QStringLiteral("2"), QStringLiteral("1000"));
        press_get_time();
        player.set_player(QStringLiteral("1"), QStringLiteral("2000"));
        press_get_time();
        QCOMPARE(tab->entry_time->text(), QStringLiteral("00:00:02.000"));
        // One fresh connection per press, never the tab's keep-alive session.
        const QList<int> ports = player.client_ports();
        // A connection kept open would show the same client port twice. The size is checked before
        // the list is indexed.
        QCOMPARE(ports.size(), 2);
        QVERIFY2(ports[0] != ports[1], qPrintable(QString::number(ports[0])));
    }

    void refused_connection()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // Read before close(), because serverPort() gives 0 once the server has stopped listening.
        // The port is then free again, so connecting to it is refused.
        tab->mpc_port = closed.serverPort();
        closed.close();
        press_get_time();
        QCOMPARE(tab->status_var.get(), QStringLiteral("Cannot connect to MPC-BE"));
        verify_fields_unchanged(QStringLiteral("Current Time: Cannot connect"));
    }

    void listener_that_never_answers()
    {
        // Accepts connections (the backlog does) but never reads or writes.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        tab->mpc_port = silent.serverPort();
        const qint64 elapsed = press_get_time();
        QCOMPARE(tab->status_var.get(), QStringLiteral("Cannot connect to MPC-BE"));
        verify_fields_unchanged(QStringLiteral("Current Time: Cannot connect"));
        // The 0.3 s time-out (about 310 ms here, also with both cores busy).
        QVERIFY2(elapsed >= 280 && elapsed < 600, qPrintable(QString::number(elapsed)));
    }
};

QTEST_MAIN(TestGetTime)
#include "test_get_time.moc"
