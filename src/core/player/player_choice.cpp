/*
 * Gives the display name of each player and the starting values of a choice, which depend on the
 * platform the program is compiled for.
 */
#include "core/player/player_choice.h"

#include "core/settings/defaults.h"
#include "core/player/capture_offset.h"

namespace sorvane {

QString player_name(PlayerKind kind)
{
    switch (kind) {
    case PlayerKind::MpcBe:
        return QStringLiteral("MPC-BE");
    case PlayerKind::MpcHc:
        return QStringLiteral("MPC-HC");
    case PlayerKind::Mpv:
        return QStringLiteral("mpv");
    case PlayerKind::Vlc:
        return QStringLiteral("VLC");
    }
    return QString();
}

PlayerKind default_player_kind()
{
#ifdef Q_OS_WIN
    return PlayerKind::MpcBe;
#else
    return PlayerKind::Mpv;
#endif
}

QString default_mpv_server()
{
#ifdef Q_OS_WIN
    return QStringLiteral("\\\\.\\pipe\\mpvsocket");
#else
    return QStringLiteral("/tmp/mpvsocket");
#endif
}

// The header gives these two fields no default, so they are set here; the other fields take their
// initializers from the class.
PlayerChoice::PlayerChoice() : mpc_be_port(MPC_BE_PORT), offset_tenths(CAPTURE_OFFSET_DEFAULT_TENTHS) {}

} // namespace sorvane
