// The job queue in the main window: each tab's "Queue…" opens Add Jobs with
// its action, single-file commands are refused with the reason while the
// queue runs, and closing the window during a run asks first.

#include "core/jobs/job_queue.h"
#include "core/mp4/mp4_command_lock.h"
#include "gui/app/main_window.h"
#include "gui/creator/chapter_creator_tab.h"
#include "gui/creator/creator_mp4_commands.h"
#include "gui/extractor/chapter_extractor_tab.h"
#include "gui/jobs/add_jobs_dialog.h"
#include "gui/jobs/jobs_tab.h"
#include "gui/remover/chapter_remover_tab.h"
#include "scripted_dialogs.h"
#include "standin.h"
#include "widget_helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace sorvane;
using sorvane::testing::Mp4BoxStandIn;
using sorvane::testing::ScriptedDialogs;

class TestJobsWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> media;
    std::unique_ptr<Mp4BoxStandIn> standin;
    std::unique_ptr<testing::PrivateTempFolder> temp;
    std::unique_ptr<ScriptedDialogs> dialogs;
    // Turns null by itself once the window is deleted, which is how the close test sees that the
    // program really quit.
    QPointer<MainWindow> window;
    QStringList inputs;

    JobQueue *queue() const { return window->job_queue(); }
    // A name other than "creator" or "extractor" gives the Remover, so a new tab in the data rows
    // needs its own branch here.
    QWidget *tab_named(const QString &name) const
    {
        if (name == QLatin1String("creator"))
            return window->creator_tab();
        if (name == QLatin1String("extractor"))
            return window->extractor_tab();
        return window->remover_tab();
    }
    // Picks through the tab's "Queue…" menu: "Files…" (0) or "Folder…" (1).
    static void pick_from_queue_menu(QWidget *tab, int entry)
    {
        // A failed check in here leaves only this helper, not the test that called it. The
        // caller's count of dialog calls then fails too, as no entry was triggered.
        auto *button = tab->findChild<QPushButton *>(QStringLiteral("queue_button"));
        QVERIFY(button && button->menu());
        QCOMPARE(button->menu()->actions().size(), 2);
        button->menu()->actions()[entry]->trigger();
    }
    // Starts a queue of the inputs that MP4Box works on slowly, and waits
    // until its first write runs.
    bool start_slow_queue()
    {
        // The pace is set before the jobs are added, so that it holds for the first one. Tests
        // that need the queue to end set a quicker pace later.
        standin->script_pace(40, 100);
        JobOptions options;
        options.action = JobAction::RemoveChapters;
        window->jobs_tab()->add_jobs(inputs, options);
        // A running process together with exactly one invocation means the first job is in its
        // write and no second one has begun. Callers use that count of 1 as their baseline. After
        // 10 seconds without this state the result is false.
        return QTest::qWaitFor([this] { return window->mp4_command_lock()->running_pid() != 0
                                               && standin->invocations().size() == 1; },
                               10000);
    }

