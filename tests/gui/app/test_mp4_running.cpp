// MP4 commands while MP4Box works: the window stays live, the progress row,
// Cancel, one command at a time, closing during a run, and no MP4Box left
// behind when the program is killed.

#include "gui/app/main_window.h"
#include "gui/widgets/elided_label.h"
#include "gui/creator/chapter_creator_tab.h"
#include "gui/creator/creator_mp4_commands.h"
#include "gui/extractor/chapter_extractor_tab.h"
#include "core/mp4/mp4_command_lock.h"
#include "gui/remover/chapter_remover_tab.h"
#include "scripted_dialogs.h"
#include "standin.h"
#include "system_conditions.h"
#include "widget_helpers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/types.h>
#endif

using namespace sorvane;
using sorvane::testing::Mp4BoxStandIn;
using sorvane::testing::ScriptedDialogs;
using sorvane::testing::process_runs;

class TestMp4Running : public QObject {
    Q_OBJECT

    std::unique_ptr<testing::PrivateTempFolder> temp; // the system's temporary folder
    std::unique_ptr<QTemporaryDir> media;
    std::unique_ptr<Mp4BoxStandIn> standin;
    std::unique_ptr<ScriptedDialogs> dialogs;
    QPointer<MainWindow> window;
    QString input;
    QByteArray input_bytes;

    Mp4CommandLock *command_lock() const { return window->mp4_command_lock(); }
    QWidget *tab_named(const QString &name) const
    {
        if (name == QLatin1String("add"))
            return window->creator_tab();
        return window->remover_tab();
    }
    QString output_of(const QString &command) const
    {
        return media->filePath(command == QLatin1String("add")
                                   ? QStringLiteral("movie_with_chapters.mp4")
                                   : QStringLiteral("movie_no_chapters.mp4"));
    }
    // Starts the command of a tab; its coroutine goes on in the event loop.
    void start(const QString &command)
    {
        dialogs->answer_file(input);
        if (command == QLatin1String("add")) {
            dialogs->answer_yes_no(true); // the input has chapters already
            window->creator_tab()->mp4_commands().add_chapters_to_mp4();
        } else {
            window->remover_tab()->remove_chapters();
        }
    }
    // Waits until MP4Box itself runs for the command.
    bool wait_for_writing_run()
    {
        return QTest::qWaitFor([&] {
            return command_lock()->running_pid() != 0 && standin->invocations().size() >= 1;
        });
    }
    QList<QPushButton *> start_buttons() const
    {
        return {window->creator_tab()->findChild<QPushButton *>(QStringLiteral("add_to_mp4")),
                testing::find_button(window->extractor_tab(),
                                     QStringLiteral("Select MP4 and Extract Chapters")),
                testing::find_button(window->remover_tab(),
                                     QStringLiteral("Select MP4 File and Remove Chapters"))};
    }
    // The file that MP4Box writes for the command, in a hidden folder next to the output.
    QString written_file() const
    {
        const QStringList write = standin->invocations().value(0);
        return write.value(write.size() - 1);
    }
    // Nothing of the command is left: no output, no temporary file next to it
    // or in the temporary folder, the input as it was.
    void check_nothing_left(const QString &command)
    {
        QVERIFY(!QFileInfo::exists(output_of(command)));
        QCOMPARE(QDir(media->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("movie.mp4")});
        QVERIFY2(temp->entries().isEmpty(), qPrintable(temp->entries().join(',')));
        QCOMPARE(testing::read_bytes(input), input_bytes);
    }

private slots:
    void init()
    {
        // Made before the private temporary folder, which is not to hold them.
        media = std::make_unique<QTemporaryDir>();
        standin = std::make_unique<Mp4BoxStandIn>();
        temp = std::make_unique<testing::PrivateTempFolder>();
        QVERIFY(temp->isValid() && media->isValid());
        dialogs = std::make_unique<ScriptedDialogs>();
        input = media->filePath(QStringLiteral("movie.mp4"));
        input_bytes = testing::make_test_mp4({{0, "Old one"}}, {}, {{"title", "Holiday"}});
        QVERIFY(testing::write_bytes(input, input_bytes));
        window = new MainWindow;
        window->creator_tab()->set_chapters(
            {{QStringLiteral("00:00:00.000"), QStringLiteral("Intro")},
             {QStringLiteral("00:01:00.000"), QStringLiteral("Middle")}});
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void cleanup()
    {
        if (window && command_lock()->busy()) {
            command_lock()->cancel();
            QTRY_VERIFY_WITH_TIMEOUT(!command_lock()->busy(), 5000);
        }
        delete window;
        dialogs.reset();
        temp.reset();
        standin.reset();
        media.reset();
    }

    void progress_and_a_live_window_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("success");
        QTest::newRow("add") << "add" << "Success - 2 chapters added to movie_with_chapters.mp4";
        QTest::newRow("remove") << "remove" << "Success - chapters removed, created: movie_no_chapters.mp4";
    }

