#pragma once

// The clients of the players, made directly: what the player clients' module
// exports, and what the programs that link the clients use.

#include "core/player/player_choice.h"

class QObject;

namespace sorvane {

class PlayerClient;

PlayerClient *make_linked_player_client(const PlayerChoice &choice, const QString &vlc_password,
                                        QObject *parent);

} // namespace sorvane
