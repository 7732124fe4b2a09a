// The entry of the player clients' module (see player_clients.h).

#include "core/player/linked_player_clients.h"
#include "core/player/player_clients.h"

#include <QtGlobal>

#include <type_traits>

extern "C" Q_DECL_EXPORT sorvane::PlayerClient *
sorvane_make_player_client(const sorvane::PlayerChoice &choice, const QString &vlc_password,
                           QObject *parent)
{
    return sorvane::make_linked_player_client(choice, vlc_password, parent);
}

// The loader takes the entry for a maker of this type.
static_assert(std::is_same_v<decltype(&sorvane_make_player_client), sorvane::PlayerClientMaker>);
