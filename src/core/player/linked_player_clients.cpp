/*
 * Creates the client for the chosen player from that player's port or server; both MPC kinds share
 * one client class and differ only in port.
 */
#include "core/player/linked_player_clients.h"

#include "core/player/mpc_client.h"
#include "core/player/mpv_player.h"
#include "core/player/vlc_player.h"

namespace sorvane {

PlayerClient *LinkedPlayerClientFactory::make(const PlayerChoice &choice,
                                             const QString &vlc_password, QObject *parent)
{
    switch (choice.kind) {
    case PlayerKind::MpcHc:
        return new MpcClient(choice.mpc_hc_port, parent);
    case PlayerKind::Mpv:
        return new MpvPlayer(choice.mpv_server, parent);
    case PlayerKind::Vlc:
        return new VlcPlayer(choice.vlc_port, vlc_password, parent);
    case PlayerKind::MpcBe:
        break;
    }
    // A kind outside the cases above also ends here, as an MPC-BE client.
    return new MpcClient(choice.mpc_be_port, parent);
}

} // namespace sorvane
