// The entry of the player clients' module (see player_clients.h).

#include "player/linked_player_clients.h"
#include "player/player_clients.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT sorvane::PlayerClient *
sorvane_make_player_client(const sorvane::PlayerChoice &choice, const QString &vlc_password,
                           QObject *parent)
{
    return sorvane::make_linked_player_client(choice, vlc_password, parent);
}

// The loader takes the entry for a maker of this type.
[[maybe_unused]] static constexpr sorvane::PlayerClientMaker entry_type = &sorvane_make_player_client;
