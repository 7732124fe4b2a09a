// The mpv and VLC clients (their readings and "Go to chapter"), and the
// Creator tab's "Get Time", pause detection, "Go to Chapter" and nudge with
// "Follow in player", against the real players, started here on a video made with
// ffmpeg and stopped afterwards. Each test is skipped, with the reason, when
// its player (or ffmpeg) is not installed.

#include "core/chapters/chapter_time.h"
#include "core/document/chapter_document.h"
#include "core/settings/password_store.h"
#include "gui/creator/capture_group.h"
#include "gui/creator/chapter_creator_tab.h"
#include "core/player/mpv_client.h"
#include "core/player/mpv_player.h"
#include "core/player/pause_poller.h"
#include "core/player/player_reading.h"
#include "core/player/vlc_client.h"
#include "core/player/vlc_player.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QFileInfo>
#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <cmath>
#include <memory>

#ifdef Q_OS_UNIX
#include <csignal>
#include <unistd.h>
#endif

using namespace sorvane;
using namespace std::chrono_literals;

namespace {

// The video: 25 frames a second, a length that is not a whole number of
// seconds (VLC reports lengths rounded down).
constexpr double VIDEO_SECONDS = 29.72;
constexpr int FRAME_RATE = 25;

// A player process that is killed when this goes, whatever way the test ends.
class PlayerProcess {
public:
    ~PlayerProcess()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(5000);
        }
    }
    QProcess process;
};

// A free loopback port: one the system gave out just now.
int free_port()
{
    QTcpServer probe;
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

// One line to mpv over a connection of the test's own, and its answer.
QJsonObject mpv_command(const QString &socket_path, const QJsonObject &message)
{
    QLocalSocket socket;
    socket.connectToServer(socket_path);
    if (!socket.waitForConnected(2000))
        return {};
    socket.write(QJsonDocument(message).toJson(QJsonDocument::Compact) + '\n');
    QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired()) {
        while (socket.canReadLine()) {
            const QJsonObject answer = QJsonDocument::fromJson(socket.readLine()).object();
            if (answer.contains("request_id"))
                return answer;
        }
        socket.waitForReadyRead(int(deadline.remainingTime()));
    }
    return {};
}

// A command to VLC's web interface (?command=...); the HTTP status.
QCoro::Task<int> vlc_command(int port, QString password, QString query)
{
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:%1/requests/status.json?%2").arg(port).arg(query)));
    request.setRawHeader("Authorization", "Basic " + (":" + password.toUtf8()).toBase64());
    request.setTransferTimeout(2000);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished, 3s);
    co_return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// VLC's status (status.json) as it answers it; empty on any failure.
QCoro::Task<QJsonObject> vlc_status_of(int port, QString password)
{
    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/requests/status.json").arg(port)));
    request.setRawHeader("Authorization", "Basic " + (":" + password.toUtf8()).toBase64());
    request.setTransferTimeout(2000);
    std::unique_ptr<QNetworkReply> reply(network.get(request));
    if (!reply->isFinished())
        co_await qCoro(reply.get(), &QNetworkReply::finished, 3s);
    co_return QJsonDocument::fromJson(reply->readAll()).object();
}

// A keychain of the test's own: the tab's VLC password goes nowhere else.
class MemoryKeychain final : public PasswordStore {
public:
    QCoro::Task<std::optional<QString>> read(const QString &) override { co_return std::nullopt; }
    QCoro::Task<bool> write(const QString &, const QString &) override { co_return true; }
};

// The Creator tab, shown, with the fields of its capture group.
struct CreatorTab {
    CreatorTab()
    {
        tab.show();
        for (QPushButton *button : tab.findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Get Time"))
                get_time = button;
    }

    template <typename Widget>
    Widget *named(const char *name) { return tab.findChild<Widget *>(QString::fromLatin1(name)); }

    void choose(const QString &player)
    {
        auto *box = named<QComboBox>("player_choice");
        box->setCurrentIndex(box->findText(player));
    }
    void type(const char *field, const QString &text)
    {
        auto *edit = named<QLineEdit>(field);
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    QString status() { return named<QLabel>("status_line")->text(); }
    QString time() { return named<QLineEdit>("time_entry")->text(); }

    // Presses "Get Time" and waits for its outcome: the status line.
    QString capture()
    {
        named<QLineEdit>("time_entry")->clear();
        QTest::mouseClick(get_time, Qt::LeftButton);
        QDeadlineTimer deadline(5000);
        while (status().startsWith(QStringLiteral("Getting time")) && !deadline.hasExpired())
            QTest::qWait(10);
        return status();
    }

    // Presses "Get Time" until a position is captured, for at most 5 s: on a
    // loaded machine a player can miss one time-out. The last outcome.
    QString captured()
    {
        QDeadlineTimer deadline(5000);
        QString outcome = capture();
        while (outcome.startsWith(QStringLiteral("Cannot connect")) && !deadline.hasExpired())
            outcome = capture();
        return outcome;
    }

    // The chapters, and the one at row chosen in the list.
    void choose_chapter(const ChapterList &chapters, int row)
    {
        tab.set_chapters(chapters);
        auto *list = named<QTreeView>("chapter_list");
        list->setFocus();
        list->setCurrentIndex(list->model()->index(row, 0));
    }

    // Presses "Go to Chapter" until the player took the seek, for at most
    // 5 s (a player that is still loading its file does not take it). The
    // last status.
    QString go_to_chapter()
    {
        auto *go = named<QPushButton>("go_to_chapter");
        QDeadlineTimer deadline(5000);
        do {
            set_status_line(QString());
            QTest::mouseClick(go, Qt::LeftButton);
            QDeadlineTimer answer(3000);
            while (status().isEmpty() && !answer.hasExpired())
                QTest::qWait(10);
        } while (!status().contains(QStringLiteral(" went to ")) && !deadline.hasExpired()
                 && (QTest::qWait(100), true));
        return status();
    }
    void set_status_line(const QString &text) { named<QLabel>("status_line")->setText(text); }

    ChapterCreatorTab tab;
    QPushButton *get_time = nullptr;
};

} // namespace

class TestRealPlayers : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString video;
    QString video_error;

