// "Add to MP4" and the Remover end to end on a file of a few hundred MB.
//
// "Add to MP4" against the one MP4Box write it runs, started bare with the
// very arguments, working folder and files of the job (the job is made,
// inspected and prepared here as the tab does it); and against ffmpeg
// writing the same chapters into a copy of the same file. The Remover
// against the one MP4Box write it runs, started bare likewise.
//
// The file is made once with ffmpeg (a short clip, then -stream_loop with
// stream copy) and kept in the work folder.

#include "bench_support.h"

#include "core/chapters/chapter_time.h"
#include "core/mp4/mp4_command_lock.h"
#include "core/mp4/mp4_jobs.h"
#include "core/mp4/mp4_chapter_reader.h"
#include "gui/creator/chapter_creator_tab.h"
#include "gui/creator/creator_mp4_commands.h"
#include "gui/remover/chapter_remover_tab.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>

#include <QCoroTask>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

namespace sorvane::bench {

namespace {

constexpr qint64 TARGET_BYTES = 300LL * 1024 * 1024;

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

// A run that writes output: it ended well and wrote something.
bool run_writing(const QString &program, const QStringList &args, const QString &output,
                 const QString &working_directory = QString())
{
    return run_quiet(program, args, working_directory) && QFileInfo(output).size() > 0;
}

// The big file, made when missing; empty when ffmpeg cannot make it.
QString big_file(const QString &work_dir, const QString &ffmpeg)
{
    QDir().mkpath(work_dir);
    const QString big = QDir(work_dir).filePath(QStringLiteral("movie.mp4"));
    if (QFileInfo(big).size() >= TARGET_BYTES)
        return big;
    if (ffmpeg.isEmpty())
        return QString();
    const QString clip = QDir(work_dir).filePath(QStringLiteral("clip.mp4"));
    std::fprintf(stderr, "making %s with ffmpeg...\n", qPrintable(big));
    if (!run_quiet(ffmpeg, {"-y", "-v", "error", "-f", "lavfi", "-i",
                            "testsrc2=size=1280x720:rate=25", "-f", "lavfi", "-i",
                            "sine=frequency=440:sample_rate=48000", "-t", "20", "-vf",
                            "noise=alls=30:allf=t", "-c:v", "libx264", "-preset", "ultrafast",
                            "-b:v", "12M", "-c:a", "aac", "-shortest", clip}))
        return QString();
    const qint64 clip_size = QFileInfo(clip).size();
    if (clip_size <= 0)
        return QString();
    const int loops = int(std::ceil(double(TARGET_BYTES) / double(clip_size)));
    if (!run_quiet(ffmpeg, {"-y", "-v", "error", "-stream_loop", QString::number(loops - 1), "-i",
                            clip, "-c", "copy", big}))
        return QString();
    QFile::remove(clip);
    return big;
}

// Answers every question of a job with yes.
class YesQuestions final : public Mp4JobQuestions {
public:
    bool replace_output(const QString &) override { return true; }
    bool ask(const QString &, const QString &) override { return true; }
};

// Takes job through the steps the pipeline runs before MP4Box writes: the
// input read in process, inspect_read() answered yes, prepare(). The input as
// read; nothing when the job would not write.
std::optional<Mp4ChapterFile> prepare_as_the_pipeline_does(Mp4Job &job)
{
    const Result<Mp4ChapterFile> input = read_mp4_chapters(job.input());
    if (!input)
        return std::nullopt;
    YesQuestions yes;
    if (job.inspect_read(input.value(), yes) || job.prepare())
        return std::nullopt;
    return input.value();
}

// An ffmetadata value: '=', ';', '#', '\' and line feeds take a backslash.
QString ffmetadata_escaped(const QString &value)
{
    QString escaped;
    for (const QChar c : value) {
        if (c == u'=' || c == u';' || c == u'#' || c == u'\\' || c == u'\n')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

// The chapters as an ffmetadata file for ffmpeg: each chapter ends where the
// next starts, the last at the movie's end.
QByteArray ffmetadata_of(const ChapterList &chapters, qint64 end_ms)
{
    QString text = QStringLiteral(";FFMETADATA1\n");
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        const qint64 start = time_to_ms(chapters[i].time).value_or(0);
        const qint64 end = i + 1 < chapters.size() ? time_to_ms(chapters[i + 1].time).value_or(0)
                                                   : end_ms;
        text += QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\ntitle=%3\n")
                    .arg(start)
                    .arg(end)
                    .arg(ffmetadata_escaped(chapters[i].name));
    }
    return text.toUtf8();
}

// One way of doing the work: it deletes its output just before it runs.
struct Side {
    Side(std::function<bool()> run_it, QString writes)
        : run(std::move(run_it)), output(std::move(writes))
    {
    }
    std::function<bool()> run;
    QString output;
    QList<double> times;
    int failures = 0;
};

// Runs every side once per round, after a first round that fills the file
// cache and is not counted. The order turns round every round, so that any
// two sides swap places: writing a big file right after another one was
// written costs more than after a pause, and each side meets that equally
// often.
void measure(int runs, const QList<Side *> &sides)
{
    for (int i = -1; i < runs; ++i) {
        QList<Side *> order = sides;
        if (i % 2 != 0)
            std::reverse(order.begin(), order.end());
        for (Side *side : order) {
            QFile::remove(side->output);
            QElapsedTimer timer;
            timer.start();
            const bool ok = side->run();
            const double ms = double(timer.nsecsElapsed()) / 1e6;
            if (i < 0)
                continue;
            side->times.append(ms);
            if (!ok)
                ++side->failures;
        }
    }
}

// A row of one side against another; runs that failed are named in it.
void print_against(const QString &what, const Side &measured, const Side &floor,
                   const QString &goal)
{
    QString row = what;
    if (measured.failures || floor.failures)
        row += QStringLiteral(" [failed runs: %1 and %2]").arg(measured.failures).arg(floor.failures);
    print_row(row, median(measured.times), median(floor.times), QStringLiteral("ms"), goal);
}

// Waits until a command of a tab has ended: its status line shows an ending.
bool ran_to_success(QLabel *status)
{
    const auto ended = [status] {
        const QString text = status->text();
        return text.startsWith(QLatin1String("Success")) || text.startsWith(QLatin1String("Fail"))
               || text.startsWith(QLatin1String("Error")) || text.startsWith(QLatin1String("Cancel"))
               || text.startsWith(QLatin1String("No chapters"))
               || text.startsWith(QLatin1String("Not an MP4"));
    };
    return wait_until(ended, 600000) && status->text().startsWith(QLatin1String("Success"));
}

void not_measured(const QString &why)
{
    print_text_row({QStringLiteral("\"Add to MP4\" and Remover end to end"),
                    QStringLiteral("not measured: ") + why, QStringLiteral("–"),
                    QStringLiteral("–"), QStringLiteral("–")});
}

} // namespace

void run_mp4box(int runs, const QString &work_dir, const QString &mp4box)
{
    if (mp4box.isEmpty())
        return not_measured(QStringLiteral("no MP4Box found"));
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    const QString input = big_file(work_dir, ffmpeg);
    if (input.isEmpty())
        return not_measured(QStringLiteral("ffmpeg could not make the file"));
    const QString size_note = QStringLiteral(" (%1 MB file)").arg(QFileInfo(input).size() / 1000000);
    const QDir work(work_dir);
    const QString with_chapters = work.filePath(QStringLiteral("movie_with_chapters.mp4"));
    const QString bare_with_chapters = work.filePath(QStringLiteral("bare_with_chapters.mp4"));
    const QString ffmpeg_with_chapters = work.filePath(QStringLiteral("ffmpeg_with_chapters.mp4"));
    const QString no_chapters = work.filePath(QStringLiteral("movie_with_chapters_no_chapters.mp4"));
    const QString bare_no_chapters = work.filePath(QStringLiteral("bare_no_chapters.mp4"));
    const QString metadata_file = work.filePath(QStringLiteral("chapters.ffmetadata"));
    const auto clean_up = [&] {
        for (const QString &path : {with_chapters, bare_with_chapters, ffmpeg_with_chapters,
                                    no_chapters, bare_no_chapters, metadata_file})
            QFile::remove(path);
    };

    ChapterList chapters;
    for (int i = 0; i < 20; ++i)
        chapters.append({ms_to_time(qint64(i) * 9000), QStringLiteral("Chapter %1").arg(i + 1)});

    // The job's own write: its arguments, folder and files.
    AddChaptersJob add_job(mp4box, input, chapters);
    const std::optional<Mp4ChapterFile> input_read = prepare_as_the_pipeline_does(add_job);
    if (!input_read)
        return not_measured(QStringLiteral("the job stopped before its write"));
    const QStringList add_args = add_job.write_arguments(bare_with_chapters);
    const QString add_folder = add_job.working_directory();

    // ffmpeg's copy with the same chapters (those the job writes), the last
    // ending where the movie ends.
    {
        const qint64 end_ms = input_read->duration_ms.value_or(0);
        QFile file(metadata_file);
        if (end_ms <= 0 || !file.open(QIODevice::WriteOnly)
            || file.write(ffmetadata_of(add_job.chapters(), end_ms)) < 0)
            return not_measured(QStringLiteral("cannot write the chapters for ffmpeg"));
    }

    BenchDialogs dialogs;
    ChapterCreatorTab creator;
    creator.set_mp4box_path(mp4box);
    creator.set_chapters(chapters);
    creator.show();
    ChapterRemoverTab remover;
    remover.set_mp4box_path(mp4box);
    remover.show();

    Side program_add{[&] {
                         dialogs.file_answer = input;
                         status_line_of(&creator)->clear();
                         creator.mp4_commands().add_chapters_to_mp4();
                         return ran_to_success(status_line_of(&creator));
                     },
                     with_chapters};
    Side bare_add{[&] { return run_writing(mp4box, add_args, bare_with_chapters, add_folder); },
                  bare_with_chapters};
    Side ffmpeg_add{[&] {
                        return run_writing(ffmpeg,
                                           {"-nostdin", "-y", "-v", "error", "-i", input, "-i",
                                            metadata_file, "-map", "0", "-map_metadata", "0",
                                            "-map_chapters", "1", "-c", "copy",
                                            ffmpeg_with_chapters},
                                           ffmpeg_with_chapters);
                    },
                    ffmpeg_with_chapters};
    QList<Side *> add_sides{&program_add, &bare_add};
    if (!ffmpeg.isEmpty())
        add_sides.append(&ffmpeg_add);
    measure(runs, add_sides);

    // The Remover on the copy with chapters that "Add to MP4" made; its job
    // gives the arguments of the bare write.
    RemoveChaptersJob remove_job(mp4box, with_chapters);
    if (!prepare_as_the_pipeline_does(remove_job)) {
        clean_up();
        return not_measured(QStringLiteral("the Remover's job stopped before its write"));
    }
    const QStringList remove_args = remove_job.write_arguments(bare_no_chapters);
    Side program_remove{[&] {
                            dialogs.file_answer = with_chapters;
                            status_line_of(&remover)->clear();
                            remover.remove_chapters();
                            return ran_to_success(status_line_of(&remover));
                        },
                        no_chapters};
    // The Remover reads its input and its output in process: its one MP4Box
    // run is the write.
    Side bare_remove{[&] { return run_writing(mp4box, remove_args, bare_no_chapters); },
                     bare_no_chapters};
    measure(runs, {&program_remove, &bare_remove});
    if (dialogs.messages)
        std::fprintf(stderr, "messages shown: %d (%s)\n", dialogs.messages,
                     qPrintable(dialogs.last_message));

    const QString add = QStringLiteral("\"Add to MP4\" end to end") + size_note;
    print_against(add + QStringLiteral(", against its MP4Box write run bare"), program_add,
                  bare_add, QStringLiteral("≤ 1.05×"));
    if (ffmpeg.isEmpty())
        print_text_row({add + QStringLiteral(", against ffmpeg writing the same chapters"),
                        QStringLiteral("not measured: no ffmpeg"), QStringLiteral("–"),
                        QStringLiteral("–"), QStringLiteral("≤ 0.6×")});
    else
        print_against(add + QStringLiteral(", against ffmpeg writing the same chapters"),
                      program_add, ffmpeg_add, QStringLiteral("≤ 0.6×"));
    const QString remove = QStringLiteral("Remover end to end") + size_note;
    print_against(remove + QStringLiteral(", against its MP4Box write run bare"), program_remove,
                  bare_remove, QStringLiteral("≤ 1.02×"));
    clean_up();
}

} // namespace sorvane::bench
