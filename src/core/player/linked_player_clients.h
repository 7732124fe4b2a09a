#pragma once

// The clients of the players, made directly: what the player clients' plugin
// makes, and what the programs that link the clients use.

#include "core/player/player_client_factory.h"

namespace sorvane {

class LinkedPlayerClientFactory : public PlayerClientFactory {
public:
    PlayerClient *make(const PlayerChoice &choice, const QString &vlc_password,
                       QObject *parent) override;
};

} // namespace sorvane
