// The media analysis against ffmpeg doing the same work on the command line:
// waveform and silences of a 1-hour AAC audiobook against
// "ffmpeg -i IN -af silencedetect=n=-40dB:d=1.5 -f null -", and the scene
// cuts of a 10-minute 1080p H.264 video (the full pass) against
// "ffmpeg -i IN -vf select='gt(scene,0.3)' -f null -"; then a second open
// of the audiobook, its result read from the cache, started and finished on
// the event loop as the window would. The media are made once with ffmpeg
// and kept in the work folder.

#include "bench_support.h"

#include "core/analysis/analysis_engine.h"
#include "core/analysis/media_analysis.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace sorvane::bench {

namespace {

// Runs one program to its end and gives true only when it started, was not killed or crashed, and
// returned 0. Both the media makers and the timed ffmpeg runs go through it, so a missing program
// and a failed command look the same to them.
bool run_quiet(const QString &program, const QStringList &args)
{
    QProcess process;
    // Both output streams go into one buffer, which QProcess drains while it waits, so a talkative
    // child does not block on a full pipe.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, args);
    // The -1 lifts the default limit of 30 seconds; encoding or decoding the long media may take
    // longer than that.
    if (!process.waitForStarted() || !process.waitForFinished(-1))
        return false;
    // The exit code means something only after a normal exit, so the status is tested first.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// One hour of 44.1 kHz stereo AAC at 64 kbit/s: a tone of eight seconds,
// two of silence, again and again.
QString make_audiobook(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("hour.m4b"));
    // Only the name is checked: after a change to the ffmpeg arguments below, the old file must be
    // deleted or it is used again.
    if (QFile::exists(path))
        return path;
    // ffmpeg writes under a temporary name, renamed only after success, so an interrupted run
    // never leaves a half-written file that the check above would accept. The name still ends in
    // .m4b because ffmpeg chooses the container by the extension; -y overwrites a leftover.
    const QString partial = path + QStringLiteral(".part.m4b");
    // eval=frame works the volume out again for each frame instead of once at the start. At t=13,
    // mod(t,10) is 3 and the tone plays at half volume; at t=19 it is 9 and the volume is 0. Each
    // silence of two seconds is longer than the 1.5 that silencedetect asks for.
    if (!run_quiet(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                    QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("sine=f=220:r=44100:d=3600"), QStringLiteral("-af"),
                    QStringLiteral("volume='if(lt(mod(t,10),8),0.5,0)':eval=frame"),
                    QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                    QStringLiteral("aac"), QStringLiteral("-aac_coder"), QStringLiteral("fast"),
                    QStringLiteral("-b:a"), QStringLiteral("64k"), partial})
        || !QFile::rename(partial, path))
        return {};
    return path;
}

// Ten minutes of 1080p25 H.264: testsrc2 and smptebars taking turns every
// 20 seconds.
QString make_video(const QString &folder)
{
    const QString path = QDir(folder).filePath(QStringLiteral("ten_minutes_1080p.mp4"));
    if (QFile::exists(path))
        return path;
    const QString partial = path + QStringLiteral(".part.mp4");
    // The bars are laid over the test picture while mod(t,40) is below 20: at t=10 they cover it,
    // at t=30 it shows. The picture changes at 20, 40 and so on up to 580, which makes 29 cuts in
    // 600 seconds.
    if (!run_quiet(QStringLiteral("ffmpeg"),
                   {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                    QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("testsrc2=s=1920x1080:r=25:d=600"), QStringLiteral("-f"),
                    QStringLiteral("lavfi"), QStringLiteral("-i"),
                    QStringLiteral("smptebars=s=1920x1080:r=25:d=600"),
                    QStringLiteral("-filter_complex"),
                    QStringLiteral("[0][1]overlay=enable='lt(mod(t,40),20)',format=yuv420p"),
                    QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                    QStringLiteral("ultrafast"), QStringLiteral("-crf"), QStringLiteral("23"),
                    partial})
        || !QFile::rename(partial, path))
        return {};
    return path;
}

double analysis_ms(const QString &path, AnalysisOptions options)
{
    // Without this, a repeated run could read a stored result instead of decoding the media. The
    // options are a copy, so the caller's stay as they were.
    options.use_cache = false;
    QElapsedTimer timer;
    timer.start();
    AnalysisControl control;
    const AnalysisOutcome outcome = analyse_media(MediaInput{path, {}}, options, control);
    // The clock is read before the outcome is checked, so printing a warning adds nothing to it. A
    // failed analysis still gives a time; the warning is the only sign of it.
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    if (!outcome.result)
        qWarning("analysis failed: %s", qPrintable(outcome.error));
    return elapsed;
}

