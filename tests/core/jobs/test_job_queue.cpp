// The job queue without a window: which files a batch takes, where its
// outputs go, what add() makes of jobs that are there already, chapters every
// N minutes from each file's own duration, waiting for a tab's command, and a
// queue that goes away while a job runs.

#include "core/jobs/job_inputs.h"
#include "core/jobs/job_options.h"
#include "core/jobs/job_queue.h"
#include "core/mp4/mp4_command_lock.h"
#include "core/mp4/mp4_chapter_reader.h"
#include "core/mp4/mp4box_runner.h"

#include "standin.h"
#include "test_helpers.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace sorvane;
using sorvane::testing::Mp4BoxStandIn;

namespace {

// "time|name" of the chapter list of the file at path.
QStringList chapters_of(const QString &path)
{
    const Result<Mp4ChapterFile> file = read_mp4_chapters(path);
    if (!file)
        return {QStringLiteral("<unreadable>")};
    return testing::chapter_rows(file->chapter_list.value_or(ChapterList()));
}

QStringList states(const JobQueue &queue)
{
    QStringList result;
    for (const JobEntry &entry : queue.entries()) {
        static const char *const NAMES[] = {"waiting", "running", "done",
                                            "failed",  "cancelled", "skipped"};
        QString text = QString::fromLatin1(NAMES[int(entry.state)]);
        if (!entry.reason.isEmpty())
            text += QStringLiteral(": ") + entry.reason;
        result << text;
    }
    return result;
}

} // namespace

class TestJobQueue : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> media;
    std::unique_ptr<testing::PrivateTempFolder> temp;

    QString path(const QString &name) const { return media->filePath(name); }
    QString make(const QString &name, const QByteArray &bytes = testing::make_test_mp4())
    {
        const QString made = path(name);
        QDir().mkpath(QFileInfo(made).path());
        return testing::write_bytes(made, bytes) ? made : QString();
    }
    // Runs the queue until nothing is left to run.
    static bool run_to_end(JobQueue &queue)
    {
        QSignalSpy finished(&queue, &JobQueue::finished);
        return !queue.running() || finished.wait(20000);
    }

