#include "core/player/player_link_help.h"

namespace sorvane {

namespace {

QString loopback(int port)
{
    return QStringLiteral("127.0.0.1:%1").arg(port);
}

// MPC-HC's option page "Web Interface" sits under "Player" in its Options
// tree, with the check box "Listen on port:" and the port beside it; MPC-BE,
// which grew from it, keeps the page.
QString mpc_how_to(PlayerKind kind, int port)
{
    return QStringLiteral("In %1: View \u2192 Options \u2192 Player \u2192 Web Interface, tick "
                          "\u201cListen on port:\u201d and set the port to %2.")
        .arg(player_name(kind))
        .arg(port);
}

} // namespace

PlayerLinkHelp player_link_help(const PlayerChoice &choice)
{
    switch (choice.kind) {
    case PlayerKind::MpcHc:
        return {loopback(choice.mpc_hc_port), mpc_how_to(choice.kind, choice.mpc_hc_port)};
    case PlayerKind::Mpv:
        return {choice.mpv_server,
                QStringLiteral("Start mpv with --input-ipc-server=%1 (or put "
                               "input-ipc-server=%1 in mpv.conf).")
                    .arg(choice.mpv_server)};
    case PlayerKind::Vlc:
        // Options as VLC 3 lists them (vlc -H): the web interface is the
        // Lua "http" interface.
        return {loopback(choice.vlc_port),
                QStringLiteral("Start VLC with --extraintf http --http-port %1 --http-password "
                               "<password>, or in VLC: Tools \u2192 Preferences \u2192 All \u2192 "
                               "Interface \u2192 Main interfaces, tick \u201cWeb\u201d, and set "
                               "the password under Main interfaces \u2192 Lua.")
                    .arg(choice.vlc_port)};
    case PlayerKind::MpcBe:
        break;
    }
    return {loopback(choice.mpc_be_port), mpc_how_to(choice.kind, choice.mpc_be_port)};
}

} // namespace sorvane
