// The Jobs tab with the MP4Box stand-in: batches of each action through the
// Add Jobs dialog, a failure in the middle of a queue, Cancel of the running
// job and of all, files that have chapters, the one question about existing
// outputs, outputs into a chosen folder, and what the dialog refuses.

#include "core/jobs/job_queue.h"
#include "core/mp4/mp4_command_lock.h"
#include "core/mp4/mp4_chapter_reader.h"
#include "core/mp4/mp4box_runner.h"
#include "gui/jobs/add_jobs_dialog.h"
#include "gui/jobs/job_table_model.h"
#include "gui/jobs/jobs_tab.h"
#include "scripted_dialogs.h"
#include "standin.h"
#include "tab_fixture.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using namespace sorvane;
using sorvane::testing::Mp4BoxStandIn;
using sorvane::testing::ScriptedDialogs;

namespace {

// Plain text rather than an MP4 file, so a test can tell by its bytes whether an output that stood
// there before the batch was left alone or replaced.
const QByteArray OLDER = "older output";

// What stands at an output: the chapter list of an MP4 file as "time|name"
// rows, a text file's lines; joined by ";".
QString content_of(const QString &path)
{
    // Every outcome gets its own text, so a failed comparison says what went wrong. An MP4 file
    // without chapters gives an empty string, which must not be confused with a missing or
    // unreadable file.
    if (!QFileInfo::exists(path))
        return QStringLiteral("<missing>");
    // Trimming first drops the final newline, which would otherwise become a trailing ";". A file
    // holding "A\nB\n" reads as "A;B".
    if (path.endsWith(QLatin1String(".txt")))
        return QString::fromUtf8(testing::read_bytes(path)).trimmed().replace(QLatin1Char('\n'), QLatin1Char(';'));
    const QByteArray bytes = testing::read_bytes(path);
    // Has to come before the MP4 reader: these bytes are no MP4 file, and the tests need to see
    // them as the untouched older output, not as "<unreadable>".
    if (bytes == OLDER)
        return QString::fromLatin1(OLDER);
    const Result<Mp4ChapterFile> file = read_mp4_chapters(path);
    if (!file)
        return QStringLiteral("<unreadable>");
    // A file with no chapter list at all counts as one with an empty list, so both read as an
    // empty string. The tests that remove chapters compare against that.
    return testing::chapter_rows(file->chapter_list.value_or(ChapterList())).join(QLatin1Char(';'));
}

} // namespace

class TestJobsTab : public QObject, testing::TabFixture<JobsTab> {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> media;
    std::unique_ptr<testing::PrivateTempFolder> temp;
    std::unique_ptr<Mp4BoxStandIn> standin;
    std::unique_ptr<ScriptedDialogs> dialogs;
    // The tab's chapter source returns this list whenever it is asked, so a test can change it
    // after init(), as the_dialog_refuses() does when it clears it.
    ChapterList creator_list;

    QString path(const QString &name) const { return media->filePath(name); }
    // Creates missing parent folders too, so names such as "a/movie.mp4" work. Returns the full
    // path, or an empty string when the file could not be written.
    QString make(const QString &name, const QByteArray &bytes)
    {
        const QString made = path(name);
        QDir().mkpath(QFileInfo(made).path());
        return testing::write_bytes(made, bytes) ? made : QString();
    }
    QPushButton *button(const char *name) const { return named<QPushButton>(name); }
    JobQueue *queue() const { return tab->queue(); }