    // The event loop runs throughout; the bar is indeterminate until the first
    // piece, then follows the pieces up to 100 with the stage's name beside it.
    void progress_and_a_live_window()
    {
        QFETCH(QString, command);
        QFETCH(QString, success);
        standin->script_pace(21, 100); // about 2 s of writing
        QWidget *tab = tab_named(command);
        auto *bar = tab->findChild<QProgressBar *>(QStringLiteral("mp4_progress_bar"));
        auto *stage = tab->findChild<QLabel *>(QStringLiteral("mp4_stage"));
        QVERIFY(bar && stage);
        QVERIFY(!bar->isVisibleTo(tab));

        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
        timer.start(50);
        QList<int> values; // while MP4Box writes
        QStringList stages;
        connect(bar, &QProgressBar::valueChanged, this, [&](int value) {
            if (bar->maximum() != 100)
                return;
            stages << stage->text();
            if (stage->text().startsWith(QLatin1String("Writing ")))
                values << value;
        });
        // The row shows once MP4Box runs, not while the file dialog is open.
        bool row_shown_at_dialog = true;
        dialogs->on_call = [&](const testing::DialogCall &call) {
            if (call.kind == QLatin1String("open"))
                row_shown_at_dialog = bar->isVisibleTo(tab);
        };
        QSignalSpy finished(command_lock(), &Mp4CommandLock::commandFinished);

        start(command);
        QVERIFY(bar->isVisibleTo(tab));
        QCOMPARE(bar->maximum(), 0); // indeterminate
        QVERIFY(finished.wait(10000));

        QVERIFY2(ticks >= 20, qPrintable(QString::number(ticks)));
        QVERIFY(!values.isEmpty());
        QCOMPARE(values.last(), 100);
        QVERIFY(std::is_sorted(values.begin(), values.end()));
        QVERIFY(values.size() >= 10); // pieces shown as they came, not all at the end
        QVERIFY(!row_shown_at_dialog);
        // The stages in the user's words, not MP4Box's.
        QVERIFY2(stages.contains(QStringLiteral("Writing %1").arg(QFileInfo(output_of(command)).fileName())),
                 qPrintable(stages.join(',')));
        QVERIFY2(!stages.contains(QStringLiteral("ISO File Writing")), qPrintable(stages.join(',')));
        QVERIFY(!bar->isVisibleTo(tab));
        QCOMPARE(testing::status_text(tab), success);
        QCOMPARE(testing::read_bytes(input), input_bytes);
    }

    // A long file name never widens the window: the stage beside the bar and
    // the status line elide it in the middle, the whole text in a tooltip.
    void long_names_never_widen_the_window_data()
    {
        QTest::addColumn<int>("length");
        QTest::newRow("77 characters") << 77;
        QTest::newRow("235 characters") << 235;
    }