private slots:
    void init()
    {
        media = std::make_unique<QTemporaryDir>();
        standin = std::make_unique<Mp4BoxStandIn>();
        temp = std::make_unique<testing::PrivateTempFolder>();
        dialogs = std::make_unique<ScriptedDialogs>();
        QVERIFY(media->isValid() && temp->isValid());
        inputs.clear();
        // Every input already holds a chapter, so a job that skips files with chapters would pass
        // over all three.
        for (const char *name : {"one.mp4", "two.m4b", "three.mp4"}) {
            inputs << media->filePath(QString::fromLatin1(name));
            QVERIFY(testing::write_bytes(inputs.last(),
                                         testing::make_test_mp4({{0, "Old"}}, {}, {}, 12 * 60000)));
        }
        window = new MainWindow;
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void cleanup()
    {
        delete window;
        QTRY_VERIFY(temp->entries().isEmpty());
        dialogs.reset();
        temp.reset();
        standin.reset();
        media.reset();
    }

    void queue_button_of_each_tab_data()
    {
        QTest::addColumn<QString>("tab");
        QTest::addColumn<bool>("with_list"); // the Creator's list holds chapters
        QTest::addColumn<int>("entry");      // 0: Files…, 1: Folder…
        QTest::addColumn<int>("action");
        QTest::newRow("Creator with a list: its list") << "creator" << true << 0
                                                       << int(JobAction::AddChapterList);
        // The same tab offers another action when its list is empty, so the Creator needs two
        // rows.
        QTest::newRow("Creator without one: every N minutes") << "creator" << false << 1
                                                              << int(JobAction::AddChaptersEvery);
        QTest::newRow("Extractor") << "extractor" << false << 1 << int(JobAction::ExtractChapters);
        QTest::newRow("Remover") << "remover" << false << 0 << int(JobAction::RemoveChapters);
    }

    void queue_button_of_each_tab()
    {
        QFETCH(QString, tab);
        QFETCH(bool, with_list);
        QFETCH(int, entry);
        QFETCH(int, action);
        // The list must be filled before the menu is used, because the action the dialog opens
        // with depends on it.
        if (with_list)
            window->creator_tab()->set_chapters(
                {{QStringLiteral("00:00:00.000"), QStringLiteral("Intro")}});
        // Starting on the tab under test makes the later check for the Jobs tab show a real
        // switch.
        window->tabs()->setCurrentWidget(tab_named(tab));
        // The answer is scripted before the menu entry is triggered, since the picker asks during
        // that call.
        if (entry == 0)
            dialogs->answer_files({inputs[0], inputs[1]});
        else
            dialogs->answer_file(media->path());
        pick_from_queue_menu(tab_named(tab), entry);
        QCOMPARE(dialogs->calls().size(), 1);
        QCOMPARE(dialogs->calls()[0].kind, entry == 0 ? QStringLiteral("open_files")
                                                      : QStringLiteral("folder"));
        if (entry == 0)
            QCOMPARE(dialogs->calls()[0].filters, MP4_FILTERS);

        // The one recorded call was the file or folder picker. Add Jobs is a real dialog, reached
        // through the Jobs tab, and it is still open although trigger() has returned.
        AddJobsDialog *dialog = window->jobs_tab()->add_dialog();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(int(dialog->action()), action);
        // Picked files keep the order of picking: one, two. A folder is listed by name, so
        // one.mp4, three.mp4, two.m4b are inputs 0, 2 and 1.
        const QStringList picked = entry == 0 ? inputs.mid(0, 2)
                                              : QStringList{inputs[0], inputs[2], inputs[1]};
        QCOMPARE(dialog->files(), picked);
        // The Jobs tab comes to the front once the batch is in the queue.
        dialog->set_skip_with_chapters(false);
        QSignalSpy finished(queue(), &JobQueue::finished);
        dialog->accept();
        // Checked before waiting for the end, so the switch must come from adding the batch and
        // not from finishing it.
        QCOMPARE(window->tabs()->currentWidget(), window->jobs_tab());
        QVERIFY(finished.wait(20000));
        QCOMPARE(testing::status_text(window->jobs_tab()),
                 entry == 0 ? QStringLiteral("2 done, 0 failed, 0 skipped")
                            : QStringLiteral("3 done, 0 failed, 0 skipped"));
    }

    // While the queue runs, a tab's own command is refused and says why; once
    // the queue has ended it runs.
    void single_commands_are_refused_while_the_queue_runs()
    {
        QVERIFY(start_slow_queue());
        // The two commands name different inputs, so the refusal is shown not to depend on one
        // particular file.
        window->remover_tab()->open_dropped({QUrl::fromLocalFile(inputs[0])});
        window->creator_tab()->set_chapters({{QStringLiteral("00:00:00.000"), QStringLiteral("A")}});
        window->creator_tab()->mp4_commands().add_chapters_to_mp4(inputs[1]);
        const QString refusal =
            QStringLiteral("The job queue is running: this command can run once the queue has "
                           "ended or is cancelled (Jobs tab)");
        // Read without waiting: both commands must refuse before they return.
        QCOMPARE(testing::status_text(window->remover_tab()), refusal);
        QCOMPARE(testing::status_text(window->creator_tab()), refusal);
        QVERIFY2(dialogs->calls().isEmpty(), qPrintable(dialogs->summary()));
        // Still the queue's own first invocation. This relies on the slow pace, as a second job
        // would also raise the count.
        QCOMPARE(standin->invocations().size(), 1);

        standin->script_pace(2, 0);
        // Polls the state and not the finished signal, so it also works if the queue ends before
        // the wait begins.
        QTRY_VERIFY_WITH_TIMEOUT(!queue()->running(), 20000);
        // The queue has already written outputs for the inputs, so a fresh file gives a result
        // that can only come from this command.
        const QString another = media->filePath(QStringLiteral("four.mp4"));
        QVERIFY(testing::write_bytes(another, testing::make_test_mp4({{0, "Old"}})));
        window->remover_tab()->open_dropped({QUrl::fromLocalFile(another)});
        QTRY_COMPARE_WITH_TIMEOUT(testing::status_text(window->remover_tab()),
                                  QStringLiteral("Success - chapters removed, created: "
                                                 "four_no_chapters.mp4"),
                                  10000);
    }

    void close_while_the_queue_runs_data()
    {
        QTest::addColumn<bool>("stop");
        QTest::newRow("Yes: stop and quit") << true;
        QTest::newRow("No: the queue goes on") << false;
    }

    void close_while_the_queue_runs()
    {
        QFETCH(bool, stop);
        QVERIFY(start_slow_queue());
        // Scripted first, because close() asks the question before it returns.
        dialogs->answer_yes_no(stop);
        window->close();
        QCOMPARE(dialogs->calls().size(), 1);
        QCOMPARE(dialogs->calls()[0].title, QStringLiteral("Quit"));
        // The running job counts as not ended: one in progress and two waiting make 3.
        QCOMPARE(dialogs->calls()[0].text,
                 QStringLiteral("The job queue is still running (3 jobs not ended).\n\n"
                                "Stop it and quit?"));
        if (stop) {
            QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 5000);
            // Gives a wrongly surviving queue time to start its next job before the invocations
            // are counted.
            QTest::qWait(200);
            QCOMPARE(standin->invocations().size(), 1); // no job started after
            // Each extension is four characters with its dot, so "two.m4b" is checked as
            // "two_no_chapters.m4b". The interrupted first job must not leave an output either.
            for (const QString &input : std::as_const(inputs))
                QVERIFY(!QFileInfo::exists(input.chopped(4) + QStringLiteral("_no_chapters")
                                           + input.right(4)));
        } else {
            QVERIFY(window->isVisible());
            // After "No" the run is only sped up, and all three jobs must still succeed, including
            // the one that was being written when the question came.
            standin->script_pace(2, 0);
            QTRY_VERIFY_WITH_TIMEOUT(!queue()->running(), 20000);
            QCOMPARE(testing::status_text(window->jobs_tab()),
                     QStringLiteral("3 done, 0 failed, 0 skipped"));
        }
    }
};

QTEST_MAIN(TestJobsWindow)
#include "test_jobs_window.moc"
