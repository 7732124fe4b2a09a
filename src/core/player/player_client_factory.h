#pragma once

// What the player clients' plugin implements: the maker of the client for the
// chosen player. Its interface id carries the program's version
// (core/version.h), so a program and a plugin of different builds never mix.

#include "core/player/player_choice.h"
#include "core/version.h"

#include <QObject>

namespace sorvane {

class PlayerClient;

class PlayerClientFactory {
public:
    virtual ~PlayerClientFactory() = default;

    // The client for the chosen player (the password for VLC only).
    virtual PlayerClient *make(const PlayerChoice &choice, const QString &vlc_password,
                               QObject *parent) = 0;
};

} // namespace sorvane

Q_DECLARE_INTERFACE(sorvane::PlayerClientFactory, SORVANE_PLAYER_CLIENT_FACTORY_IID)
