#pragma once

// Which player "Get Time" and the pause detection ask, where each player is
// found, and the capture offset: what the user chose (kept between runs by
// settings.h). The VLC password is not part of it (see password_store.h).

#include <QString>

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

struct PlayerChoice {
    PlayerKind kind = PlayerKind::MpcBe;
    int mpc_be_port;
    int mpc_hc_port = MPC_HC_DEFAULT_PORT;
    QString mpv_server = default_mpv_server();
    int vlc_port = VLC_DEFAULT_PORT;
    // Subtracted from every captured position, in tenths of a second.
    int offset_tenths;

    PlayerChoice();
    bool operator==(const PlayerChoice &) const = default;
};

} // namespace sorvane
