// The job queue against a real MP4Box when one is on the search path: a batch
// of three small files made by ffmpeg (a video, an audio book, a QuickTime
// movie, each with two old chapters and its own length) for each action,
// read back with ffprobe. Skips as a whole, visibly, when MP4Box, ffmpeg or
// ffprobe is missing.

#include "core/jobs/job_queue.h"
#include "core/mp4/mp4box_runner.h"
#include "gui/jobs/jobs_tab.h"
#include "scripted_dialogs.h"
#include "standin.h"
#include "widget_helpers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>

using namespace sorvane;

namespace {

// Puts small real media files through the job queue and checks the results with an independent
// reader. initTestCase() makes three source files once, and each data row works on fresh copies of
// them in its own folder. There a JobsTab runs one action over the batch, and the test compares
// each output, the untouched inputs and the number of files left behind. The helpers turn a failed
// program or read into an empty optional or a marker text, so that a failure cannot pass for an
// expected result.
const QString MP4BOX = QStringLiteral("mp4box");

// Runs a program to its end; its standard output, or nothing on failure.
std::optional<QByteArray> run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    // A program that cannot start, runs over two minutes, crashes or returns an error code counts
    // as failed. The exit status is checked before the code because the code means nothing after a
    // crash. Success with no output still gives a filled optional, so QVERIFY(run(...)) works for
    // ffmpeg calls that print nothing.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        qWarning("%s %s failed: %s", qPrintable(program), qPrintable(args.join(QLatin1Char(' '))),
                 process.readAllStandardError().constData());
        return std::nullopt;
    }
    return process.readAllStandardOutput();
}

// The chapters ffprobe reads from a file, as "start_ms|title".
QStringList probed_chapters(const QString &file)
{
    const auto json = run(QStringLiteral("ffprobe"),
                          {QStringLiteral("-v"), QStringLiteral("error"),
                           QStringLiteral("-show_chapters"), QStringLiteral("-of"),
                           QStringLiteral("json"), file});
    // The marker keeps a failed probe apart from a file without chapters. The "remove" row expects
    // an empty list and would otherwise pass on a failure.
    if (!json)
        return {QStringLiteral("<ffprobe failed>")};
    QStringList chapters;
    // If the output has no "chapters" array, this gives an empty one and so an empty list.
    const QJsonArray array =
        QJsonDocument::fromJson(*json).object().value(QStringLiteral("chapters")).toArray();
    for (const QJsonValue &chapter : array) {
        const QJsonObject object = chapter.toObject();
        const double start = object.value(QStringLiteral("start_time")).toString().toDouble();
        // Rounding keeps a product just below a whole millisecond from losing one: "1.000000"
        // becomes "1000|Old two". The title is filled in last, so a percent sign in it is not
        // taken for a placeholder.
        chapters << QStringLiteral("%1|%2").arg(std::llround(start * 1000)).arg(
            object.value(QStringLiteral("tags")).toObject().value(QStringLiteral("title")).toString());
    }
    return chapters;
}

// The marker for an unreadable file is 12 bytes and a SHA-1 digest is 20, so an input that
// vanishes during a run cannot match the hash taken before it.
QByteArray file_hash(const QString &path)
{
    QFile file(path);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    if (!file.open(QIODevice::ReadOnly) || !hash.addData(&file))
        return QByteArray("<unreadable>");
    return hash.result();
}

} // namespace

class TestRealMp4BoxJobs : public QObject {
    Q_OBJECT