    // The table as the user reads it: "file|action|state|output" per row.
    QStringList rows() const
    {
        // Reads the model's display text, not the queue's entries, so the tests check what the
        // table shows. Callers pick cells by position after splitting at "|": 0 is the file, 2 the
        // state, 3 the output. A "|" inside a cell would shift the ones after it.
        QStringList result;
        const QAbstractItemModel *model = tab->table()->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < model->columnCount(); ++column)
                cells << model->index(row, column).data().toString();
            result << cells.join(QLatin1Char('|'));
        }
        return result;
    }
    QStringList state_column() const
    {
        QStringList result;
        for (const QString &row : rows())
            result << row.section(QLatin1Char('|'), 2, 2);
        return result;
    }
    // Opens the dialog with paths and action, lets configure set it up, and
    // presses "Add Jobs"; true when the queue then ran to its end.
    bool run_batch(const QStringList &paths, JobAction action,
                   const std::function<void(AddJobsDialog *)> &configure = {})
    {
        // The spy must exist before accept(): a queue that ends while accept() is still running
        // would otherwise emit its signal unseen, and the batch would look as if nothing had been
        // added.
        QSignalSpy finished(queue(), &JobQueue::finished);
        AddJobsDialog *dialog = tab->open_add_dialog(paths, action);
        if (configure)
            configure(dialog);
        dialog->accept();
        // Not running has two causes. With a finished signal the queue has already come to its end
        // and the wait below returns at once; without one, the dialog refused or its question was
        // closed.
        if (!queue()->running() && finished.isEmpty())
            return false; // nothing was added
        // Also gives false when the queue has not ended within 20 seconds, so a false result alone
        // does not tell a refusal from a batch that hangs.
        return QTest::qWaitFor([&] { return !finished.isEmpty(); }, 20000);
    }
    // Hidden temporary outputs left next to the outputs.
    QStringList hidden_entries(const QString &folder) const
    {
        // QDir::Hidden is needed because names that start with a dot are left out of a listing by
        // default on Unix. Only the given folder is searched, not its subfolders.
        return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
            .filter(QRegularExpression(QStringLiteral("^\\.")));
    }