    void long_names_never_widen_the_window()
    {
        QFETCH(int, length);
        const QString name = QString(length - 4, QLatin1Char('n')) + QStringLiteral(".mp4");
        input = media->filePath(name);
        QVERIFY(testing::write_bytes(input, input_bytes));
        QVERIFY(QFile::remove(media->filePath(QStringLiteral("movie.mp4"))));
        standin->script_pace(6, 100);
        QTest::qWait(50);
        const int before = window->width();
        int widest = before;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] { widest = std::max(widest, window->width()); });
        timer.start(20);
        QSignalSpy finished(command_lock(), &Mp4CommandLock::commandFinished);
        start(QStringLiteral("remove"));
        QVERIFY(finished.wait(10000));
        QTest::qWait(50);
        widest = std::max(widest, window->width());
        QCOMPARE(widest, before);
        auto *status = window->remover_tab()->findChild<ElidedLabel *>(QStringLiteral("status_line"));
        QVERIFY(status);
        QVERIFY(status->text().contains(QString(length - 4, QLatin1Char('n')) + QStringLiteral("_no_chapters.mp4")));
        QVERIFY(length < 200 || status->elided());
    }

    void cancel_stops_mp4box_and_cleans_up_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("ignores_terminate");
        QTest::addColumn<bool>("kill_at_once");
        QTest::newRow("add") << "add" << false << false;
        QTest::newRow("remove") << "remove" << false << false;
        QTest::newRow("add, killed after the delay") << "add" << true << false;
        // As on Windows, where MP4Box never receives the request to end.
        QTest::newRow("add, killed at once") << "add" << true << true;
    }

    void cancel_stops_mp4box_and_cleans_up()
    {
        QFETCH(QString, command);
        QFETCH(bool, ignores_terminate);
        QFETCH(bool, kill_at_once);
        standin->script_pace(5, 20, true, ignores_terminate);
        command_lock()->set_stop_mode(kill_at_once ? Mp4CommandLock::StopMode::KillAtOnce
                                           : Mp4CommandLock::StopMode::TerminateThenKill);
        QWidget *tab = tab_named(command);
        start(command);
        QVERIFY(wait_for_writing_run());
        const qint64 pid = command_lock()->running_pid();
        // Half written by now, next to the output.
        QTRY_VERIFY(QFileInfo(written_file()).size() > 0);
        QVERIFY(!QFileInfo::exists(output_of(command)));

        QSignalSpy finished(command_lock(), &Mp4CommandLock::commandFinished);
        QElapsedTimer clock;
        clock.start();
        auto *cancel = tab->findChild<QPushButton *>(QStringLiteral("mp4_cancel"));
        QVERIFY(cancel && cancel->isVisibleTo(tab) && cancel->isEnabled());
        cancel->click();
        QVERIFY(finished.wait(10000));
        const qint64 took = clock.elapsed();

        if (ignores_terminate && !kill_at_once)
            QVERIFY2(took >= Mp4CommandLock::KILL_DELAY_MS - 100, qPrintable(QString::number(took)));
        else
            QVERIFY2(took < Mp4CommandLock::KILL_DELAY_MS, qPrintable(QString::number(took)));
        QVERIFY(!process_runs(pid));
        QCOMPARE(testing::status_text(tab), QStringLiteral("Cancelled"));
        QVERIFY2(dialogs->calls().size() <= 2, qPrintable(dialogs->summary())); // no error box
        check_nothing_left(command);
        for (QPushButton *button : start_buttons())
            QVERIFY(button->isEnabled());
    }

    // Cancel during the write of an output that replaces an older one, which
    // the user agreed to: the older file keeps every byte.
    void cancel_keeps_the_older_output()
    {
        standin->script_pace(5, 20, true);
        const QString output = output_of(QStringLiteral("add"));
        QVERIFY(testing::write_bytes(output, "older output"));
        dialogs->answer_file(input);
        dialogs->answer_yes_no(true); // the input has chapters already
        dialogs->answer_yes_no(true); // replace the older output
        window->creator_tab()->mp4_commands().add_chapters_to_mp4();
        QVERIFY(wait_for_writing_run());
        QTRY_VERIFY(QFileInfo(written_file()).size() > 0);
        QSignalSpy finished(command_lock(), &Mp4CommandLock::commandFinished);
        command_lock()->cancel();
        QVERIFY(finished.wait(10000));
        QCOMPARE(testing::status_text(window->creator_tab()), QStringLiteral("Cancelled"));
        QCOMPARE(testing::read_bytes(output), QByteArray("older output"));
        QCOMPARE(QDir(media->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("movie.mp4"), QStringLiteral("movie_with_chapters.mp4")}));
    }

    // While one command runs, none other starts, on any tab; the chapter list
    // can still be edited and the command writes the list it started with.
    void one_command_at_a_time()
    {
        standin->script_pace(11, 100);
        QSignalSpy finished(command_lock(), &Mp4CommandLock::commandFinished);
        start(QStringLiteral("add"));
        QVERIFY(wait_for_writing_run());
        for (QPushButton *button : start_buttons())
            QVERIFY(!button->isEnabled());

        const qsizetype calls = dialogs->calls().size();
        window->remover_tab()->remove_chapters();
        window->extractor_tab()->extract_chapters();
        window->creator_tab()->mp4_commands().add_chapters_to_mp4();
        QCOMPARE(dialogs->calls().size(), calls); // not even a file dialog

        ChapterList edited = window->creator_tab()->chapters();
        edited.append({QStringLiteral("00:02:00.000"), QStringLiteral("Late")});
        window->creator_tab()->set_chapters(edited);

        QVERIFY(finished.wait(10000));
        // The write only: the input is read and the new file checked in process.
        QCOMPARE(standin->invocations().size(), 1);
        QCOMPARE(testing::status_text(window->creator_tab()),
                 QStringLiteral("Success - 2 chapters added to movie_with_chapters.mp4"));
        QVERIFY(!standin->last_chapter_file().contains("Late"));
        for (QPushButton *button : start_buttons())
            QVERIFY(button->isEnabled());
    }

    void close_during_a_run_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("Yes: stop and quit") << true;
        QTest::newRow("No: keep running") << false;
    }

    void close_during_a_run()
    {
        QFETCH(bool, stop);
        standin->script_pace(11, 100, stop);
        start(QStringLiteral("add"));
        QVERIFY(wait_for_writing_run());
        const qint64 pid = command_lock()->running_pid();

        dialogs->answer_yes_no(stop);
        window->close();
        const testing::DialogCall question = dialogs->calls().last();
        QCOMPARE(question.kind, QStringLiteral("yes_no"));
        QCOMPARE(question.title, QStringLiteral("Quit"));
        QCOMPARE(question.text,
                 QStringLiteral("An MP4Box command is still running.\n\nStop it and quit?"));

        if (stop) {
            QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 5000);
            QVERIFY(!process_runs(pid));
            check_nothing_left(QStringLiteral("add"));
        } else {
            QVERIFY(window->isVisible());
            QVERIFY(command_lock()->busy());
            QTRY_VERIFY_WITH_TIMEOUT(!command_lock()->busy(), 10000);
            QCOMPARE(testing::status_text(window->creator_tab()),
                     QStringLiteral("Success - 2 chapters added to movie_with_chapters.mp4"));
            QVERIFY(window->isVisible());
        }
    }

    // The tab goes away while MP4Box runs: the run is stopped and nothing of it
    // is left, and nothing touches the tab afterwards.
    void tab_destroyed_during_a_run()
    {
        standin->script_pace(5, 20, true);
        start(QStringLiteral("add"));
        QVERIFY(wait_for_writing_run());
        const qint64 pid = command_lock()->running_pid();
        delete window;
        QTRY_VERIFY_WITH_TIMEOUT(!process_runs(pid), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(output_of(QStringLiteral("add"))), 5000);
        QTRY_VERIFY(temp->entries().isEmpty());
        QCOMPARE(testing::read_bytes(input), input_bytes);
    }

    // MP4Box ends with the program, also when the program is killed during
    // the write; an older output the user agreed to replace keeps every byte,
    // and the next start removes what the killed run left (its hidden folder
    // next to the output, its private temporary folder) and says so.
    void mp4box_dies_with_a_killed_program()
    {
#ifndef Q_OS_LINUX
        QSKIP("the parent-death signal is a Linux matter; Windows uses a job object");
#else
        standin->script_pace(2, 0, true);
        QVERIFY(testing::write_bytes(output_of(QStringLiteral("add")), "older output"));
        QProcess holder;
        holder.start(QStringLiteral(CHILD_HOLDER_BINARY), {input});
        QVERIFY(holder.waitForStarted());
        QTRY_VERIFY_WITH_TIMEOUT(holder.canReadLine(), 10000);
        const qint64 pid = holder.readLine().trimmed().toLongLong();
        QVERIFY(pid > 0);
        // A failed check leaves no stand-in behind.
        const auto reap = qScopeGuard([pid] {
            if (process_runs(pid))
                ::kill(pid_t(pid), SIGKILL);
        });
        QVERIFY(process_runs(pid));
        QTRY_VERIFY(QFileInfo(written_file()).size() > 0); // half written
        holder.kill(); // SIGKILL: no chance to clean up
        QVERIFY(holder.waitForFinished());
        QTRY_VERIFY_WITH_TIMEOUT(!process_runs(pid), 2000);
        QCOMPARE(testing::read_bytes(output_of(QStringLiteral("add"))), QByteArray("older output"));
        QCOMPARE(testing::read_bytes(input), input_bytes);

        const QStringList everything{QStringLiteral("movie.mp4"), QStringLiteral("movie_with_chapters.mp4")};
        const auto media_entries = [this] {
            return QDir(media->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                 | QDir::NoDotAndDotDot);
        };
        QVERIFY(media_entries() != everything);  // the killed run's hidden folder
        QVERIFY(!temp->entries().isEmpty());     // and its private folder
        QCOMPARE(window->remove_leftovers(), 2); // what a start does
        QCOMPARE(media_entries(), everything);
        QVERIFY2(temp->entries().isEmpty(), qPrintable(temp->entries().join(',')));
        QCOMPARE(testing::status_text(window->creator_tab()),
                 QStringLiteral("Removed 2 temporary folders left by an earlier run"));
        QCOMPARE(testing::read_bytes(output_of(QStringLiteral("add"))), QByteArray("older output"));
        QCOMPARE(window->remove_leftovers(), 0);
#endif
    }
};

QTEST_MAIN(TestMp4Running)
#include "test_mp4_running.moc"