// The time includes starting the ffmpeg process, as a user of the command line would wait for it.
double ffmpeg_ms(const QStringList &arguments)
{
    QElapsedTimer timer;
    timer.start();
    if (!run_quiet(QStringLiteral("ffmpeg"), arguments))
        qWarning("ffmpeg failed");
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

void run_analysis(int runs, const QString &work_dir)
{
    // A missing ffmpeg still gives a row in the table, so the gap in the results is visible.
    if (QStandardPaths::findExecutable(QStringLiteral("ffmpeg")).isEmpty()) {
        print_text_row({QStringLiteral("media analysis"), QStringLiteral("not measured: no ffmpeg"),
                        QStringLiteral("–"), QStringLiteral("–"), QStringLiteral("–")});
        return;
    }
    const QString folder = QDir(work_dir).filePath(QStringLiteral("analysis"));
    QDir().mkpath(folder);
    // Both files are made before any measurement, so encoding never counts in a time.
    const QString book = make_audiobook(folder);
    const QString video = make_video(folder);
    if (book.isEmpty() || video.isEmpty()) {
        print_text_row({QStringLiteral("media analysis"),
                        QStringLiteral("not measured: ffmpeg could not make the media"),
                        QStringLiteral("–"), QStringLiteral("–"), QStringLiteral("–")});
        return;
    }
    const QString null_output = QStringLiteral("-");

    AnalysisOptions audio_only;
    // The audiobook is measured for its sound alone, as silencedetect looks at nothing else.
    audio_only.video = VideoPass::None;
    const double silences = median_ms(runs, [&] { analysis_ms(book, audio_only); });
    const double silencedetect = median_ms(runs, [&] {
        ffmpeg_ms({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), book,
                   QStringLiteral("-af"), QStringLiteral("silencedetect=n=-40dB:d=1.5"),
                   QStringLiteral("-f"), QStringLiteral("null"), null_output});
    });
    print_row(QStringLiteral("waveform + silences, 1-hour AAC .m4b (against ffmpeg silencedetect)"),
              silences, silencedetect, QStringLiteral("ms"), QStringLiteral("≤ 0.6×"));

    AnalysisOptions full_video;
    // With the audio off and every frame examined, the work matches that of the select filter.
    full_video.audio = false;
    full_video.video = VideoPass::Full;
    const double cuts = median_ms(runs, [&] { analysis_ms(video, full_video); });
    const double scene_select = median_ms(runs, [&] {
        ffmpeg_ms({QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), video,
                   QStringLiteral("-vf"), QStringLiteral("select='gt(scene,0.3)'"),
                   QStringLiteral("-f"), QStringLiteral("null"), null_output});
    });
    print_row(QStringLiteral("scene cuts (every frame), 10-minute 1080p H.264 (against ffmpeg select scene)"),
              cuts, scene_select, QStringLiteral("ms"), QStringLiteral("≤ 0.8×"));
    // Copied from the full pass, so the audio stays off and only the choice of frames differs.
    AnalysisOptions keyframes = full_video;
    keyframes.video = VideoPass::Keyframes;
    print_row(QStringLiteral("scene cuts, quick pass (keyframes), 10-minute 1080p H.264"),
              median_ms(runs, [&] { analysis_ms(video, keyframes); }), std::nullopt,
              QStringLiteral("ms"), QStringLiteral("–"));

    // The second open: MediaAnalysis on the event loop, its result cached.
    QTemporaryDir cache;
    AnalysisOptions cached;
    // A fresh temporary folder means the first start below finds nothing stored and has to analyse
    // the book. It is declared before the analysis object, so it is removed after that object is
    // gone.
    cached.cache_folder = cache.path();
    MediaAnalysis analysis;
    bool done = false;
    QObject::connect(&analysis, &MediaAnalysis::finished, [&] { done = true; });
    // This uncounted run fills the cache; it gets a far longer limit than the later ones because
    // it works through the whole hour.
    analysis.start(book, cached);
    wait_until([&] { return done; }, 600'000);
    const double second_open = median_ms(runs * 3, [&] {
        // Reset before each start; left true from the run before, it would end the wait at once
        // and time nothing.
        done = false;
        analysis.start(book, cached);
        wait_until([&] { return done; }, 10'000);
    });
    // This speaks for the last run; without the check, the time of a full analysis could be
    // printed as that of a cached one.
    if (analysis.from_cache())
        print_row(QStringLiteral("a second open of the 1-hour .m4b (cached analysis)"), second_open,
                  std::nullopt, QStringLiteral("ms"), QStringLiteral("≤ 50 ms"));
    else
        print_text_row({QStringLiteral("a second open of the 1-hour .m4b (cached analysis)"),
                        QStringLiteral("not measured: the cache was not read"), QStringLiteral("–"),
                        QStringLiteral("–"), QStringLiteral("≤ 50 ms")});
}

} // namespace sorvane::bench