private slots:
    void init()
    {
        media = std::make_unique<QTemporaryDir>();
        standin = std::make_unique<Mp4BoxStandIn>();
        // After the folders above: it holds only what the jobs leave.
        temp = std::make_unique<testing::PrivateTempFolder>();
        QVERIFY(media->isValid() && temp->isValid());
        // Set up before the tab and released after close_tab(), so the scripted answers are there
        // for as long as the tab is.
        dialogs = std::make_unique<ScriptedDialogs>();
        creator_list = {{QStringLiteral("00:00:00.000"), QStringLiteral("Intro")},
                        {QStringLiteral("00:00:05.000"), QStringLiteral("Middle")}};
        make_tab();
        tab->set_chapter_source([this] { return creator_list; });
    }

    void cleanup()
    {
        close_tab();
        // No job leaves a temporary file behind, of its own or next to an
        // output.
        const QStringList left = temp->entries() + hidden_entries(media->path());
        dialogs.reset();
        temp.reset();
        standin.reset();
        media.reset();
        // Comes last because a failing QVERIFY2 returns from the function at once; any earlier and
        // the resets would be skipped.
        QVERIFY2(left.isEmpty(), qPrintable(left.join(',')));
    }

    void each_action_on_three_files_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QStringList>("outputs"); // "name=content"
        const QByteArray with_chapters = testing::make_test_mp4({{0, "Old one"}, {2000, "Old two"}});
        QTest::newRow("the Creator's chapter list")
            << int(JobAction::AddChapterList)
            << QStringList{"Done: 2 chapters", "Done: 2 chapters", "Done: 2 chapters"}
            << QStringList{"a_with_chapters.mp4=00:00:00.000|Intro;00:00:05.000|Middle",
                           "b_with_chapters.m4b=00:00:00.000|Intro;00:00:05.000|Middle",
                           "c_with_chapters.mov=00:00:00.000|Intro;00:00:05.000|Middle"};
        // Chapters start at 0, 10, 20 minutes and so on, as long as the start lies within the
        // file. 25 minutes give starts at 0, 10 and 20, so three chapters; 12 minutes give 0 and
        // 10; 5 minutes give only the one at 0.
        QTest::newRow("chapters every 10 minutes, each file to its own end")
            << int(JobAction::AddChaptersEvery)
            << QStringList{"Done: 3 chapters", "Done: 2 chapters", "Done: 1 chapters"}
            << QStringList{"a_with_chapters.mp4=00:00:00.000|Chapter 1;00:10:00.000|Chapter 2;"
                           "00:20:00.000|Chapter 3",
                           "b_with_chapters.m4b=00:00:00.000|Chapter 1;00:10:00.000|Chapter 2",
                           "c_with_chapters.mov=00:00:00.000|Chapter 1"};
        // Nothing after the "=" means that the output is a readable MP4 file with no chapters
        // left, as content_of() gives it. Here the state carries no chapter count.
        QTest::newRow("remove chapters")
            << int(JobAction::RemoveChapters) << QStringList{"Done", "Done", "Done"}
            << QStringList{"a_no_chapters.mp4=", "b_no_chapters.m4b=", "c_no_chapters.mov="};
        // The text file separates time and name by a space, where the MP4 rows use "|". The second
        // start, 2000 in the input, is in milliseconds and comes out as 00:00:02.000.
        QTest::newRow("extract chapters")
            << int(JobAction::ExtractChapters)
            << QStringList{"Done: 2 chapters", "Done: 2 chapters", "Done: 2 chapters"}
            << QStringList{"a_chapters.txt=00:00:00.000 Old one;00:00:02.000 Old two",
                           "b_chapters.txt=00:00:00.000 Old one;00:00:02.000 Old two",
                           "c_chapters.txt=00:00:00.000 Old one;00:00:02.000 Old two"};
    }

    void each_action_on_three_files()
    {
        QFETCH(int, action);
        QFETCH(QStringList, states);
        QFETCH(QStringList, outputs);
        const bool adds = adds_chapters(JobAction(action));
        // The adding actions work on files without chapters; 25, 12 and 5
        // minutes long.
        const QList<qint64> minutes{25, 12, 5};
        QStringList inputs;
        int i = 0;
        for (const char *name : {"a.mp4", "b.m4b", "c.mov"}) {
            // The length is given in milliseconds, so 25 minutes become 1500000. Only the interval
            // action's expected chapters depend on it.
            const QByteArray bytes =
                adds ? testing::make_test_mp4({}, {}, {{"title", "Kept"}}, minutes[i] * 60000)
                     : testing::make_test_mp4({{0, "Old one"}, {2000, "Old two"}}, {},
                                              {{"title", "Kept"}});
            inputs << make(QString::fromLatin1(name), bytes);
            ++i;
        }
        // The interval is set whatever the action is; only the row for chapters every 10 minutes
        // has expectations that follow from it.
        QVERIFY(run_batch(inputs, JobAction(action), [](AddJobsDialog *dialog) {
            dialog->set_interval_minutes(10);
        }));
        QCOMPARE(state_column(), states);
        QCOMPARE(rows().value(0).section(QLatin1Char('|'), 0, 0), QStringLiteral("a.mp4"));
        // The output cell shows the bare file name, not its path, so it can be compared with the
        // part before the "=".
        QCOMPARE(rows().value(0).section(QLatin1Char('|'), 3, 3), outputs[0].section(QLatin1Char('='), 0, 0));
        for (const QString &output : outputs) {
            const QString name = output.section(QLatin1Char('='), 0, 0);
            // The name is put back in front of the content so that a mismatch shows which of the
            // three files is wrong.
            QCOMPARE(name + QLatin1Char('=') + content_of(path(name)), output);
        }
        QCOMPARE(status(), QStringLiteral("3 done, 0 failed, 0 skipped"));
        // None of the outputs exists beforehand, so the batch must run without asking anything.
        QVERIFY2(dialogs->calls().isEmpty(), qPrintable(dialogs->summary()));
        QVERIFY(!queue()->running());
    }

    // A file MP4Box cannot read fails; the jobs after it run; the summary
    // counts it, and its MP4Box message is one click away.
    void failure_in_the_middle()
    {
        const QByteArray chaptered = testing::make_test_mp4({{0, "Old"}});
        const QStringList inputs{make(QStringLiteral("one.mp4"), chaptered),
                                 make(QStringLiteral("broken.mp4"), "not a movie at all"),
                                 make(QStringLiteral("three.m4b"), chaptered)};
        QVERIFY(run_batch(inputs, JobAction::RemoveChapters));
        QCOMPARE(state_column(),
                 (QStringList{"Done", "Failed: Not an MP4 file", "Done"}));
        QCOMPARE(status(), QStringLiteral("2 done, 1 failed, 0 skipped"));
        QCOMPARE(content_of(path(QStringLiteral("three_no_chapters.m4b"))), QString());
        // A failed job must not leave a file under the output's name, not even an empty or partial
        // one.
        QVERIFY(!QFileInfo::exists(path(QStringLiteral("broken_no_chapters.mp4"))));

        QTableView *table = tab->table();
        table->setCurrentIndex(table->model()->index(0, 0));
        // The details button follows the current row: there is nothing to show for a job that is
        // done, so it is enabled only once the failed row is chosen.
        QVERIFY(!button("job_details")->isEnabled());
        table->setCurrentIndex(table->model()->index(1, 0));
        QVERIFY(button("job_details")->isEnabled());
        button("job_details")->click();
        // The second way to the same message, here from the state column. The button and the
        // double click must each open one error dialog, which makes the two calls checked below.
        emit table->doubleClicked(table->model()->index(1, 2));
        QCOMPARE(dialogs->calls().size(), 2);
        for (const testing::DialogCall &call : dialogs->calls()) {
            QCOMPARE(call.kind, QStringLiteral("error"));
            QVERIFY2(call.text.startsWith(QStringLiteral("broken.mp4 is not a media file.")),
                     qPrintable(call.text));
            QVERIFY2(call.details.contains(QStringLiteral("File has no movie")), qPrintable(call.details));
        }
    }

    // Cancel stops the running job only (an older output it would have
    // replaced stays), Cancel All the rest.
    void cancel_the_running_job_then_all()
    {
        standin->script_pace(40, 100);
        QStringList inputs;
        for (const char *name : {"one.mp4", "two.mp4", "three.mp4", "four.mp4"})
            inputs << make(QString::fromLatin1(name), testing::make_test_mp4({{0, "Old"}}));
        const QString older = make(QStringLiteral("one_no_chapters.mp4"), OLDER);
        dialogs->answer_choice(0); // replace existing outputs
        // Not run_batch(), which would wait for the queue to end; this test has to act while the
        // jobs are still running.
        tab->open_add_dialog(inputs, JobAction::RemoveChapters)->accept();
        QVERIFY(queue()->running());
        // MP4Box is writing: it has reported how far it is.
        const auto writing = [&](int row) {
            // value() gives a default entry for a row that does not exist, so polling is harmless
            // before the row is there. Stage, percentage and table cell must all agree, which
            // shows that the progress has reached the table as well as the queue.
            const JobEntry entry = queue()->entries().value(row);
            return entry.stage.startsWith(QLatin1String("Writing")) && entry.percent >= 0
                   && state_column().value(row).startsWith(QLatin1String("Running "));
        };
        QTRY_VERIFY_WITH_TIMEOUT(writing(0), 10000);
        QVERIFY(button("cancel_job")->isEnabled());
        button("cancel_job")->click();
        // The second job reaching its write shows that cancelling the first stopped only that one
        // and the queue moved on.
        QTRY_VERIFY_WITH_TIMEOUT(writing(1), 10000);
        QCOMPARE(state_column().value(0), QStringLiteral("Cancelled"));
        QCOMPARE(testing::read_bytes(older), OLDER);

        button("cancel_all_jobs")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!queue()->running(), 10000);
        QCOMPARE(state_column(), (QStringList{"Cancelled", "Cancelled", "Cancelled", "Cancelled"}));
        // The cancelled count appears here as a fourth figure; the summaries of batches without
        // cancelled jobs do not have it.
        QCOMPARE(status(), QStringLiteral("0 done, 0 failed, 0 skipped, 4 cancelled"));
        // Removing chapters starts MP4Box once per job. Two starts for four jobs mean that the
        // third and fourth were cancelled while waiting, without ever starting it.
        QCOMPARE(standin->invocations().size(), 2); // the write, twice
        QCOMPARE(testing::read_bytes(older), OLDER);
        // The four inputs and the one older output: neither cancelled write has left a file.
        // Hidden files are not in this listing; cleanup() looks for those.
        QCOMPARE(QDir(media->path()).entryList(QDir::Files).size(), 5);
        QVERIFY(!button("cancel_job")->isEnabled());
        QVERIFY(!button("cancel_all_jobs")->isEnabled());
    }

    void files_that_have_chapters_data()
    {
        QTest::addColumn<bool>("skip");
        QTest::newRow("skipped") << true;
        QTest::newRow("their chapters replaced, without a question") << false;
    }

    void files_that_have_chapters()
    {
        QFETCH(bool, skip);
        // The second file has its chapter in the second argument of make_test_mp4() and nothing in
        // the first. It must count as having chapters all the same.
        const QStringList inputs{make(QStringLiteral("plain.mp4"), testing::make_test_mp4()),
                                 make(QStringLiteral("chaptered.mp4"),
                                      testing::make_test_mp4({}, {{0, "Track"}}))};
        QVERIFY(run_batch(inputs, JobAction::AddChapterList,
                          [skip](AddJobsDialog *dialog) { dialog->set_skip_with_chapters(skip); }));
        QVERIFY2(dialogs->calls().isEmpty(), qPrintable(dialogs->summary()));
        const QString replaced = path(QStringLiteral("chaptered_with_chapters.mp4"));
        if (skip) {
            QCOMPARE(state_column(), (QStringList{"Done: 2 chapters", "Skipped: Already has chapters"}));
            QCOMPARE(status(), QStringLiteral("1 done, 0 failed, 1 skipped"));
            QVERIFY(!QFileInfo::exists(replaced));
        } else {
            QCOMPARE(state_column(), (QStringList{"Done: 2 chapters", "Done: 2 chapters"}));
            QCOMPARE(content_of(replaced), QStringLiteral("00:00:00.000|Intro;00:00:05.000|Middle"));
        }
    }

    // One question for the whole batch, before it starts; what the user
    // agreed to replace stays as it was when the new file fails.
    void existing_outputs_data()
    {
        // The index of the chosen answer: 0 replaces, 1 skips, and -1 closes the question without
        // choosing.
        QTest::addColumn<int>("choice");
        QTest::addColumn<bool>("write_fails");
        QTest::addColumn<QStringList>("states");
        QTest::addColumn<QString>("summary");
        QTest::newRow("replace existing outputs")
            << 0 << false << QStringList{"Done", "Done", "Done"} << "3 done, 0 failed, 0 skipped";
        // Skipping concerns only the files whose output exists. The third has none, so it is still
        // processed.
        QTest::newRow("skip them")
            << 1 << false
            << QStringList{"Skipped: Output exists", "Skipped: Output exists", "Done"}
            << "1 done, 0 failed, 2 skipped";
        QTest::newRow("replace, and every write fails")
            << 0 << true
            << QStringList{"Failed: MP4Box failed: Error: no space left on device",
                           "Failed: MP4Box failed: Error: no space left on device",
                           "Failed: MP4Box failed: Error: no space left on device"}
            << "0 done, 3 failed, 0 skipped";
        QTest::newRow("question closed: nothing is queued") << -1 << false << QStringList() << "Ready";
    }

    void existing_outputs()
    {
        QFETCH(int, choice);
        QFETCH(bool, write_fails);
        QFETCH(QStringList, states);
        QFETCH(QString, summary);
        const QByteArray chaptered = testing::make_test_mp4({{0, "Old"}});
        const QStringList inputs{make(QStringLiteral("one.mp4"), chaptered),
                                 make(QStringLiteral("two.mp4"), chaptered),
                                 make(QStringLiteral("three.mp4"), chaptered)};
        // Only the first two are written beforehand; the third is just a path. That is why the
        // question speaks of 2 outputs.
        const QStringList outputs{make(QStringLiteral("one_no_chapters.mp4"), OLDER),
                                  make(QStringLiteral("two_no_chapters.mp4"), OLDER),
                                  path(QStringLiteral("three_no_chapters.mp4"))};
        // The message turns up in the state cell after "Failed: MP4Box failed: ", without its
        // final newline.
        if (write_fails)
            standin->script_failure(1, "Error: no space left on device\n", true, QStringLiteral("add"));
        dialogs->answer_choice(choice);
        const bool ran = run_batch(inputs, JobAction::RemoveChapters);
        QCOMPARE(ran, choice >= 0);

        // Two existing outputs, one question. Checking the count first also keeps the [0] below
        // from reading an empty list.
        QCOMPARE(dialogs->calls().size(), 1);
        const testing::DialogCall question = dialogs->calls()[0];
        QCOMPARE(question.kind, QStringLiteral("choose"));
        QCOMPARE(question.title, QStringLiteral("Existing Outputs"));
        QCOMPARE(question.choices,
                 (QStringList{"Replace existing outputs", "Skip them"}));
        QCOMPARE(question.text,
                 QStringLiteral("2 outputs of these jobs exist already:\n%1\n%2\n\nReplace them, or "
                                "skip those files? An output is replaced only once its new file "
                                "has been checked.")
                     .arg(QDir::toNativeSeparators(outputs[0]), QDir::toNativeSeparators(outputs[1])));
        QCOMPARE(state_column(), states);
        QCOMPARE(status(), summary);
        // A replaced output has no chapters and so reads as an empty string. After skipping,
        // closing the question or a failed write, the older bytes must still be there.
        const bool replaced = choice == 0 && !write_fails;
        for (int i = 0; i < 2; ++i)
            QCOMPARE(content_of(outputs[i]), replaced ? QString() : QString::fromLatin1(OLDER));
        // The third output appears whenever the batch ran and its writes succeeded, whether the
        // answer was to replace or to skip.
        QCOMPARE(QFileInfo::exists(outputs[2]), choice >= 0 && !write_fails);
        // Closed without a choice, the dialog stays for another try.
        QCOMPARE(tab->add_dialog() != nullptr, choice < 0);
    }

    // A file that appears at an output while the batch runs is replaced
    // only when the user says so: one question, from the tab.
    void output_appearing_during_the_batch_data()
    {
        QTest::addColumn<bool>("replace");
        QTest::newRow("kept") << false;
        QTest::newRow("replaced") << true;
    }
    void output_appearing_during_the_batch()
    {
        QFETCH(bool, replace);
        const QByteArray chaptered = testing::make_test_mp4({{0, "Old"}});
        const QStringList inputs{make(QStringLiteral("one.mp4"), chaptered),
                                 make(QStringLiteral("two.mp4"), chaptered)};
        make(QStringLiteral("one_no_chapters.mp4"), OLDER);
        const QString appearing = path(QStringLiteral("two_no_chapters.mp4"));
        standin->script_appearing_file(appearing);
        dialogs->answer_choice(0); // replace existing outputs
        dialogs->answer_yes_no(replace);
        QVERIFY(run_batch(inputs, JobAction::RemoveChapters));

        // The first call is the batch question about one_no_chapters.mp4, the second the one about
        // the new file. Agreeing to replace existing outputs does not cover a file that was not
        // there when the user agreed.
        QCOMPARE(dialogs->calls().size(), 2);
        QCOMPARE(dialogs->calls()[1].title, QStringLiteral("Output Appeared"));
        QVERIFY(dialogs->calls()[1].text.contains(QDir::toNativeSeparators(appearing)));
        QCOMPARE(state_column(), replace ? QStringList({"Done", "Done"})
                                         : QStringList({"Done", "Skipped: Output appeared"}));
        // Holds in both rows: when kept, the bytes are still "appeared" and both sides are true;
        // when replaced, they differ and both are false.
        QCOMPARE(testing::read_bytes(appearing) == QByteArray("appeared"), !replace);
    }

    void outputs_into_a_chosen_folder_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("made"); // in the output folder
        // In name order, as the sorted listing below returns them, not in job order: the movie is
        // queued before the book.
        QTest::newRow("remove") << int(JobAction::RemoveChapters)
                                << QStringList{"book_no_chapters.m4b", "movie_no_chapters.mp4"};
        QTest::newRow("extract") << int(JobAction::ExtractChapters)
                                 << QStringList{"book_chapters.txt", "movie_chapters.txt"};
    }

    void outputs_into_a_chosen_folder()
    {
        QFETCH(int, action);
        QFETCH(QStringList, made);
        const QByteArray chaptered = testing::make_test_mp4({{0, "Old"}});
        // Two files of one name from two folders write one output: the second
        // is skipped.
        const QStringList inputs{make(QStringLiteral("a/movie.mp4"), chaptered),
                                 make(QStringLiteral("b/book.m4b"), chaptered),
                                 make(QStringLiteral("b/movie.mp4"), chaptered)};
        const QString out = path(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        dialogs->answer_file(out); // the folder dialog
        QVERIFY(run_batch(inputs, JobAction(action),
                          [](AddJobsDialog *dialog) { dialog->choose_output_folder(); }));
        QCOMPARE(dialogs->calls().value(0).kind, QStringLiteral("folder"));
        QCOMPARE(state_column().value(2), QStringLiteral("Skipped: Another job writes the same output"));
        // Asks for hidden files as well, because cleanup() searches only the top of the media
        // folder and would miss a temporary output left in here.
        QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden, QDir::Name), made);
        // The source folders must hold just their inputs: with an output folder chosen, nothing is
        // written next to the originals.
        QCOMPARE(QDir(path(QStringLiteral("a"))).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"movie.mp4"});
        QCOMPARE(QDir(path(QStringLiteral("b"))).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{"book.m4b", "movie.mp4"}));
        QCOMPARE(status(), QStringLiteral("2 done, 0 failed, 1 skipped"));
    }

    void the_dialog_refuses_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("with_files");
        QTest::addColumn<QString>("name_template");
        QTest::addColumn<QString>("output_folder");
        QTest::addColumn<bool>("empty_list");
        // Compared as a prefix, so the note may go on after this text.
        QTest::addColumn<QString>("note"); // its start
        QTest::newRow("no files") << int(JobAction::RemoveChapters) << false << "" << "" << false
                                  << "No files to queue: add MP4 files or a folder.";
        QTest::newRow("empty chapter list") << int(JobAction::AddChapterList) << true << "" << ""
                                            << true << "The Creator's chapter list is empty.";
        QTest::newRow("unknown field in the names")
            << int(JobAction::AddChaptersEvery) << true << "Scene {x}" << "" << false
            << "Unknown field {x} in the name.";
        QTest::newRow("output folder missing")
            << int(JobAction::ExtractChapters) << true << "" << "/no/such/folder" << false
            << "The output folder does not exist: /no/such/folder";
    }

    void the_dialog_refuses()
    {
        QFETCH(int, action);
        QFETCH(bool, with_files);
        QFETCH(QString, name_template);
        QFETCH(QString, output_folder);
        QFETCH(bool, empty_list);
        QFETCH(QString, note);
        if (empty_list)
            creator_list.clear();
        const QStringList inputs =
            with_files ? QStringList{make(QStringLiteral("movie.mp4"), testing::make_test_mp4())}
                       : QStringList();
        AddJobsDialog *dialog = tab->open_add_dialog(inputs, JobAction(action));
        if (!name_template.isEmpty())
            dialog->set_name_template(name_template);
        dialog->set_output_folder(output_folder);
        // accept() is called directly, since a refusal keeps the dialog open with its reason in
        // note(). The checks after it show that the refusal comes before anything is queued and
        // before MP4Box is started.
        dialog->accept();
        QVERIFY2(dialog->note().startsWith(note), qPrintable(dialog->note()));
        QVERIFY(tab->add_dialog());
        QVERIFY(queue()->entries().isEmpty());
        QVERIFY(standin->invocations().isEmpty());
    }

    // Files and folders dropped on the tab, or picked with its buttons, open
    // the dialog with the MP4 files among them.
    void drops_and_pickers_fill_the_dialog()
    {
        const QByteArray chaptered = testing::make_test_mp4({{0, "Old"}});
        const QString first = make(QStringLiteral("season/ep 1.mp4"), chaptered);
        const QString second = make(QStringLiteral("season/ep 2.m4v"), chaptered);
        make(QStringLiteral("season/cover.jpg"), "jpeg");
        const QString notes = make(QStringLiteral("notes.txt"), "text");

        // The events keep only a pointer to this object, so it has to outlive both of them.
        // sendEvent() delivers at once, which makes objects on the stack sufficient.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path(QStringLiteral("season"))), QUrl::fromLocalFile(notes)});
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tab, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(tab, &drop);
        AddJobsDialog *dialog = tab->add_dialog();
        QVERIFY(dialog);
        QCOMPARE(dialog->files(), (QStringList{first, second}));
        // The comparison is exact: notes.txt, dropped by itself, is named, while cover.jpg, merely
        // found inside the dropped folder, is left out without a word.
        QCOMPARE(dialog->note(), QStringLiteral("Left out (not MP4 files): notes.txt"));

        // The tab's "Add Files…" adds to the open dialog, each file once.
        const QString third = make(QStringLiteral("other.mov"), chaptered);
        // The first file is already in the dialog. Picking it again must not list it twice, so
        // three files are expected, not four.
        dialogs->answer_files({third, first});
        button("add_job_files")->click();
        QCOMPARE(dialogs->calls().value(0).kind, QStringLiteral("open_files"));
        QCOMPARE(tab->add_dialog(), dialog);
        QCOMPARE(dialog->files(), (QStringList{first, second, third}));
        dialog->set_action(JobAction::RemoveChapters);
        // No paths are passed, yet three jobs get done: open_add_dialog() returns the dialog that
        // is already open, with the files it has collected.
        QVERIFY(run_batch({}, JobAction::RemoveChapters));
        QCOMPARE(status(), QStringLiteral("3 done, 0 failed, 0 skipped"));
    }
};

// Provides main() with the application object that the widgets need. The .moc file has to be
// included here because the Q_OBJECT class is defined in a .cpp file, not in a header.
QTEST_MAIN(TestJobsTab)
#include "test_jobs_tab.moc"
