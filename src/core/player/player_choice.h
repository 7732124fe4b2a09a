#pragma once

// Which player "Get Time" and the pause detection ask, where each player is
// found, and the capture offset: what the user chose (kept between runs by
// settings.h). The VLC password is not part of it (see password_store.h).

#include <QString>

#include <array>

namespace sorvane {

enum class PlayerKind { MpcBe, MpcHc, Mpv, Vlc };

inline constexpr PlayerKind PLAYER_KINDS[] = {PlayerKind::MpcBe, PlayerKind::MpcHc,
                                              PlayerKind::Mpv, PlayerKind::Vlc};

// The name the window shows: "MPC-BE", "MPC-HC", "mpv", "VLC".
QString player_name(PlayerKind kind);

// The default ports of the players' web interfaces.
inline constexpr int MPC_HC_DEFAULT_PORT = 13579;
inline constexpr int VLC_DEFAULT_PORT = 8080;

// The default name given to mpv's --input-ipc-server: a socket path, or on
// Windows a named pipe.
QString default_mpv_server();

// The player chosen when none was yet: MPC-BE on Windows, mpv elsewhere
// (MPC-BE and MPC-HC are Windows programs).
PlayerKind default_player_kind();

struct PlayerChoice {
    PlayerKind kind = default_player_kind();
    int mpc_be_port;
    int mpc_hc_port = MPC_HC_DEFAULT_PORT;
    QString mpv_server = default_mpv_server();
    int vlc_port = VLC_DEFAULT_PORT;
    // Subtracted from every captured position, in tenths of a second.
    int offset_tenths;
    // The program that "Open in player" starts, per kind (indexed by
    // PlayerKind): a path, or a name on the search path; empty, the player's
    // usual program name is looked for on the search path.
    std::array<QString, 4> programs;

    PlayerChoice();
    bool operator==(const PlayerChoice &) const = default;
};

} // namespace sorvane
