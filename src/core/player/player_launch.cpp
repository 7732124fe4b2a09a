/*
 * Turns the chosen player and a media file into a program, its arguments and the address where its
 * link will answer, then starts it detached. Planning first runs the refusal checks, which stop at
 * the first reason found, and then fills in a fresh socket name for mpv or a fresh port and
 * password for VLC. The same address goes into the arguments and into the link of the plan, so a
 * client must be made from that link, not from the choice passed in.
 */
#include "core/player/player_launch.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#ifdef Q_OS_UNIX
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace sorvane {

namespace {

// Where a player is usually installed when it is not on the search path.
QStringList usual_places(PlayerKind kind)
{
#if defined(Q_OS_WIN)
    // An unset variable gives an empty root. Those are skipped below, since QDir takes an empty
    // path as the current directory.
    const QStringList roots{qEnvironmentVariable("ProgramFiles"),
                            qEnvironmentVariable("ProgramFiles(x86)")};
    QString relative;
    switch (kind) {
    case PlayerKind::MpcBe:
        relative = QStringLiteral("MPC-BE x64/mpc-be64.exe");
        break;
    case PlayerKind::MpcHc:
        relative = QStringLiteral("MPC-HC/mpc-hc64.exe");
        break;
    case PlayerKind::Vlc:
        relative = QStringLiteral("VideoLAN/VLC/vlc.exe");
        break;
    // No usual place is listed for mpv on Windows, so there it is found only through the choice or
    // the search path.
    case PlayerKind::Mpv:
        return {};
    }
    QStringList places;
    for (const QString &root : roots)
        if (!root.isEmpty())
            places.append(QDir(root).filePath(relative));
    return places;
#elif defined(Q_OS_MACOS)
    switch (kind) {
    case PlayerKind::Mpv:
        return {QStringLiteral("/Applications/mpv.app/Contents/MacOS/mpv")};
    case PlayerKind::Vlc:
        return {QStringLiteral("/Applications/VLC.app/Contents/MacOS/VLC")};
    default:
        return {};
    }
#else
    Q_UNUSED(kind);
    return {};
#endif
}

bool runs_here(PlayerKind kind)
{
#ifdef Q_OS_WIN
    Q_UNUSED(kind);
    return true;
#else
    return kind == PlayerKind::Mpv || kind == PlayerKind::Vlc;
#endif
}

} // namespace

QString player_program_name(PlayerKind kind)
{
    switch (kind) {
    case PlayerKind::MpcBe:
        return QStringLiteral("mpc-be64.exe");
    case PlayerKind::MpcHc:
        return QStringLiteral("mpc-hc64.exe");
    case PlayerKind::Mpv:
        return QStringLiteral("mpv");
    case PlayerKind::Vlc:
        return QStringLiteral("vlc");
    }
    return QString();
}

QString find_player_program(const PlayerChoice &choice)
{
    // The enumerator's value is the index: MpcBe is 0 and Vlc is 3, so the order of PlayerKind and
    // the size of programs must stay in step. A setting of white space alone counts as empty.
    const QString chosen = choice.programs[size_t(choice.kind)].trimmed();
    if (!chosen.isEmpty()) {
        // A path is taken as it is; a name is looked for on the search path.
        if (chosen.contains(QLatin1Char('/')) || chosen.contains(QLatin1Char('\\'))) {
            // A path that is no executable file gives an empty result, with no fall back to the
            // usual program: what the user set either works or is reported as not found.
            const QFileInfo file(chosen);
            return file.isFile() && file.isExecutable() ? file.absoluteFilePath() : QString();
        }
        return QStandardPaths::findExecutable(chosen);
    }
    if (const QString found = QStandardPaths::findExecutable(player_program_name(choice.kind));
        !found.isEmpty())
        return found;
    // Reached only when nothing was set and the search path has no such program. On systems other
    // than Windows and macOS the list is empty.
    for (const QString &place : usual_places(choice.kind))
        if (QFileInfo(place).isExecutable())
            return place;
    return QString();
}

std::optional<QString> player_program_refusal(const PlayerChoice &choice)
{
    const QString name = player_name(choice.kind);
    // Asked before the search, so that an MPC player elsewhere than on Windows is refused for the
    // platform and not as a missing program.
    if (!runs_here(choice.kind))
        return QStringLiteral("%1 runs on Windows only").arg(name);
    if (find_player_program(choice).isEmpty()) {
        // Tells the two failures apart: nothing set names the program that was looked for, while a
        // setting that leads nowhere is shown back to the user.
        const QString chosen = choice.programs[size_t(choice.kind)].trimmed();
        return chosen.isEmpty()
                   ? QStringLiteral("%1 is not installed (%2 is not on the search path)")
                         .arg(name, player_program_name(choice.kind))
                   : QStringLiteral("%1 is not found at %2 (as set in the settings)")
                         .arg(name, QDir::toNativeSeparators(chosen));
    }
    return std::nullopt;
}

std::optional<QString> player_launch_refusal(const PlayerChoice &choice, const QString &media)
{
    // The media is checked before the player, so with both missing the user is told about the
    // media first.
    if (media.isEmpty())
        return QStringLiteral("Open the media first (Media\u2026)");
    if (!QFileInfo(media).isFile())
        return QStringLiteral("The media file is not there: %1").arg(QDir::toNativeSeparators(media));
    return player_program_refusal(choice);
}

std::optional<PlayerLaunch> plan_player_launch(const PlayerChoice &choice, const QString &media,
                                               QString *why)
{
    // Past this check the media is a file and a program was found, which the rest of the plan
    // relies on.
    if (const std::optional<QString> refusal = player_launch_refusal(choice, media)) {
        if (why)
            *why = *refusal;
        return std::nullopt;
    }
    PlayerLaunch launch;
    launch.program = find_player_program(choice);
    // A copy, in which only the mpv server or the VLC port is replaced below; the caller's choice
    // keeps its own address.
    launch.link = choice;
    // An absolute path does not depend on the player's working directory, and it cannot begin with
    // a dash, so a file named "-x.mkv" is not read as an option.
    const QString file = QDir::toNativeSeparators(QFileInfo(media).absoluteFilePath());
    switch (choice.kind) {
    case PlayerKind::Mpv:
        launch.link.mpv_server = unique_mpv_server();
        // A window also for audio, so that the user can pause and seek there.
        launch.arguments << QStringLiteral("--input-ipc-server=") + launch.link.mpv_server
                         << QStringLiteral("--force-window=yes") << file;
        break;
    case PlayerKind::Vlc: {
        const int port = free_loopback_port();
        // 0 is the mark for no port, and the plan is given up before a password is made.
        if (port == 0) {
            if (why)
                *why = QStringLiteral("No free port for VLC's web interface");
            return std::nullopt;
        }
        launch.link.vlc_port = port;
        launch.vlc_password = random_vlc_password();
        // A VLC of its own, not the file handed to one already running.
        launch.arguments << QStringLiteral("--no-one-instance") << QStringLiteral("--extraintf")
                         << QStringLiteral("http") << QStringLiteral("--http-host")
                         << QStringLiteral("127.0.0.1") << QStringLiteral("--http-port")
                         << QString::number(port) << QStringLiteral("--http-password")
                         << launch.vlc_password << file;
        break;
    }
    case PlayerKind::MpcBe:
    case PlayerKind::MpcHc:
        // Its web interface is a setting of the player itself (see
        // player_link_help.h): the file alone.
        launch.arguments << file;
        break;
    }
    return launch;
}

QString unique_mpv_server()
{
    // Shared by all calls in the process and atomic, so two starts get different numbers even from
    // different threads. The process id separates running copies of the program, and the random
    // part adds eight hex digits: process 4242, first start and random value 31 give
    // "sorvane-mpv-4242-1-0000001f".
    static QAtomicInteger<quint32> starts = 0;
    const QString name = QStringLiteral("sorvane-mpv-%1-%2-%3")
                             .arg(QCoreApplication::applicationPid())
                             .arg(++starts)
                             .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
#ifdef Q_OS_WIN
    return QStringLiteral("\\\\.\\pipe\\") + name;
#else
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    // The runtime folder can be unknown or not writable, and mpv has to create its socket in the
    // folder named here.
    if (folder.isEmpty() || !QFileInfo(folder).isWritable())
        folder = QDir::tempPath();
    return QDir(folder).filePath(name + QStringLiteral(".sock"));
#endif
}

int free_loopback_port()
{
#ifdef Q_OS_UNIX
    // The system gives out a free port to a socket bound to port 0.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    // getsockname() reads this as the room in address and writes back the length it used, so it
    // must be set before the call.
    socklen_t size = sizeof address;
    // Stays 0 unless both calls below succeed. The socket is closed either way, which also frees
    // the port for VLC to bind.
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &size) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
#else
    // A port of the dynamic range (49152-65535) at random: one in use makes
    // VLC's interface not answer, which the link indicator shows.
    return 49152 + int(QRandomGenerator::system()->bounded(16384));
#endif
}

QString random_vlc_password()
{
    // The look-alikes l, o, I, O, 0 and 1 are left out, which leaves 24 small letters, 24 capitals
    // and 8 digits. bounded(56) draws from 0 to 55, so each index is within the text.
    static const QLatin1StringView letters("abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QString password;
    for (int i = 0; i < 24; ++i)
        password.append(letters.at(QRandomGenerator::system()->bounded(int(letters.size()))));
    return password;
}

bool start_player(const PlayerLaunch &launch, qint64 *pid, QString *error)
{
    QProcess process;
    process.setProgram(launch.program);
    process.setArguments(launch.arguments);
    // The player outlives this program, so its three standard streams go to the null device
    // instead of being shared with it.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    // A detached start does not tie the player to the local QProcess, which is destroyed on return
    // without ending it.
    if (process.startDetached(pid))
        return true;
    if (error)
        *error = process.errorString();
    return false;
}

} // namespace sorvane