    void start_mpv(PlayerProcess &player, const QString &mpv, const QString &socket_path)
    {
        player.process.start(mpv, {"--no-config", "--vo=null", "--ao=null",
                                   "--input-ipc-server=" + socket_path, "--pause", video});
    }

    // Starts VLC's web interface on the video, on port with password;
    // as nobody, with a home of its own, when this runs as root (VLC refuses
    // root). The reason to skip when VLC cannot run here, else empty; whether
    // the start itself worked is the caller's check.
    QString start_vlc(PlayerProcess &player, int port, const QString &password)
    {
        if (video.isEmpty())
            return video_error;
        const QString cvlc = QStandardPaths::findExecutable(QStringLiteral("cvlc"));
        if (cvlc.isEmpty())
            return QStringLiteral("VLC (cvlc) is not installed");
        const QString home = dir.filePath(QStringLiteral("vlc-home"));
        if (!QDir().mkpath(home))
            return QStringLiteral("cannot make VLC's home");
        QString program = cvlc;
        QStringList arguments;
#ifdef Q_OS_UNIX
        if (::geteuid() == 0) {
            if (::chown(QFile::encodeName(home).constData(), 65534, 65534) != 0)
                return QStringLiteral("cannot hand VLC's home to nobody");
            program = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
            if (program.isEmpty())
                return QStringLiteral("VLC cannot run as root, and setpriv is not installed");
            arguments << "--reuid=65534" << "--regid=65534" << "--clear-groups" << cvlc;
        }
#endif
        arguments << "-I" << "http" << "--http-host" << "127.0.0.1" << "--http-port"
                  << QString::number(port) << "--http-password" << password << "--vout"
                  << "dummy" << "--aout" << "dummy" << video;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS",
                                 "XDG_RUNTIME_DIR"})
            environment.remove(QString::fromLatin1(name));
        player.process.setProcessEnvironment(environment);
        player.process.start(program, arguments);
        return QString();
    }

    // VLC's interface answers before the video plays, and takes commands only
    // once it does: its reading once it plays, or the last one within 10 s.
    static PlayerResult wait_until_playing(VlcClient &client)
    {
        PlayerResult result;
        QDeadlineTimer playing(10000);
        while (!((result = QCoro::waitFor(client.read(500ms)))
                 && result->state == PlaybackState::Playing)
               && !playing.hasExpired())
            QTest::qWait(100);
        return result;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
        if (ffmpeg.isEmpty()) {
            video_error = QStringLiteral("ffmpeg is not installed");
            return;
        }
        const QString path = dir.filePath(QStringLiteral("video.mp4"));
        const QString source = QStringLiteral("testsrc=duration=%1:size=320x240:rate=%2")
                                   .arg(VIDEO_SECONDS)
                                   .arg(FRAME_RATE);
        for (const QString &codec : {QStringLiteral("libx264"), QStringLiteral("mpeg4")}) {
            QProcess encoder;
            encoder.start(ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                                   source, "-c:v", codec, "-pix_fmt", "yuv420p", path});
            if (encoder.waitForFinished(60000) && encoder.exitStatus() == QProcess::NormalExit
                && encoder.exitCode() == 0) {
                video = path;
                break;
            }
            video_error = QStringLiteral("ffmpeg cannot make the video: ")
                          + QString::fromLocal8Bit(encoder.readAllStandardError());
        }
        // VLC may run as another user (see below): it must reach the video.
        QFile::setPermissions(dir.path(), QFile::permissions(dir.path()) | QFile::ReadOther
                                              | QFile::ExeOther);
    }

    void mpv_position_and_pause()
    {
        if (video.isEmpty())
            QSKIP(qPrintable(video_error));
        const QString mpv = QStandardPaths::findExecutable(QStringLiteral("mpv"));
        if (mpv.isEmpty())
            QSKIP("mpv is not installed");

        const QString socket_path = dir.filePath(QStringLiteral("mpv.sock"));
        PlayerProcess player;
        start_mpv(player, mpv, socket_path);
        QVERIFY2(player.process.waitForStarted(5000), qPrintable(player.process.errorString()));

        MpvClient client;
        client.set_server(socket_path);
        QSignalSpy paused(&client, &MpvClient::paused);
        QDeadlineTimer started(10000);
        while (!QCoro::waitFor(client.connect_to_player(500ms)) && !started.hasExpired())
            QTest::qWait(50);
        QVERIFY2(client.is_connected(), "mpv did not open its IPC socket");
        // The socket opens before the file is loaded; until then there is no position.
        PlayerResult result;
        QDeadlineTimer loaded(10000);
        while (!(result = QCoro::waitFor(client.read(1s))) && !loaded.hasExpired())
            QTest::qWait(50);
        QVERIFY2(result, "mpv did not load the video");

        // An exact seek lands on the first frame at or after the target.
        const double target = 12.345;
        const qint64 frame_ms = qint64(std::ceil(target * FRAME_RATE)) * 1000 / FRAME_RATE;
        QCOMPARE(mpv_command(socket_path, {{"command", QJsonArray{"seek", target, "absolute", "exact"}},
                                           {"request_id", 1}})
                     .value("error")
                     .toString(),
                 "success");
        QDeadlineTimer seeked(5000);
        do {
            result = QCoro::waitFor(client.read(1s));
        } while ((!result || result->position_ms != frame_ms) && !seeked.hasExpired()
                 && (QTest::qWait(50), true));
        QVERIFY(result);
        QCOMPARE(result->position_ms, frame_ms);
        QCOMPARE(result->state, PlaybackState::Paused);
        QCOMPARE(paused.count(), 0);

        // Play for a moment, pause: one pause event, and the position moved on.
        mpv_command(socket_path, {{"command", QJsonArray{"set_property", "pause", false}},
                                  {"request_id", 2}});
        QTest::qWait(300);
        const PlayerResult playing = QCoro::waitFor(client.read(1s));
        QVERIFY(playing);
        QCOMPARE(playing->state, PlaybackState::Playing);
        QCOMPARE(paused.count(), 0);
        mpv_command(socket_path, {{"command", QJsonArray{"set_property", "pause", true}},
                                  {"request_id", 3}});
        QTRY_COMPARE_WITH_TIMEOUT(paused.count(), 1, 5000);
        const PlayerResult after = QCoro::waitFor(client.read(1s));
        QVERIFY(after);
        QCOMPARE(after->state, PlaybackState::Paused);
        QVERIFY2(after->position_ms > frame_ms, qPrintable(QString::number(after->position_ms)));
    }

    // "Go to chapter" with mpv: the position read back afterwards is within
    // 50 ms of the time asked (a precise seek lands on the frame at or after
    // it: within one frame, 40 ms here). Paused stays paused.
    void mpv_seek_to_chapter()
    {
        if (video.isEmpty())
            QSKIP(qPrintable(video_error));
        const QString mpv = QStandardPaths::findExecutable(QStringLiteral("mpv"));
        if (mpv.isEmpty())
            QSKIP("mpv is not installed");
        const QString socket_path = dir.filePath(QStringLiteral("mpv-seek.sock"));
        PlayerProcess process;
        start_mpv(process, mpv, socket_path);
        QVERIFY2(process.process.waitForStarted(5000), qPrintable(process.process.errorString()));

        MpvPlayer player(socket_path);
        // The socket opens before the file is loaded; until then the seek is not taken.
        QDeadlineTimer loaded(10000);
        while (QCoro::waitFor(player.capture_position()).outcome
                   != PositionCapture::Outcome::Position
               && !loaded.hasExpired())
            QTest::qWait(50);
        for (const qint64 target : {qint64(12345), qint64(3210), qint64(27999)}) {
            QCOMPARE(QCoro::waitFor(player.seek_to(target)), SeekOutcome::Done);
            PositionCapture capture;
            QDeadlineTimer seeked(5000);
            do {
                capture = QCoro::waitFor(player.capture_position());
            } while ((capture.outcome != PositionCapture::Outcome::Position
                      || std::abs(capture.milliseconds - target) > 50)
                     && !seeked.hasExpired() && (QTest::qWait(20), true));
            QCOMPARE(capture.outcome, PositionCapture::Outcome::Position);
            QVERIFY2(std::abs(capture.milliseconds - target) <= 50,
                     qPrintable(QStringLiteral("asked %1, read %2").arg(target).arg(capture.milliseconds)));
            qInfo("mpv asked %lld ms, at %lld ms", static_cast<long long>(target),
                  static_cast<long long>(capture.milliseconds));
        }
        QCOMPARE(QCoro::waitFor(player.playback_state()), PlaybackState::Paused);
    }

    // "Go to chapter" with VLC: whole seconds, read back within 1 s of the
    // time asked; a wrong password is a refusal.
    void vlc_seek_to_chapter()
    {
        const QString password = QStringLiteral("seek-test");
        PlayerProcess process;
        const int port = free_port();
        QVERIFY(port > 0);
        if (const QString skip = start_vlc(process, port, password); !skip.isEmpty())
            QSKIP(qPrintable(skip));
        QVERIFY2(process.process.waitForStarted(5000), qPrintable(process.process.errorString()));
        VlcClient client;
        client.set_address(port, password);
        const PlayerResult playing = wait_until_playing(client);
        QVERIFY2(playing && playing->state == PlaybackState::Playing,
                 qPrintable(QString::fromLocal8Bit(process.process.readAllStandardError())));

        VlcPlayer wrong(port, QStringLiteral("wrong"));
        QCOMPARE(QCoro::waitFor(wrong.seek_to(5000)), SeekOutcome::Refused);

        VlcPlayer player(port, password);
        QCOMPARE(QCoro::waitFor(vlc_command(port, password, "command=pl_forcepause")), 200);
        for (const qint64 target : {qint64(12345), qint64(4800), qint64(21500)}) {
            QCOMPARE(QCoro::waitFor(player.seek_to(target)), SeekOutcome::Done);
            PositionCapture capture;
            QDeadlineTimer seeked(5000);
            do {
                QTest::qWait(100);
                capture = QCoro::waitFor(player.capture_position());
            } while ((capture.outcome != PositionCapture::Outcome::Position
                      || std::abs(capture.milliseconds - target) > 1000)
                     && !seeked.hasExpired());
            QCOMPARE(capture.outcome, PositionCapture::Outcome::Position);
            QVERIFY2(std::abs(capture.milliseconds - target) <= 1000,
                     qPrintable(QStringLiteral("asked %1, read %2").arg(target).arg(capture.milliseconds)));
            qInfo("VLC asked %lld ms, at %lld ms", static_cast<long long>(target),
                  static_cast<long long>(capture.milliseconds));
        }
    }

    // With the media's length known, "Go to chapter" gives VLC a fraction of
    // it and VLC lands on the millisecond: its position, times the real
    // length, is within 2 ms of the time asked (measured: within 0.1 ms,
    // paused). Without the length it seeks in whole seconds.
    void vlc_seek_to_the_millisecond()
    {
        const QString password = QStringLiteral("exact-seek");
        PlayerProcess process;
        const int port = free_port();
        QVERIFY(port > 0);
        if (const QString skip = start_vlc(process, port, password); !skip.isEmpty())
            QSKIP(qPrintable(skip));
        QVERIFY2(process.process.waitForStarted(5000), qPrintable(process.process.errorString()));
        VlcClient client;
        client.set_address(port, password);
        const PlayerResult playing = wait_until_playing(client);
        QVERIFY2(playing && playing->state == PlaybackState::Playing,
                 qPrintable(QString::fromLocal8Bit(process.process.readAllStandardError())));
        QCOMPARE(QCoro::waitFor(vlc_command(port, password, "command=pl_forcepause")), 200);

        VlcPlayer player(port, password);
        QVERIFY(!player.seeks_exactly());
        const qint64 length_ms = qRound64(VIDEO_SECONDS * 1000);
        player.set_media_length(length_ms);
        QVERIFY(player.seeks_exactly());
        for (const qint64 target : {qint64(12345), qint64(3210), qint64(27999), qint64(501)}) {
            QCOMPARE(QCoro::waitFor(player.seek_to(target)), SeekOutcome::Done);
            double landed = -1;
            QDeadlineTimer seeked(5000);
            do {
                QTest::qWait(50);
                const QJsonObject status = QCoro::waitFor(vlc_status_of(port, password));
                landed = status.value("position").toDouble(-1) * length_ms;
            } while (std::abs(landed - target) > 2 && !seeked.hasExpired());
            QVERIFY2(std::abs(landed - target) <= 2,
                     qPrintable(QStringLiteral("asked %1 ms, at %2 ms").arg(target).arg(landed, 0, 'f', 2)));
            qInfo("VLC asked %lld ms, at %.2f ms", static_cast<long long>(target), landed);
        }
    }

    // "Open in player" with mpv and nothing set up: the link answers at the
    // socket made for it, and "Get Time" reads the position mpv reports
    // after mpv was sent, paused, to a known time.
    void open_in_player_with_mpv()
    {
        if (video.isEmpty())
            QSKIP(qPrintable(video_error));
        const QString mpv = QStandardPaths::findExecutable(QStringLiteral("mpv"));
        if (mpv.isEmpty())
            QSKIP("mpv is not installed");
        // No screen here: the program set in the settings is mpv without a
        // video output, paused, and otherwise as "Open in player" starts it.
        const QString wrapper = dir.filePath(QStringLiteral("headless-mpv"));
        QFile script(wrapper);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write(QStringLiteral("#!/bin/sh\nexec '%1' --no-config --vo=null --ao=null --pause \"$@\"\n")
                         .arg(mpv)
                         .toUtf8());
        script.close();
        QVERIFY(script.setPermissions(script.permissions() | QFile::ExeOwner));
        QSettings settings;
        settings.clear();
        settings.setValue("player/kind", "mpv");
        settings.setValue("player/program-mpv", wrapper);
        settings.setValue("capture/offset", "0.0");
        settings.sync();
        const auto forget = qScopeGuard([] { QSettings().clear(); });

        CreatorTab creator;
        auto *open = creator.named<QPushButton>("open_in_player");
        QVERIFY(open);
        QVERIFY(!open->isEnabled()); // no media yet
        QCOMPARE(open->toolTip(), QStringLiteral("Open the media first (Media\u2026)"));
        creator.tab.document()->set_media_file(video);
        QVERIFY2(open->isEnabled(), qPrintable(open->toolTip()));

        QTest::mouseClick(open, Qt::LeftButton);
        const qint64 pid = creator.tab.capture_group()->started_player();
        QVERIFY(pid > 0);
        const auto end_player = qScopeGuard([pid] { ::kill(pid_t(pid), SIGTERM); });
        const QString socket = creator.tab.capture_group()->link_choice().mpv_server;
        QVERIFY2(QFileInfo(socket).fileName().startsWith("sorvane-mpv-"), qPrintable(socket));
        QVERIFY(socket != creator.tab.capture_group()->player_choice().mpv_server);
        QTRY_COMPARE_WITH_TIMEOUT(creator.status(), QStringLiteral("mpv answers at ") + socket, 15000);
        QCOMPARE(creator.tab.capture_group()->link_state(), LinkState::Answering);
        // The socket of this start is not kept in the settings.
        QVERIFY(QSettings().value("player/mpv-server").toString() != socket);

        // The file loads a moment after the socket opens.
        QDeadlineTimer loaded(10000);
        while (!mpv_command(socket, {{"command", QJsonArray{"get_property", "duration"}},
                                     {"request_id", 1}})
                    .contains("data")
               && !loaded.hasExpired())
            QTest::qWait(50);
        const double target = 17.38;
        QCOMPARE(mpv_command(socket, {{"command", QJsonArray{"seek", target, "absolute", "exact"}},
                                      {"request_id", 2}})
                     .value("error")
                     .toString(),
                 "success");
        // Where mpv says it is, to the millisecond, is what "Get Time" takes.
        double reported = -1;
        QDeadlineTimer seeked(5000);
        do {
            QTest::qWait(50);
            reported = mpv_command(socket, {{"command", QJsonArray{"get_property", "time-pos"}},
                                            {"request_id", 3}})
                           .value("data")
                           .toDouble(-1);
        } while (std::abs(reported - target) > 0.05 && !seeked.hasExpired());
        QVERIFY2(std::abs(reported - target) <= 0.05, qPrintable(QString::number(reported)));
        const QString expected = ms_to_time(qRound64(reported * 1000));
        QCOMPARE(creator.captured(), QStringLiteral("Time captured: ") + expected);
        QCOMPARE(creator.time(), expected);
    }

    void vlc_position_state_and_password()
    {
        const QString password = QStringLiteral("sorvane-test");
        PlayerProcess player;
        const int port = free_port();
        QVERIFY(port > 0);
        if (const QString skip = start_vlc(player, port, password); !skip.isEmpty())
            QSKIP(qPrintable(skip));
        QVERIFY2(player.process.waitForStarted(5000), qPrintable(player.process.errorString()));

        VlcClient client;
        client.set_address(port, password);
        PlayerResult result = wait_until_playing(client);
        QVERIFY2(result && result->state == PlaybackState::Playing,
                 qPrintable(QString::fromLocal8Bit(player.process.readAllStandardError())));

        VlcClient no_password;
        no_password.set_address(port, QString());
        const PlayerResult refused = QCoro::waitFor(no_password.read(1s));
        QVERIFY(!refused);
        QCOMPARE(refused.failure(), PlayerFailure::Unauthorized);
        // Behind the player interface: a refusal, not a player out of reach.
        VlcPlayer wrong_password(port, QStringLiteral("wrong"));
        QCOMPARE(int(QCoro::waitFor(wrong_password.capture_position()).outcome),
                 int(PositionCapture::Outcome::Refused));

        // Paused at 12 s: the reading lies in the second VLC reports, at most
        // half a second from the truth.
        QCOMPARE(QCoro::waitFor(vlc_command(port, password, "command=pl_forcepause")), 200);
        QCOMPARE(QCoro::waitFor(vlc_command(port, password, "command=seek&val=12")), 200);
        QDeadlineTimer seeked(5000);
        do {
            QTest::qWait(100);
            result = QCoro::waitFor(client.read(1s));
        } while ((!result || result->state != PlaybackState::Paused
                  || result->position_ms / 1000 != 12)
                 && !seeked.hasExpired());
        QVERIFY(result);
        QCOMPARE(result->state, PlaybackState::Paused);
        QVERIFY2(result->position_ms >= 12000 && result->position_ms <= 12500,
                 qPrintable(QString::number(result->position_ms)));
        qInfo("VLC at 12.000 s of %.2f s reads %lld ms", VIDEO_SECONDS,
              static_cast<long long>(result->position_ms));

        // Resume and pause again: the polled states give one pause.
        QCOMPARE(QCoro::waitFor(vlc_command(port, password, "command=pl_forceresume")), 200);
        PauseDetector detector;
        detector.update(PlaybackState::Paused);
        QDeadlineTimer resumed(5000);
        bool played = false;
        while (!played && !resumed.hasExpired()) {
            const PlayerResult poll = QCoro::waitFor(client.read(1s));
            played = poll && poll->state == PlaybackState::Playing;
            QVERIFY(!detector.update(poll ? std::optional(poll->state) : std::nullopt));
            QTest::qWait(50);
        }
        QVERIFY(played);
        QCOMPARE(QCoro::waitFor(vlc_command(port, password, "command=pl_forcepause")), 200);
        QDeadlineTimer pausing(5000);
        bool pause_seen = false;
        while (!pause_seen && !pausing.hasExpired()) {
            const PlayerResult poll = QCoro::waitFor(client.read(1s));
            pause_seen = detector.update(poll ? std::optional(poll->state) : std::nullopt);
            if (pause_seen)
                QVERIFY2(poll->position_ms >= 12000, qPrintable(QString::number(poll->position_ms)));
            QTest::qWait(50);
        }
        QVERIFY(pause_seen);
    }

    // The Creator tab with mpv chosen: "Get Time" to the millisecond, the
    // offset, and a pause that fills in the time field.
    void creator_with_mpv()
    {
        if (video.isEmpty())
            QSKIP(qPrintable(video_error));
        const QString mpv = QStandardPaths::findExecutable(QStringLiteral("mpv"));
        if (mpv.isEmpty())
            QSKIP("mpv is not installed");
        const QString socket_path = dir.filePath(QStringLiteral("mpv-creator.sock"));
        PlayerProcess player;
        start_mpv(player, mpv, socket_path);
        QVERIFY2(player.process.waitForStarted(5000), qPrintable(player.process.errorString()));

        CreatorTab creator;
        creator.choose(QStringLiteral("mpv"));
        creator.type("mpv_server", socket_path);
        QDeadlineTimer loaded(10000);
        while (!creator.capture().startsWith(QStringLiteral("Time captured")) && !loaded.hasExpired())
            QTest::qWait(100);
        QVERIFY2(creator.status().startsWith(QStringLiteral("Time captured")),
                 qPrintable(creator.status()));

        const double target = 12.345;
        const qint64 frame_ms = qint64(std::ceil(target * FRAME_RATE)) * 1000 / FRAME_RATE;
        QCOMPARE(mpv_command(socket_path, {{"command", QJsonArray{"seek", target, "absolute", "exact"}},
                                           {"request_id", 1}})
                     .value("error")
                     .toString(),
                 "success");
        const QString at_frame = ms_to_time(frame_ms);
        QDeadlineTimer seeked(5000);
        while (creator.capture() != QStringLiteral("Time captured: ") + at_frame
               && !seeked.hasExpired())
            QTest::qWait(50);
        QCOMPARE(creator.time(), at_frame);

        creator.named<QDoubleSpinBox>("capture_offset")->setValue(1.5);
        QCOMPARE(creator.captured(), QStringLiteral("Time captured: ") + ms_to_time(frame_ms - 1500));
        QCOMPARE(creator.time(), ms_to_time(frame_ms - 1500));

        // Detection on, play a moment, pause: the paused position less the offset.
        QTest::mouseClick(creator.tab.findChild<QCheckBox *>(), Qt::LeftButton);
        QVERIFY(creator.tab.capture_group()->pause_detection()->is_running());
        creator.named<QLineEdit>("time_entry")->clear();
        mpv_command(socket_path, {{"command", QJsonArray{"set_property", "pause", false}},
                                  {"request_id", 2}});
        QTest::qWait(400);
        QVERIFY(creator.time().isEmpty());
        mpv_command(socket_path, {{"command", QJsonArray{"set_property", "pause", true}},
                                  {"request_id", 3}});
        QTRY_VERIFY_WITH_TIMEOUT(creator.status().startsWith(QStringLiteral("Auto-detected: ")),
                                 5000);
        const QJsonObject position = mpv_command(
            socket_path, {{"command", QJsonArray{"get_property", "time-pos"}}, {"request_id", 4}});
        const qint64 paused_ms = qint64(std::llround(position.value("data").toDouble() * 1000));
        QVERIFY2(paused_ms > frame_ms, qPrintable(QString::number(paused_ms)));
        QCOMPARE(creator.time(), ms_to_time(paused_ms - 1500));
        QCOMPARE(creator.status(), QStringLiteral("Auto-detected: ") + ms_to_time(paused_ms - 1500));
    }

    // "Go to Chapter" from the Creator tab with mpv: the position read back
    // from mpv is within 50 ms of the chapter's time, the capture offset not
    // applied; a nudge by 1 s with "Follow in player" ticked moves mpv along.
    void creator_go_to_chapter_with_mpv()
    {
        if (video.isEmpty())
            QSKIP(qPrintable(video_error));
        const QString mpv = QStandardPaths::findExecutable(QStringLiteral("mpv"));
        if (mpv.isEmpty())
            QSKIP("mpv is not installed");
        const QString socket_path = dir.filePath(QStringLiteral("mpv-creator-seek.sock"));
        PlayerProcess player;
        start_mpv(player, mpv, socket_path);
        QVERIFY2(player.process.waitForStarted(5000), qPrintable(player.process.errorString()));

        CreatorTab creator;
        creator.tab.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&creator.tab));
        creator.choose(QStringLiteral("mpv"));
        creator.type("mpv_server", socket_path);
        creator.named<QDoubleSpinBox>("capture_offset")->setValue(1.5);
        const ChapterList chapters{{"00:00:03.210", "Early"},
                                   {"00:00:12.345", "Middle"},
                                   {"00:00:24.680", "Late"}};
        const auto mpv_position = [&] {
            const QJsonObject answer = mpv_command(
                socket_path, {{"command", QJsonArray{"get_property", "time-pos"}}, {"request_id", 7}});
            return answer.value("error").toString() == QStringLiteral("success")
                       ? std::optional<qint64>(std::llround(answer.value("data").toDouble() * 1000))
                       : std::nullopt;
        };
        // The position once it is within 50 ms of target, or the last one read in 5 s.
        const auto settle_at = [&](qint64 target) {
            std::optional<qint64> at;
            QDeadlineTimer settled(5000);
            while (!((at = mpv_position()) && std::abs(*at - target) <= 50) && !settled.hasExpired())
                QTest::qWait(20);
            return at;
        };

        for (int row : {1, 2, 0}) {
            creator.choose_chapter(chapters, row);
            const QString status = creator.go_to_chapter();
            QCOMPARE(status, QStringLiteral("mpv went to %1 at %2")
                                 .arg(chapters[row].name, chapters[row].time));
            const qint64 target = *time_to_ms(chapters[row].time);
            const std::optional<qint64> at = settle_at(target);
            QVERIFY(at);
            QVERIFY2(std::abs(*at - target) <= 50,
                     qPrintable(QStringLiteral("asked %1, read %2").arg(target).arg(*at)));
            qInfo("Go to Chapter: mpv asked %lld ms, at %lld ms", static_cast<long long>(target),
                  static_cast<long long>(*at));
        }

        // Middle, nudged 1 s later with the player following.
        creator.choose_chapter(chapters, 1);
        QCOMPARE(creator.go_to_chapter(), QStringLiteral("mpv went to Middle at 00:00:12.345"));
        QCOMPARE(creator.tab.capture_group()->link_state(), LinkState::Answering);
        QTest::mouseClick(creator.named<QCheckBox>("follow_in_player"), Qt::LeftButton);
        QTest::keyClick(creator.named<QTreeView>("chapter_list"), Qt::Key_Right,
                        Qt::AltModifier | Qt::ShiftModifier);
        QCOMPARE(creator.tab.chapters()[1].time, QStringLiteral("00:00:13.345"));
        const std::optional<qint64> followed = settle_at(13345);
        QVERIFY(followed);
        QVERIFY2(std::abs(*followed - 13345) <= 50, qPrintable(QString::number(*followed)));
        QCOMPARE(creator.status(), QStringLiteral("Middle at 00:00:13.345"));
        // Playing or paused stays as it was.
        QCOMPARE(mpv_command(socket_path, {{"command", QJsonArray{"get_property", "pause"}},
                                           {"request_id", 8}})
                     .value("data")
                     .toBool(),
                 true);
    }

    // "Go to Chapter" from the Creator tab with VLC: read back within 1 s of
    // the chapter's time; nudges with "Follow in player" move VLC along.
    void creator_go_to_chapter_with_vlc()
    {
        const QString password = QStringLiteral("creator-seek");
        PlayerProcess player;
        const int port = free_port();
        QVERIFY(port > 0);
        if (const QString skip = start_vlc(player, port, password); !skip.isEmpty())
            QSKIP(qPrintable(skip));
        QVERIFY2(player.process.waitForStarted(5000), qPrintable(player.process.errorString()));
        VlcClient client;
        client.set_address(port, password);
        const PlayerResult playing = wait_until_playing(client);
        QVERIFY2(playing && playing->state == PlaybackState::Playing,
                 qPrintable(QString::fromLocal8Bit(player.process.readAllStandardError())));
        QCOMPARE(QCoro::waitFor(vlc_command(port, password, "command=pl_forcepause")), 200);

        CreatorTab creator;
        creator.tab.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&creator.tab));
        creator.choose(QStringLiteral("VLC"));
        creator.named<QSpinBox>("player_port")->setValue(port);
        creator.type("vlc_password", password);
        // The media's length known: VLC is sent to the millisecond.
        creator.tab.document()->set_media_file(video);
        const std::optional<qint64> length_ms = creator.tab.document()->media_length_ms();
        QVERIFY(length_ms);
        const ChapterList chapters{{"00:00:04.800", "Early"},
                                   {"00:00:12.345", "Middle"},
                                   {"00:00:21.500", "Late"}};
        // The position once it is within 1 s of target, or the last one read in 5 s.
        const auto settle_at = [&](qint64 target) {
            PlayerResult at;
            QDeadlineTimer settled(5000);
            do {
                QTest::qWait(100);
                at = QCoro::waitFor(client.read(1s));
            } while (!(at && std::abs(at->position_ms - target) <= 1000) && !settled.hasExpired());
            return at;
        };

        for (int row : {1, 2, 0}) {
            creator.choose_chapter(chapters, row);
            QCOMPARE(creator.go_to_chapter(), QStringLiteral("VLC went to %1 at %2")
                                                  .arg(chapters[row].name, chapters[row].time));
            const qint64 target = *time_to_ms(chapters[row].time);
            const PlayerResult at = settle_at(target);
            QVERIFY(at);
            QVERIFY2(std::abs(at->position_ms - target) <= 1000,
                     qPrintable(QStringLiteral("asked %1, read %2").arg(target).arg(at->position_ms)));
            qInfo("Go to Chapter: VLC asked %lld ms, at %lld ms", static_cast<long long>(target),
                  static_cast<long long>(at->position_ms));
            const double landed =
                QCoro::waitFor(vlc_status_of(port, password)).value("position").toDouble(-1)
                * double(*length_ms);
            QVERIFY2(std::abs(landed - target) <= 2,
                     qPrintable(QStringLiteral("asked %1, at %2").arg(target).arg(landed)));
        }

        // Early, nudged 5 s later in 1 s steps with the player following.
        creator.choose_chapter(chapters, 0);
        QCOMPARE(creator.go_to_chapter(), QStringLiteral("VLC went to Early at 00:00:04.800"));
        QTest::mouseClick(creator.named<QCheckBox>("follow_in_player"), Qt::LeftButton);
        for (int press = 0; press < 5; ++press)
            QTest::keyClick(creator.named<QTreeView>("chapter_list"), Qt::Key_Right,
                            Qt::AltModifier | Qt::ShiftModifier);
        QCOMPARE(creator.tab.chapters()[0].time, QStringLiteral("00:00:09.800"));
        const PlayerResult followed = settle_at(9800);
        QVERIFY(followed);
        QVERIFY2(std::abs(followed->position_ms - 9800) <= 1000,
                 qPrintable(QString::number(followed->position_ms)));
        QCOMPARE(followed->state, PlaybackState::Paused);
    }

    // The Creator tab with VLC chosen: the password typed, "Get Time" within
    // the second VLC reports, the offset, and pause detection by polling.
    void creator_with_vlc()
    {
        const QString password = QStringLiteral("creator-test");
        PlayerProcess player;
        const int port = free_port();
        QVERIFY(port > 0);
        if (const QString skip = start_vlc(player, port, password); !skip.isEmpty())
            QSKIP(qPrintable(skip));
        QVERIFY2(player.process.waitForStarted(5000), qPrintable(player.process.errorString()));

        CreatorTab creator;
        creator.choose(QStringLiteral("VLC"));
        creator.named<QSpinBox>("player_port")->setValue(port);
        creator.type("vlc_password", password);
        QDeadlineTimer started(10000);
        while (!creator.capture().startsWith(QStringLiteral("Time captured")) && !started.hasExpired())
            QTest::qWait(100);
        QVERIFY2(creator.status().startsWith(QStringLiteral("Time captured")),
                 qPrintable(creator.status() + QString::fromLocal8Bit(player.process.readAllStandardError())));

        creator.type("vlc_password", QStringLiteral("wrong"));
        QCOMPARE(creator.capture(), QStringLiteral("VLC refused the password"));
        QCOMPARE(creator.named<QLabel>("time_label")->text(),
                 QStringLiteral("Current Time: Cannot connect"));
        creator.type("vlc_password", password);

        // VLC takes commands once the video plays.
        VlcClient client;
        client.set_address(port, password);
        const PlayerResult result = wait_until_playing(client);
        QVERIFY(result && result->state == PlaybackState::Playing);

        QCOMPARE(QCoro::waitFor(vlc_command(port, password, "command=pl_forcepause")), 200);
        QCOMPARE(QCoro::waitFor(vlc_command(port, password, "command=seek&val=12")), 200);
        QDeadlineTimer seeked(5000);
        while (!creator.capture().startsWith(QStringLiteral("Time captured: 00:00:12."))
               && !seeked.hasExpired())
            QTest::qWait(100);
        const std::optional<qint64> captured = time_to_ms(creator.time());
        QVERIFY2(captured && *captured >= 12000 && *captured <= 12500, qPrintable(creator.time()));

        creator.named<QDoubleSpinBox>("capture_offset")->setValue(0.5);
        QCOMPARE(creator.captured(), QStringLiteral("Time captured: ") + ms_to_time(*captured - 500));

        QTest::mouseClick(creator.tab.findChild<QCheckBox *>(), Qt::LeftButton);
        QCOMPARE(QCoro::waitFor(vlc_command(port, password, "command=pl_forceresume")), 200);
        QTRY_COMPARE_WITH_TIMEOUT(creator.tab.capture_group()->pause_detection()->last_state(),
                                  PlaybackState::Playing, 5000);
        creator.named<QLineEdit>("time_entry")->clear();
        QCOMPARE(QCoro::waitFor(vlc_command(port, password, "command=pl_forcepause")), 200);
        QTRY_VERIFY_WITH_TIMEOUT(creator.status().startsWith(QStringLiteral("Auto-detected: ")),
                                 5000);
        const std::optional<qint64> detected = time_to_ms(creator.time());
        QVERIFY2(detected && *detected >= *captured - 500, qPrintable(creator.time()));
        // The paused position, less the offset, as "Get Time" reads it now.
        creator.named<QDoubleSpinBox>("capture_offset")->setValue(0.0);
        const std::optional<qint64> now = time_to_ms(creator.captured().mid(15));
        QVERIFY(now);
        QCOMPARE(*detected, *now - 500);
    }
};

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The tab's settings go to the test area, never the user's.
    QStandardPaths::setTestModeEnabled(true);
    QSettings().clear();
    MemoryKeychain keychain;
    set_password_store(&keychain);
    TestRealPlayers test;
    const int status = QTest::qExec(&test, argc, argv);
    set_password_store(nullptr);
    return status;
}
#include "test_real_players.moc"
