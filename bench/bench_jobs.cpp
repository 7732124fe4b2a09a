// The job queue end to end: 20 files of 50 MB or a little more each (whole
// loops of a clip), queued on the Jobs tab, against the MP4Box commands of
// the same jobs started bare one after the other (each job's one write: it
// reads its input and checks its output in process), writing the same
// outputs, for "Remove chapters" and for "Add chapter list" (whose files the
// bare runs take as prepared once, where each job of the queue makes its
// own). In runs of their own (it
// wakes the program up often), a 10 ms timer on the event loop measures how
// long the window could not answer while the queue runs: the longest gap
// between two of its ticks beyond the 10 ms.
//
// The files are made once with ffmpeg (a short clip with two chapters, then
// -stream_loop with stream copy; the others are copies) and kept in the work
// folder.

#include "bench_support.h"

#include "core/chapters/chapter_time.h"
#include "core/jobs/job_queue.h"
#include "core/mp4/mp4_command_lock.h"
#include "core/mp4/mp4_chapter_reader.h"
#include "core/mp4/mp4_jobs.h"
#include "gui/jobs/jobs_tab.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <QCoroTask>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace sorvane::bench {

namespace {

constexpr int FILES = 20;
constexpr qint64 FILE_BYTES = 50LL * 1024 * 1024;
constexpr int TICK_MS = 10;
constexpr int STALL_RUNS = 3; // runs of the queue that watch the window
constexpr int SETTLE_MS = 300;

bool run_quiet(const QString &program, const QStringList &args,
               const QString &working_directory = QString())
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(working_directory);
    process.start(program, args);
    if (!process.waitForStarted(-1) || !process.waitForFinished(-1))
        return false;
    process.readAll();
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The inputs, made when missing: "movie 01.mp4" ... "movie 20.mp4" in
// folder; empty when ffmpeg cannot make them.
QStringList inputs_in(const QString &folder, const QString &ffmpeg)
{
    QDir().mkpath(folder);
    const QDir dir(folder);
    QStringList inputs;
    for (int i = 1; i <= FILES; ++i)
        inputs << dir.filePath(QStringLiteral("movie %1.mp4").arg(i, 2, 10, QLatin1Char('0')));
    if (std::all_of(inputs.cbegin(), inputs.cend(),
                    [](const QString &input) { return QFileInfo(input).size() >= FILE_BYTES; }))
        return inputs;
    if (ffmpeg.isEmpty())
        return {};
    std::fprintf(stderr, "making %d files of 50 MB in %s with ffmpeg...\n", FILES,
                 qPrintable(folder));
    const QString clip = dir.filePath(QStringLiteral("clip.mp4"));
    const QString metadata = dir.filePath(QStringLiteral("chapters.ffmetadata"));
    QFile meta(metadata);
    if (!meta.open(QIODevice::WriteOnly)
        || meta.write(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=5000\ntitle=One\n"
                      "[CHAPTER]\nTIMEBASE=1/1000\nSTART=5000\nEND=10000\ntitle=Two\n") < 0)
        return {};
    meta.close();
    if (!run_quiet(ffmpeg, {"-y", "-v", "error", "-f", "lavfi", "-i",
                            "testsrc2=size=960x540:rate=25", "-f", "lavfi", "-i",
                            "sine=frequency=440:sample_rate=48000", "-t", "10", "-vf",
                            "noise=alls=30:allf=t", "-c:v", "libx264", "-preset", "ultrafast",
                            "-b:v", "12M", "-c:a", "aac", "-shortest", clip}))
        return {};
    const qint64 clip_size = QFileInfo(clip).size();
    if (clip_size <= 0)
        return {};
    const int loops = int(std::ceil(double(FILE_BYTES) / double(clip_size)));
    if (!run_quiet(ffmpeg, {"-y", "-v", "error", "-stream_loop", QString::number(loops - 1), "-i",
                            clip, "-i", metadata, "-map", "0", "-map_chapters", "1", "-c",
                            "copy", inputs[0]}))
        return {};
    for (int i = 1; i < FILES; ++i) {
        QFile::remove(inputs[i]);
        if (!QFile::copy(inputs[0], inputs[i]))
            return {};
    }
    QFile::remove(clip);
    QFile::remove(metadata);
    return inputs;
}

// Answers every question of a job with yes.
class YesQuestions final : public Mp4JobQuestions {
public:
    bool replace_output(const QString &) override { return true; }
    bool ask(const QString &, const QString &) override { return true; }
};

// Takes job through the steps the pipeline runs before MP4Box writes; false
// when the job would not write.
QCoro::Task<bool> prepare_job(Mp4Job &job)
{
    const Result<Mp4ChapterFile> input = read_mp4_chapters(job.input());
    if (!input)
        co_return false;
    YesQuestions yes;
    co_return !job.inspect_read(input.value(), yes) && !job.prepare();
}

// One bare run of a job: MP4Box's commands as the job runs them.
struct BareJob {
    QString input;
    QStringList write_arguments;
    QString working_directory;
    QString output;
};

// The longest the event loop went without a tick of a 10 ms timer, beyond
// the 10 ms, while it runs.
class StallWatch {
public:
    StallWatch()
    {
        timer_.setInterval(TICK_MS);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const qint64 now = clock_.nsecsElapsed();
            longest_ = std::max(longest_, double(now - last_) / 1e6 - TICK_MS);
            last_ = now;
        });
    }
    void start()
    {
        clock_.start();
        last_ = 0;
        timer_.start();
    }
    void stop() { timer_.stop(); }
    double longest_ms() const { return std::max(0.0, longest_); }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = 0;
    double longest_ = 0;
};