private slots:
    void init()
    {
        media = std::make_unique<QTemporaryDir>();
        temp = std::make_unique<testing::PrivateTempFolder>();
        QVERIFY(media->isValid() && temp->isValid());
    }

    void cleanup()
    {
        // No job leaves a temporary file of its own anywhere.
        QVERIFY2(temp->entries().isEmpty(), qPrintable(temp->entries().join(',')));
        media.reset();
        temp.reset();
    }

    void collects_inputs()
    {
        for (const char *name : {"episode 10.mp4", "episode 2.M4B", "notes.txt", "episode 1.mov",
                                 "sub/inner.mp4", ".hidden.mp4"})
            QVERIFY(!make(QString::fromLatin1(name)).isEmpty());
        const QString loose = make(QStringLiteral("other/loose.m4a"));
        // Names are sorted as the user's language sorts them (the tests run
        // in the C locale, which knows no order of numbers).
        const QLocale system_locale;
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        const auto restore = qScopeGuard([system_locale] { QLocale::setDefault(system_locale); });
        const JobInputs inputs = collect_job_inputs(
            {media->path(), loose, path(QStringLiteral("episode 1.mov")), path(QStringLiteral("gone.mp4")),
             path(QStringLiteral("notes.txt"))});
        // A folder: its own MP4-family files in the order a person reads
        // numbers; each file once; what is not an MP4 file is named.
        QCOMPARE(inputs.files, (QStringList{path(QStringLiteral("episode 1.mov")),
                                            path(QStringLiteral("episode 2.M4B")),
                                            path(QStringLiteral("episode 10.mp4")), loose}));
        QCOMPARE(inputs.left_out, (QStringList{QStringLiteral("gone.mp4"), QStringLiteral("notes.txt")}));
    }

    void output_paths_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QString>("folder"); // "" next to the input
        QTest::addColumn<QString>("output");
        QTest::newRow("add, next to the input") << int(JobAction::AddChapterList) << ""
                                                << "/in/book_with_chapters.m4b";
        QTest::newRow("every N, into a folder") << int(JobAction::AddChaptersEvery) << "/out"
                                                << "/out/book_with_chapters.m4b";
        QTest::newRow("remove, into a folder") << int(JobAction::RemoveChapters) << "/out"
                                               << "/out/book_no_chapters.m4b";
        QTest::newRow("extract, next to the input") << int(JobAction::ExtractChapters) << ""
                                                    << "/in/book_chapters.txt";
        QTest::newRow("extract, into a folder") << int(JobAction::ExtractChapters) << "/out"
                                                << "/out/book_chapters.txt";
    }

    void output_paths()
    {
        QFETCH(int, action);
        QFETCH(QString, folder);
        QFETCH(QString, output);
        JobOptions options;
        options.action = JobAction(action);
        options.output_folder = folder;
        QCOMPARE(job_output_path(QStringLiteral("/in/book.m4b"), options), output);
    }

    // The same job is not queued twice; two jobs that would write one output
    // (same names from two folders, into one folder) do not both run.
    void add_keeps_jobs_apart()
    {
        Mp4BoxStandIn standin;
        standin.script_pace(3, 200);
        const QString a = make(QStringLiteral("a/movie.mp4"), testing::make_test_mp4({{0, "A"}}));
        const QString b = make(QStringLiteral("b/movie.mp4"), testing::make_test_mp4({{0, "B"}}));
        const QString out = path(QStringLiteral("out"));
        QVERIFY(QDir().mkpath(out));
        Mp4CommandLock lock;
        JobQueue queue(&lock);
        JobOptions options;
        options.output_folder = out;
        const JobsAdded first = queue.add({a, b}, options);
        QCOMPARE(first.waiting, 1);
        QCOMPARE(first.skipped, 1);
        const JobsAdded again = queue.add({a}, options);
        QCOMPARE(again.already_queued, 1);
        QCOMPARE(again.waiting, 0);
        QCOMPARE(queue.entries().size(), 2);
        QVERIFY(run_to_end(queue));
        QCOMPARE(states(queue),
                 (QStringList{QStringLiteral("done"),
                              QStringLiteral("skipped: Another job writes the same output")}));
        QCOMPARE(queue.counts().summary(), QStringLiteral("1 done, 0 failed, 1 skipped"));
        QCOMPARE(chapters_of(QDir(out).filePath(QStringLiteral("movie_no_chapters.mp4"))),
                 QStringList());
        // Once the first has ended, the same job may run again.
        QCOMPARE(queue.add({a}, options).waiting, 1);
        QVERIFY(run_to_end(queue));
    }

    // A job never replaces another job's input: a Remove batch of a.m4a and
    // a_no_chapters.m4a that replaces existing outputs refuses, as it is
    // added, the job whose output is the other's input, and says which.
    void batch_never_replaces_another_jobs_input_data()
    {
        QTest::addColumn<bool>("output_first"); // a_no_chapters.m4a listed first
        QTest::newRow("a.m4a first") << false;
        QTest::newRow("a_no_chapters.m4a first") << true;
    }

    void batch_never_replaces_another_jobs_input()
    {
        QFETCH(bool, output_first);
        Mp4BoxStandIn standin;
        const QByteArray original = testing::make_test_mp4({{0, "Original"}});
        const QString a = make(QStringLiteral("a.m4a"), testing::make_test_mp4({{0, "A"}}));
        const QString a_no = make(QStringLiteral("a_no_chapters.m4a"), original);
        Mp4CommandLock lock;
        JobQueue queue(&lock);
        JobOptions options;
        options.action = JobAction::RemoveChapters;
        options.replace_existing = true; // "Replace" agreed for existing outputs
        const JobsAdded added = queue.add(output_first ? QStringList{a_no, a} : QStringList{a, a_no}, options);
        QCOMPARE(added.waiting, 1);
        QCOMPARE(added.skipped, 1);
        QVERIFY(run_to_end(queue));
        const QString refused =
            QStringLiteral("skipped: Its output is another job's input: a_no_chapters.m4a");
        QCOMPARE(states(queue), output_first ? (QStringList{QStringLiteral("done"), refused})
                                             : (QStringList{refused, QStringLiteral("done")}));
        QCOMPARE(testing::read_bytes(a_no), original);
        QCOMPARE(chapters_of(path(QStringLiteral("a_no_chapters_no_chapters.m4a"))), QStringList());

        // A later batch whose input a waiting job writes is refused as well.
        standin.script_pace(3, 300);
        QCOMPARE(queue.add({path(QStringLiteral("a_no_chapters_no_chapters.m4a"))}, options).waiting, 1);
        const QString b = make(QStringLiteral("b.m4a"), testing::make_test_mp4({{0, "B"}}));
        queue.add({b}, options);
        const JobsAdded later = queue.add({path(QStringLiteral("b_no_chapters.m4a"))}, options);
        QCOMPARE(later.skipped, 1);
        QCOMPARE(states(queue).last(),
                 QStringLiteral("skipped: Its input is another job's output: b_no_chapters.m4a"));
        QVERIFY(run_to_end(queue));
    }

    // A batch that replaces existing outputs replaces only the file that
    // stood there when it was added; files that appear at its outputs later
    // are replaced only if the user says so, asked once for the batch.
    void batch_and_outputs_that_appeared_later_data()
    {
        QTest::addColumn<int>("answer"); // -1: nobody to ask
        QTest::newRow("nobody asked: kept") << -1;
        QTest::newRow("asked once, No: kept") << 0;
        QTest::newRow("asked once, Yes: replaced") << 1;
    }
    void batch_and_outputs_that_appeared_later()
    {
        QFETCH(int, answer);
        Mp4BoxStandIn standin;
        standin.script_pace(4, 200);
        QStringList inputs;
        for (const char *name : {"first", "second", "third"})
            inputs << make(QLatin1String(name) + QLatin1String(".mp4"), testing::make_test_mp4({{0, name}}));
        const QString agreed = make(QStringLiteral("first_no_chapters.mp4"), "older, agreed");
        const QStringList later{path(QStringLiteral("second_no_chapters.mp4")),
                                path(QStringLiteral("third_no_chapters.mp4"))};
        Mp4CommandLock lock;
        JobQueue queue(&lock);
        QStringList asked;
        if (answer >= 0) {
            queue.set_asker([&](const QString &title, const QString &text) {
                asked << title + QLatin1Char('|') + text;
                return answer == 1;
            });
        }
        JobOptions options;
        options.action = JobAction::RemoveChapters;
        options.replace_existing = true;
        QCOMPARE(queue.add(inputs, options).waiting, 3);
        for (const QString &file : later)
            QVERIFY(testing::write_bytes(file, "appeared after the batch was added"));
        QVERIFY(run_to_end(queue));

        QCOMPARE(asked.size(), answer >= 0 ? 1 : 0);
        if (answer >= 0) {
            QVERIFY2(asked.first().startsWith(QStringLiteral("Output Appeared|")), qPrintable(asked.first()));
            QVERIFY(asked.first().contains(QDir::toNativeSeparators(later.first())));
        }
        QVERIFY(testing::read_bytes(agreed) != QByteArray("older, agreed"));
        QCOMPARE(states(queue).value(0), QStringLiteral("done"));
        for (int i = 0; i < later.size(); ++i) {
            if (answer == 1) {
                QCOMPARE(states(queue).value(i + 1), QStringLiteral("done"));
                QVERIFY(testing::read_bytes(later[i]) != QByteArray("appeared after the batch was added"));
            } else {
                QCOMPARE(states(queue).value(i + 1), QStringLiteral("skipped: Output appeared"));
                QCOMPARE(testing::read_bytes(later[i]), QByteArray("appeared after the batch was added"));
            }
        }
        // A later batch asks again.
        if (answer >= 0) {
            const QString fourth = make(QStringLiteral("fourth.mp4"), testing::make_test_mp4({{0, "D"}}));
            QCOMPARE(queue.add({fourth}, options).waiting, 1);
            QVERIFY(testing::write_bytes(path(QStringLiteral("fourth_no_chapters.mp4")), "appeared"));
            QVERIFY(run_to_end(queue));
            QCOMPARE(asked.size(), 2);
        }
    }

    // Each file gets chapters up to its own end; a file that has chapters is
    // skipped, or has them replaced, as the batch says.
    void chapters_every_n_minutes_per_file_data()
    {
        QTest::addColumn<bool>("skip_with_chapters");
        QTest::newRow("files with chapters skipped") << true;
        QTest::newRow("their chapters replaced") << false;
    }

    void chapters_every_n_minutes_per_file()
    {
        QFETCH(bool, skip_with_chapters);
        Mp4BoxStandIn standin;
        const QString long_one = make(QStringLiteral("long.m4b"),
                                      testing::make_test_mp4({}, {}, {}, 25 * 60000));
        const QString short_one = make(QStringLiteral("short.mp4"),
                                       testing::make_test_mp4({}, {}, {}, 10 * 60000 + 1));
        const QString chaptered = make(QStringLiteral("chaptered.mp4"),
                                       testing::make_test_mp4({{0, "Old"}}, {}, {}, 15 * 60000));
        Mp4CommandLock lock;
        JobQueue queue(&lock);
        JobOptions options;
        options.action = JobAction::AddChaptersEvery;
        options.interval_ms = 10 * 60000;
        options.name_template = QStringLiteral("Section {nn}");
        options.skip_with_chapters = skip_with_chapters;
        QCOMPARE(queue.add({long_one, short_one, chaptered}, options).waiting, 3);
        QVERIFY(run_to_end(queue));

        QCOMPARE(chapters_of(path(QStringLiteral("long_with_chapters.m4b"))),
                 (QStringList{"00:00:00.000|Section 01", "00:10:00.000|Section 02", "00:20:00.000|Section 03"}));
        QCOMPARE(chapters_of(path(QStringLiteral("short_with_chapters.mp4"))),
                 (QStringList{"00:00:00.000|Section 01", "00:10:00.000|Section 02"}));
        const QString third = path(QStringLiteral("chaptered_with_chapters.mp4"));
        if (skip_with_chapters) {
            QCOMPARE(states(queue).value(2), QStringLiteral("skipped: Already has chapters"));
            QVERIFY(!QFileInfo::exists(third));
        } else {
            QCOMPARE(states(queue).value(2), QStringLiteral("done: 2 chapters"));
            QCOMPARE(chapters_of(third),
                     (QStringList{"00:00:00.000|Section 01", "00:10:00.000|Section 02"}));
        }
        QCOMPARE(states(queue).value(0), QStringLiteral("done: 3 chapters"));
    }

    // A batch that adds a chapter list without chapters fails each file
    // before MP4Box writes anything.
    void an_empty_chapter_list_fails()
    {
        Mp4BoxStandIn standin;
        const QString input = make(QStringLiteral("movie.mp4"));
        Mp4CommandLock lock;
        JobQueue queue(&lock);
        JobOptions options;
        options.action = JobAction::AddChapterList;
        queue.add({input}, options);
        QVERIFY(run_to_end(queue));
        QCOMPARE(states(queue), QStringList{QStringLiteral("failed: No chapters to add")});
        QCOMPARE(standin.invocations(), QList<QStringList>()); // the input read in process
    }

    // A tab's command holds the lock: the queue waits for it, and refuses
    // nobody; once the queue holds the lock, a tab's command is told why it
    // cannot start.
    void waits_for_a_tab_command()
    {
        Mp4BoxStandIn standin;
        standin.script_pace(3, 300);
        const QString input = make(QStringLiteral("movie.mp4"), testing::make_test_mp4({{0, "A"}}));
        Mp4CommandLock lock;
        JobQueue queue(&lock);
        QObject tab;
        {
            Mp4Command tab_command = lock.begin(&tab);
            QVERIFY(tab_command);
            QCOMPARE(JobQueue::refusal(&lock), QString());
            queue.add({input}, JobOptions());
            QVERIFY(queue.running());
            QTest::qWait(50);
            QCOMPARE(states(queue), QStringList{QStringLiteral("waiting")});
            QVERIFY(standin.invocations().isEmpty());
        }
        QTRY_COMPARE(lock.owner(), static_cast<QObject *>(&queue));
        QCOMPARE(JobQueue::refusal(&lock),
                 QStringLiteral("The job queue is running: this command can run once the queue "
                                "has ended or is cancelled (Jobs tab)"));
        QVERIFY(!lock.begin(&tab));
        QVERIFY(run_to_end(queue));
        QCOMPARE(states(queue), QStringList{QStringLiteral("done")});
    }

    // The queue goes away while MP4Box writes: the write is stopped, nothing
    // of it stays, and no other job starts.
    void queue_destroyed_during_a_run()
    {
        Mp4BoxStandIn standin;
        standin.script_pace(5, 50, true);
        const QString first = make(QStringLiteral("one.mp4"), testing::make_test_mp4({{0, "A"}}));
        const QString second = make(QStringLiteral("two.mp4"), testing::make_test_mp4({{0, "B"}}));
        Mp4CommandLock lock;
        auto queue = std::make_unique<JobQueue>(&lock);
        queue->add({first, second}, JobOptions());
        QTRY_VERIFY_WITH_TIMEOUT(lock.running_pid() != 0 && standin.invocations().size() == 1, 10000);
        queue.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!lock.busy(), 5000);
        QTest::qWait(100);
        QCOMPARE(standin.invocations().size(), 1); // the write of the first
        QCOMPARE(QDir(media->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 (QStringList{QStringLiteral("one.mp4"), QStringLiteral("two.mp4")}));
    }
};

QTEST_GUILESS_MAIN(TestJobQueue)
#include "test_job_queue.moc"
