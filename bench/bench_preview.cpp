// The media preview against mpv itself, on a 1080p H.264 file made by ffmpeg:
// opening it to its first frame shown (against mpv --frames=1 --vo=null on
// the same file, a process of its own), and a seek to a chapter until its
// frame is shown (against mpv's own exact seek through its IPC, waiting for
// its playback-restart).

#include "bench_support.h"

#include "gui/preview/mpv_preview.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QStandardPaths>

namespace sorvane::bench {

namespace {

constexpr int TIMEOUT_MS = 60000;
// The chapters sought, in turn: none on a keyframe (one every 2 s).
const QList<qint64> CHAPTERS{7480, 13200, 21040, 3320, 25880, 17160};

bool make_video(const QString &path)
{
    if (QFileInfo::exists(path))
        return true;
    QProcess ffmpeg;
    ffmpeg.start(QStandardPaths::findExecutable(QStringLiteral("ffmpeg")),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"),
                  QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("testsrc2=s=1920x1080:r=25:d=30"), QStringLiteral("-c:v"),
                  QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                  QStringLiteral("-g"), QStringLiteral("50"), QStringLiteral("-pix_fmt"),
                  QStringLiteral("yuv420p"), path});
    return ffmpeg.waitForFinished(300000) && ffmpeg.exitCode() == 0;
}

// A command to mpv's IPC, and the wait for the event named.
bool mpv_ipc(QLocalSocket &socket, const QJsonArray &command, const QString &event)
{
    socket.write(QJsonDocument(QJsonObject{{QStringLiteral("command"), command}}).toJson(QJsonDocument::Compact) + '\n');
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < TIMEOUT_MS) {
        while (socket.canReadLine()) {
            const QJsonObject line = QJsonDocument::fromJson(socket.readLine()).object();
            if (line.value(QStringLiteral("event")).toString() == event)
                return true;
        }
        socket.waitForReadyRead(100);
    }
    return false;
}

} // namespace

void run_preview(int runs, const QString &work_dir)
{
    const QString mpv = QStandardPaths::findExecutable(QStringLiteral("mpv"));
    const QString video = QDir(work_dir).filePath(QStringLiteral("preview-1080p.mp4"));
    QDir().mkpath(work_dir);
    if (mpv.isEmpty() || !make_video(video)) {
        print_text_row({QStringLiteral("preview"), QStringLiteral("not measured: no mpv or ffmpeg"),
                        QStringLiteral("–"), QStringLiteral("–"), QStringLiteral("≤ 1.3×")});
        return;
    }
    QString error;
    PreviewEngineFactory *factory =
        load_preview_engine_factory({QStringLiteral(SORVANE_PREVIEW_PLUGIN)}, &error);
    if (!factory) {
        print_text_row({QStringLiteral("preview"), error, QStringLiteral("–"), QStringLiteral("–"),
                        QStringLiteral("≤ 1.3×")});
        return;
    }
    set_preview_engine_factory(factory);

    // Open to the first frame shown: a new preview each time, its player
    // started with it.
    const double open_ms = median_ms(runs, [&] {
        MpvPreview preview;
        preview.resize(960, 540);
        preview.show();
        preview.open(video);
        wait_until([&] { return preview.is_settled() && !preview.frame().isNull(); }, TIMEOUT_MS);
    });
    const double mpv_open_ms = median_ms(runs, [&] {
        QProcess::execute(mpv, {QStringLiteral("--no-config"), QStringLiteral("--frames=1"),
                                QStringLiteral("--vo=null"), QStringLiteral("--ao=null"),
                                QStringLiteral("--really-quiet"), video});
    });
    print_row(QStringLiteral("preview: open a 1080p H.264 file to its first frame shown "
                             "(floor: mpv --frames=1 --vo=null)"),
              open_ms, mpv_open_ms, QStringLiteral("ms"), QStringLiteral("≤ 1.3×"));

    // A seek to a chapter until its frame is shown.
    MpvPreview preview;
    preview.resize(960, 540);
    preview.show();
    preview.open(video);
    wait_until([&] { return preview.is_settled() && !preview.frame().isNull(); }, TIMEOUT_MS);
    int turn = 0;
    const double seek_ms = median_ms(runs, [&] {
        preview.seek_ms(CHAPTERS[turn++ % CHAPTERS.size()]);
        wait_until([&] { return preview.is_settled(); }, TIMEOUT_MS);
    });

    const QString socket_path = QDir(work_dir).filePath(QStringLiteral("mpv-bench.socket"));
    QProcess player;
    player.start(mpv, {QStringLiteral("--no-config"), QStringLiteral("--vo=null"),
                       QStringLiteral("--ao=null"), QStringLiteral("--pause"),
                       QStringLiteral("--hr-seek=yes"), QStringLiteral("--keep-open=yes"),
                       QStringLiteral("--really-quiet"),
                       QStringLiteral("--input-ipc-server=") + socket_path, video});
    QLocalSocket socket;
    wait_until([&] {
        socket.connectToServer(socket_path);
        return socket.waitForConnected(100);
    }, TIMEOUT_MS);
    std::optional<double> mpv_seek_ms;
    if (socket.state() == QLocalSocket::ConnectedState) {
        turn = 0;
        mpv_seek_ms = median_ms(runs, [&] {
            mpv_ipc(socket,
                    QJsonArray{QStringLiteral("seek"), CHAPTERS[turn++ % CHAPTERS.size()] / 1000.0,
                               QStringLiteral("absolute+exact")},
                    QStringLiteral("playback-restart"));
        });
    }
    player.kill();
    player.waitForFinished();
    print_row(QStringLiteral("preview: a seek to a chapter until its frame is shown (floor: mpv's "
                             "exact seek through its IPC to its playback-restart)"),
              seek_ms, mpv_seek_ms, QStringLiteral("ms"), QStringLiteral("≤ 1.3×"));
}

} // namespace sorvane::bench