void not_measured(const QString &why)
{
    print_text_row({QStringLiteral("Job queue of %1 files").arg(FILES),
                    QStringLiteral("not measured: ") + why, QStringLiteral("–"),
                    QStringLiteral("–"), QStringLiteral("≤ 1.03×")});
}

} // namespace

void run_jobs(int runs, const QString &work_dir, const QString &mp4box)
{
    if (mp4box.isEmpty())
        return not_measured(QStringLiteral("no MP4Box found"));
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    const QString folder = QDir(work_dir).filePath(QStringLiteral("jobs"));
    const QStringList inputs = inputs_in(folder, ffmpeg);
    if (inputs.isEmpty())
        return not_measured(QStringLiteral("ffmpeg could not make the files"));
    // Leftovers of earlier versions of this benchmark.
    QDir(QDir(folder).filePath(QStringLiteral("bare"))).removeRecursively();

    ChapterList chapters;
    for (int i = 0; i < 20; ++i)
        chapters.append({ms_to_time(qint64(i) * 2000), QStringLiteral("Chapter %1").arg(i + 1)});

    BenchDialogs dialogs;
    JobsTab tab;
    tab.queue()->set_mp4box_path(mp4box);
    tab.resize(800, 600);
    tab.show();

    struct Action {
        QString name;
        JobOptions options;
        QList<BareJob> bare;
        std::vector<std::unique_ptr<Mp4Job>> jobs; // their private folders live as long
        QList<double> queue_ms, bare_ms, stalls_ms;
        int failures = 0;
    };
    std::vector<std::unique_ptr<Action>> actions;
    for (const JobAction kind : {JobAction::RemoveChapters, JobAction::AddChapterList}) {
        auto action = std::make_unique<Action>();
        action->options.action = kind;
        action->options.chapters = chapters;
        action->options.skip_with_chapters = false;
        action->options.replace_existing = true;
        action->name = kind == JobAction::RemoveChapters ? QStringLiteral("Remove chapters")
                                                         : QStringLiteral("Add chapter list (20)");
        for (int i = 0; i < FILES; ++i) {
            std::unique_ptr<Mp4Job> job;
            if (kind == JobAction::RemoveChapters)
                job = std::make_unique<RemoveChaptersJob>(mp4box, inputs[i]);
            else
                job = std::make_unique<AddChaptersJob>(mp4box, inputs[i], chapters);
            if (!QCoro::waitFor(prepare_job(*job)))
                return not_measured(QStringLiteral("a job stopped before its write"));
            BareJob bare;
            bare.input = inputs[i];
            // Where the queue puts it: the same folder, the same name (the
            // file system places a file's data by its folder).
            bare.output = job_output_path(inputs[i], action->options);
            bare.write_arguments = job->write_arguments(bare.output);
            bare.working_directory = job->working_directory();
            action->bare.append(bare);
            action->jobs.push_back(std::move(job));
        }
        actions.push_back(std::move(action));
    }

    // Each side starts on a settled disk: the outputs of the side before
    // are deleted, and what the file system does about that (its journal,
    // and on a disk mounted with "discard" telling the disk the blocks are
    // free) is done before the clock starts, not during the next side.
    const auto remove_outputs = [&](const Action &action) {
        for (const QString &input : inputs)
            QFile::remove(job_output_path(input, action.options));
        for (const BareJob &bare : action.bare)
            QFile::remove(bare.output);
#ifdef Q_OS_UNIX
        ::sync();
#endif
        QThread::msleep(SETTLE_MS);
    };
    // watch: whether a 10 ms timer measures the stalls of the window; it
    // wakes the program up a hundred times a second, so the timed runs go
    // without it.
    const auto run_queue = [&](Action &action, bool watch) {
        StallWatch stalls;
        if (watch)
            stalls.start();
        QElapsedTimer timer;
        timer.start();
        tab.add_jobs(inputs, action.options);
        const bool ended = wait_until([&] { return !tab.queue()->running(); }, 1800000);
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        stalls.stop();
        const JobRunCounts counts = tab.queue()->counts();
        if (!ended || counts.done != FILES)
            ++action.failures;
        // The next batch starts with an empty table.
        for (const JobEntry &entry : QList<JobEntry>(tab.queue()->entries()))
            tab.queue()->remove(entry.id);
        return std::pair{ms, stalls.longest_ms()};
    };
    const auto run_bare = [&](Action &action) {
        QElapsedTimer timer;
        timer.start();
        bool ok = true;
        // A job reads its input and checks its output in process: its one
        // MP4Box run is the write.
        for (const BareJob &bare : std::as_const(action.bare))
            ok = run_quiet(mp4box, bare.write_arguments, bare.working_directory) && ok;
        if (!ok)
            ++action.failures;
        return double(timer.nsecsElapsed()) / 1e6;
    };

    // A first round fills the file cache and is not counted; the order of
    // the two sides turns round every round.
    for (auto &action : actions) {
        for (int round = -1; round < runs; ++round) {
            const bool queue_first = round % 2 == 0;
            for (int side = 0; side < 2; ++side) {
                remove_outputs(*action);
                if ((side == 0) == queue_first) {
                    const double ms = run_queue(*action, false).first;
                    if (round >= 0)
                        action->queue_ms.append(ms);
                } else {
                    const double ms = run_bare(*action);
                    if (round >= 0)
                        action->bare_ms.append(ms);
                }
            }
        }
        for (int round = 0; round < STALL_RUNS; ++round) {
            remove_outputs(*action);
            action->stalls_ms.append(run_queue(*action, true).second);
        }
        remove_outputs(*action);
    }
    if (dialogs.messages)
        std::fprintf(stderr, "messages shown: %d (%s)\n", dialogs.messages,
                     qPrintable(dialogs.last_message));

    for (const auto &action : actions) {
        QString what = QStringLiteral("Job queue, %1 files of %2 MB: %3, against its MP4Box "
                                      "commands run bare one after the other")
                           .arg(FILES)
                           .arg(QFileInfo(inputs[0]).size() / 1000000)
                           .arg(action->name);
        if (action->failures)
            what += QStringLiteral(" [failed runs: %1]").arg(action->failures);
        print_row(what, median(action->queue_ms), median(action->bare_ms), QStringLiteral("ms"),
                  QStringLiteral("≤ 1.03×"));
        print_row(QStringLiteral("Job queue (%1): longest time the window did not answer during "
                                 "a run, worst of %2 runs")
                      .arg(action->name)
                      .arg(action->stalls_ms.size()),
                  *std::max_element(action->stalls_ms.cbegin(), action->stalls_ms.cend()),
                  std::nullopt, QStringLiteral("ms"), QStringLiteral("(for information)"));
    }
}

} // namespace sorvane::bench
