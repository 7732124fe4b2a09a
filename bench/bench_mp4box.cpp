// "Add to MP4" and the Remover end to end on a file of a few hundred MB,
// each against exactly the MP4Box commands it runs, started bare one after
// the other; also the ratio against the one command that writes the copy.
//
// The file is made once with ffmpeg (a short clip, then -stream_loop with
// stream copy) and kept in the work folder.

#include "bench_support.h"

#include "core/chapters/chapter_time.h"
#include "gui/creator/chapter_creator_tab.h"
#include "core/mp4/mp4box_chapter_file.h"
#include "core/mp4/mp4box_report.h"
#include "gui/remover/chapter_remover_tab.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <cstdio>

namespace sorvane::bench {

namespace {

constexpr qint64 TARGET_BYTES = 300LL * 1024 * 1024;

bool run_quiet(const QString &program, const QStringList &args, QByteArray *output = nullptr)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    if (!process.waitForStarted(-1) || !process.waitForFinished(-1))
        return false;
    const QByteArray all = process.readAll();
    if (output)
        *output = all;
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// The big file, made when missing; empty when ffmpeg cannot make it.
QString big_file(const QString &work_dir)
{
    QDir().mkpath(work_dir);
    const QString big = QDir(work_dir).filePath(QStringLiteral("movie.mp4"));
    if (QFileInfo(big).size() >= TARGET_BYTES)
        return big;
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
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

struct Timing {
    QList<double> program, bare, write_only;
};

void print_timing(const QString &what, const Timing &timing, const QString &mp4box_note)
{
    const double program = median(timing.program);
    const double bare = median(timing.bare);
    print_row(what + mp4box_note, program, bare, QStringLiteral("ms"), QStringLiteral("≤ 1.02×"));
    const double write = median(timing.write_only);
    print_text_row({what + QStringLiteral(", against the write command alone"),
                    format_figure(program, QStringLiteral("ms")), format_figure(write, QStringLiteral("ms")),
                    QStringLiteral("%1×").arg(program / write, 0, 'f', 2), QStringLiteral("(for information)")});
}

double time_ms(const std::function<bool()> &work, int *failures)
{
    QElapsedTimer timer;
    timer.start();
    if (!work())
        ++*failures;
    return double(timer.nsecsElapsed()) / 1e6;
}

// Waits until a command of a tab has ended: its status line shows an ending.
bool ran_to_success(QLabel *status)
{
    const auto ended = [status] {
        const QString text = status->text();
        return text.startsWith(QLatin1String("Success")) || text.startsWith(QLatin1String("Fail"))
               || text.startsWith(QLatin1String("Error")) || text.startsWith(QLatin1String("Cancel"))
               || text.startsWith(QLatin1String("No chapters"));
    };
    return wait_until(ended, 600000) && status->text().startsWith(QLatin1String("Success"));
}

} // namespace

void run_mp4box(int runs, const QString &work_dir, const QString &mp4box)
{
    const bool real = !mp4box.isEmpty();
    const QString program = real ? mp4box : QString();
    if (!real) {
        print_text_row({QStringLiteral("\"Add to MP4\" and Remover end to end"),
                        QStringLiteral("not measured: no MP4Box found"), QStringLiteral("–"),
                        QStringLiteral("–"), QStringLiteral("≤ 1.02×")});
        return;
    }
    const QString input = big_file(work_dir);
    if (input.isEmpty()) {
        print_text_row({QStringLiteral("\"Add to MP4\" and Remover end to end"),
                        QStringLiteral("not measured: ffmpeg could not make the file"),
                        QStringLiteral("–"), QStringLiteral("–"), QStringLiteral("≤ 1.02×")});
        return;
    }
    const QString size_note = QStringLiteral(" (%1 MB file)").arg(QFileInfo(input).size() / 1000000);
    const QString with_chapters = QDir(work_dir).filePath(QStringLiteral("movie_with_chapters.mp4"));
    const QString bare_with_chapters = QDir(work_dir).filePath(QStringLiteral("bare_with_chapters.mp4"));
    const QString no_chapters = QDir(work_dir).filePath(QStringLiteral("movie_with_chapters_no_chapters.mp4"));
    const QString bare_no_chapters = QDir(work_dir).filePath(QStringLiteral("bare_no_chapters.mp4"));

    ChapterList chapters;
    for (int i = 0; i < 20; ++i)
        chapters.append({ms_to_time(qint64(i) * 9000), QStringLiteral("Chapter %1").arg(i + 1)});
    const QString chapter_file = QDir(work_dir).filePath(QStringLiteral("chapters.txt"));
    {
        QFile file(chapter_file);
        if (!file.open(QIODevice::WriteOnly))
            qFatal("cannot write %s", qPrintable(chapter_file));
        file.write(format_mp4box_chapter_file(chapters, QStringLiteral("\n")));
    }

    BenchDialogs dialogs;
    ChapterCreatorTab creator;
    creator.set_mp4box_path(program);
    creator.set_chapters(chapters);
    creator.show();
    ChapterRemoverTab remover;
    remover.set_mp4box_path(program);
    remover.show();

    const auto bare_add = [&] {
        return run_quiet(program, {"-info", input})
               && run_quiet(program, {"-no-check", "-chap", chapter_file, input, "-out", bare_with_chapters})
               && run_quiet(program, {"-info", bare_with_chapters});
    };
    const auto program_add = [&] {
        dialogs.file_answer = input;
        creator.add_chapters_to_mp4();
        return ran_to_success(status_line_of(&creator));
    };
    int failures = 0;
    Timing add, remove;
    // Each run deletes the output it is about to write just before it starts,
    // and the program and the bare commands swap places every round: writing
    // a big file right after deleting one costs more than after a pause, and
    // both sides meet that equally often.
    const auto round = [&](int i, Timing &timing, const std::function<bool()> &program_side,
                           const QString &program_output, const std::function<bool()> &bare_side,
                           const std::function<bool()> &write_side, const QString &bare_output) {
        double p = 0, b = 0;
        const auto measure_program = [&] {
            QFile::remove(program_output);
            p = time_ms(program_side, &failures);
        };
        const auto measure_bare = [&] {
            QFile::remove(bare_output);
            b = time_ms(bare_side, &failures);
        };
        if (i % 2 == 0) {
            measure_program();
            measure_bare();
        } else {
            measure_bare();
            measure_program();
        }
        QFile::remove(bare_output);
        const double w = time_ms(write_side, &failures);
        if (i >= 0) {
            timing.program.append(p);
            timing.bare.append(b);
            timing.write_only.append(w);
        }
    };
    const auto bare_write = [&] {
        return run_quiet(program, {"-no-check", "-chap", chapter_file, input, "-out", bare_with_chapters});
    };
    for (int i = -1; i < runs; ++i) // the first round fills the file cache and is not counted
        round(i, add, program_add, with_chapters, bare_add, bare_write, bare_with_chapters);

    // The Remover on the copy with chapters that "Add to MP4" made.
    QByteArray chaptered_report;
    run_quiet(program, {"-info", with_chapters}, &chaptered_report);
    QStringList remove_args{"-no-check", "-udta", "0:type=chpl"};
    for (const QString &id : chapter_track_ids(QString::fromUtf8(chaptered_report)))
        remove_args << QStringLiteral("-rem") << id;
    remove_args << with_chapters << QStringLiteral("-out") << bare_no_chapters;
    const auto bare_remove = [&] {
        return run_quiet(program, {"-info", with_chapters}) && run_quiet(program, remove_args)
               && run_quiet(program, {"-info", bare_no_chapters});
    };
    const auto program_remove = [&] {
        dialogs.file_answer = with_chapters;
        remover.remove_chapters();
        return ran_to_success(status_line_of(&remover));
    };
    const auto bare_strip = [&] { return run_quiet(program, remove_args); };
    for (int i = -1; i < runs; ++i)
        round(i, remove, program_remove, no_chapters, bare_remove, bare_strip, bare_no_chapters);
    if (failures || dialogs.messages)
        std::fprintf(stderr, "MP4Box runs: %d failed, %d messages (%s)\n", failures,
                     dialogs.messages, qPrintable(dialogs.last_message));

    print_timing(QStringLiteral("\"Add to MP4\" end to end") + size_note, add, QString());
    print_timing(QStringLiteral("Remover end to end") + size_note, remove, QString());
    for (const QString &path : {with_chapters, bare_with_chapters, no_chapters, bare_no_chapters})
        QFile::remove(path);
}

} // namespace sorvane::bench
