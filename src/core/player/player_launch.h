#pragma once

// "Open in player": the chosen player started on the media with its link
// switched on at an address made for this start, so that "Get Time" works
// with no set-up. mpv gets an IPC server on a socket (a pipe on Windows) of
// its own; VLC its web interface on a free loopback port, with a password made
// for the start and kept in memory only; MPC-HC and MPC-BE (Windows) are
// started on the file, their web interface as the user set it.
//
// The player is started detached: it is no child that Sorvane waits for or
// ends, and it keeps playing when Sorvane quits.

#include "core/player/player_choice.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace sorvane {

// The program a player is usually started as: "mpv", "vlc", "mpc-be64.exe".
QString player_program_name(PlayerKind kind);

// The program "Open in player" starts for the chosen player: the one set in
// the choice (a path, or a name looked for on the search path), else the
// player's usual program on the search path. Empty when none is found.
QString find_player_program(const PlayerChoice &choice);

// A start of a player, and where its link answers once it runs.
struct PlayerLaunch {
    QString program;
    QStringList arguments;
    // The choice with the address of this start: the socket for mpv, the
    // port for VLC.
    PlayerChoice link;
    // VLC's password for this start (empty for the other players).
    QString vlc_password;
};

// Why the chosen player's program cannot be started here: it runs on
// Windows only, or it is not found; nothing when it is found.
std::optional<QString> player_program_refusal(const PlayerChoice &choice);

// Why "Open in player" cannot start the chosen player on media, or nothing
// when it can: no media, or the player is not found.
std::optional<QString> player_launch_refusal(const PlayerChoice &choice, const QString &media);

// The start of the chosen player on media with a fresh address; nothing
// (and the reason in why) when player_launch_refusal() gives one, or no free
// port can be had for VLC.
std::optional<PlayerLaunch> plan_player_launch(const PlayerChoice &choice, const QString &media,
                                               QString *why = nullptr);

// A socket path (a pipe name on Windows) for mpv's IPC server that no other
// start uses: in the user's runtime folder, else the temporary folder.
QString unique_mpv_server();
// A loopback TCP port free at the moment of asking; 0 when none.
int free_loopback_port();
// A random password for VLC's web interface (24 letters and digits).
QString random_vlc_password();

// Starts the player detached; its process id in pid. false, with the reason
// in error, when it could not be started.
bool start_player(const PlayerLaunch &launch, qint64 *pid, QString *error);

} // namespace sorvane