    QTemporaryDir made; // the files as ffmpeg made them
    // The order matters: initTestCase() makes the 150 s video, the 70 s audio and the 30 s video
    // by index.
    QStringList names{QStringLiteral("one.mp4"), QStringLiteral("two.m4b"),
                      QStringLiteral("three.mov")};

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips every test of the class. The program is looked up first,
        // because the next step runs it.
        if (QStandardPaths::findExecutable(MP4BOX).isEmpty())
            QSKIP("No MP4Box on the PATH: the job queue's tests against a real MP4Box are skipped");
        const auto version =
            testing::wait_for(run_mp4box_command(MP4BOX, {QStringLiteral("-version")}));
        // The name is looked for in both output streams, so it does not matter which one the
        // version text goes to.
        if (!version
            || !(version->standard_output + version->standard_error).contains(QStringLiteral("GPAC")))
            QSKIP("The mp4box on the PATH is not GPAC's MP4Box: the tests against it are skipped");
        if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()
            || QStandardPaths::findExecutable(QStringLiteral("ffprobe")).isEmpty())
            QSKIP("No ffmpeg and ffprobe on the PATH to make test files: the job queue's tests "
                  "against a real MP4Box are skipped");

        QVERIFY(made.isValid());
        const QString metadata = made.filePath(QStringLiteral("metadata.txt"));
        // The time base makes START and END milliseconds. The last old chapter ends at 3 s, far
        // before the end of each file, so chapters added up to a file's end cannot be taken from
        // these times.
        QVERIFY(testing::write_bytes(metadata, ";FFMETADATA1\n"
                                               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=1000\n"
                                               "title=Old one\n"
                                               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=3000\n"
                                               "title=Old two\n"));
        // 150 s, 70 s and 30 s long.
        const auto video = [](int seconds) {
            return QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                               QStringLiteral("testsrc=duration=%1:size=64x48:rate=5").arg(seconds)};
        };
        const QStringList audio{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                QStringLiteral("sine=frequency=440:duration=70"),
                                QStringLiteral("-c:a"), QStringLiteral("aac")};
        // These arguments must follow the generated media's own "-i". That makes the media input
        // 0, which supplies the streams, and the metadata file input 1, which supplies the
        // chapters.
        const QStringList chapters{QStringLiteral("-i"), metadata, QStringLiteral("-map"),
                                   QStringLiteral("0"), QStringLiteral("-map_chapters"),
                                   QStringLiteral("1")};
        // "-y" overwrites without asking, so ffmpeg does not wait for an answer. With only errors
        // logged, the warning from run() stays short.
        const QStringList quiet{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y")};
        QVERIFY(run(QStringLiteral("ffmpeg"),
                    quiet + video(150) + chapters + QStringList{made.filePath(names[0])}));
        // The container is named here and not left to be chosen from the .m4b extension.
        QVERIFY(run(QStringLiteral("ffmpeg"),
                    quiet + audio + chapters
                        + QStringList{QStringLiteral("-f"), QStringLiteral("ipod"),
                                      made.filePath(names[1])}));
        QVERIFY(run(QStringLiteral("ffmpeg"),
                    quiet + video(30) + chapters + QStringList{made.filePath(names[2])}));
        // Confirms the old chapters before any job runs, so a later mismatch points to the queue
        // and not to the source files.
        for (const QString &name : std::as_const(names))
            QCOMPARE(probed_chapters(made.filePath(name)),
                     (QStringList{QStringLiteral("0|Old one"), QStringLiteral("1000|Old two")}));
    }

    void each_action_data()
    {
        QTest::addColumn<int>("action");
        QTest::addColumn<QStringList>("outputs"); // "name=what ffprobe or the file shows"
        QTest::addColumn<bool>("skip_with_chapters");
        QTest::addColumn<QString>("status");
        const QString all_done = QStringLiteral("3 done, 0 failed, 0 skipped");
        QTest::newRow("the chapter list")
            << int(JobAction::AddChapterList)
            << QStringList{"one_with_chapters.mp4=0|Intro;10000|Second",
                           "two_with_chapters.m4b=0|Intro;10000|Second",
                           "three_with_chapters.mov=0|Intro;10000|Second"}
            << false << all_done;
        // With no outputs listed, the folder count at the end must equal the three inputs, which
        // shows that skipping writes nothing.
        QTest::newRow("the chapter list, skipping files with chapters")
            << int(JobAction::AddChapterList) << QStringList() << true
            << QStringLiteral("0 done, 0 failed, 3 skipped");
        // Starts are 60000 ms apart and stay inside the file. 150 s gives 0, 60000 and 120000, as
        // 180000 is past the end; 70 s gives 0 and 60000; 30 s gives only 0.
        QTest::newRow("every minute, to each file's end")
            << int(JobAction::AddChaptersEvery)
            << QStringList{"one_with_chapters.mp4=0|Chapter 1;60000|Chapter 2;120000|Chapter 3",
                           "two_with_chapters.m4b=0|Chapter 1;60000|Chapter 2",
                           "three_with_chapters.mov=0|Chapter 1"}
            << false << all_done;
        // Nothing after the equals sign means that ffprobe must read the file and find no
        // chapters.
        QTest::newRow("remove") << int(JobAction::RemoveChapters)
                                << QStringList{"one_no_chapters.mp4=", "two_no_chapters.m4b=",
                                               "three_no_chapters.mov="}
                                << false << all_done;
        QTest::newRow("extract")
            << int(JobAction::ExtractChapters)
            << QStringList{"one_chapters.txt=00:00:00.000 Old one;00:00:01.000 Old two",
                           "two_chapters.txt=00:00:00.000 Old one;00:00:01.000 Old two",
                           "three_chapters.txt=00:00:00.000 Old one;00:00:01.000 Old two"}
            << false << all_done;
    }

    void each_action()
    {
        QFETCH(int, action);
        QFETCH(QStringList, outputs);
        QFETCH(bool, skip_with_chapters);
        QFETCH(QString, status);
        QTemporaryDir dir;
        QStringList inputs;
        QList<QByteArray> hashes;
        for (const QString &name : std::as_const(names)) {
            inputs << dir.filePath(name);
            // Jobs work on copies, so the files in made stay as they were for the next row.
            QVERIFY(QFile::copy(made.filePath(name), inputs.last()));
            hashes << file_hash(inputs.last());
        }

        // Declared before the window so that the temporary folder and the scripted dialogs outlive
        // it and the tab it owns.
        testing::PrivateTempFolder temp;
        testing::ScriptedDialogs dialogs;
        QTabWidget window;
        auto *tab = new JobsTab(&window);
        window.addTab(tab, QStringLiteral("  Jobs  "));
        JobOptions options;
        options.action = JobAction(action);
        // The list and the interval are set for every row, and the action decides which one
        // counts: the "every minute" row must give "Chapter 1" and not "Intro".
        options.chapters = {{QStringLiteral("00:00:00.000"), QStringLiteral("Intro")},
                            {QStringLiteral("00:00:10.000"), QStringLiteral("Second")}};
        options.interval_ms = 60000;
        options.skip_with_chapters = skip_with_chapters; // every file has chapters
        // The spy must exist before the jobs are added, or an early signal would go uncounted.
        QSignalSpy finished(tab->queue(), &JobQueue::finished);
        QVERIFY(tab->add_jobs(inputs, options));
        QVERIFY(finished.wait(120000));
        // One signal for the whole batch, not one for each of its three jobs.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(testing::status_text(tab), status);
        QVERIFY2(dialogs.calls().isEmpty(), qPrintable(dialogs.summary()));

        // The text before the first equals sign is the file name. What the file shows is joined to
        // it again and compared whole, so a mismatch also prints which file it was.
        for (const QString &output : std::as_const(outputs)) {
            const QString name = output.section(QLatin1Char('='), 0, 0);
            const QString path = dir.filePath(name);
            // Trimming drops the final line break, which would otherwise become a trailing
            // semicolon. Two lines of an extracted list turn into "00:00:00.000 Old
            // one;00:00:01.000 Old two".
            const QString shown =
                name.endsWith(QLatin1String(".txt"))
                    ? QString::fromUtf8(testing::read_bytes(path)).trimmed().replace(QLatin1Char('\n'), QLatin1Char(';'))
                    : probed_chapters(path).join(QLatin1Char(';'));
            QCOMPARE(name + QLatin1Char('=') + shown, output);
        }
        // No action may change an input by a single byte; results go to new files beside it.
        for (int i = 0; i < inputs.size(); ++i)
            QCOMPARE(file_hash(inputs[i]), hashes[i]);
        // Inputs and outputs, nothing else: no temporary file is left.
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).size(),
                 inputs.size() + outputs.size());
        // The tab still exists here, so temporary files must be gone when the run ends and not
        // only when the tab is destroyed.
        QVERIFY2(temp.entries().isEmpty(), qPrintable(temp.entries().join(',')));
    }
};

QTEST_MAIN(TestRealMp4BoxJobs)
#include "test_real_mp4box_jobs.moc"
