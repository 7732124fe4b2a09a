#pragma once

// Where the clients of the players come from. They talk to the players over
// the network and local sockets, so they live in a module of their own
// (sorvane-player-clients), loaded the first time a client is made: a run that
// never asks a player never maps the network libraries.

#include "core/player/player_choice.h"

#include <QString>
#include <QStringList>

class QObject;

namespace sorvane {

class PlayerClient;

// Makes the client for the chosen player (the password for VLC only).
using PlayerClientMaker = PlayerClient *(*)(const PlayerChoice &choice,
                                            const QString &vlc_password, QObject *parent);

// The name of the function the module exports, of type PlayerClientMaker.
inline constexpr char PLAYER_CLIENT_MAKER_SYMBOL[] = "sorvane_make_player_client";

// The module's file name: "sorvane-player-clients.so", ".dll" on Windows.
QString player_clients_module_name();

// Where the module is looked for, in order, for a program in program_dir:
// next to the program (the build tree, Windows), then where an installation
// puts it (SORVANE_PLAYER_CLIENTS_DIR, relative to the program's folder).
QStringList player_clients_module_candidates(const QString &program_dir);

// Loads the maker from the module file; nullptr with the reason in error
// when the file cannot be loaded or lacks the maker.
PlayerClientMaker load_player_client_maker(const QString &file, QString *error);

// Uses maker from now on instead of the module's (the programs that link the
// clients themselves: tests and benchmarks).
void set_player_client_maker(PlayerClientMaker maker);

// A client for the chosen player, made by the maker that was set, or else by
// the module, loaded on the first call from the first candidate that loads.
// nullptr with the reason in error when there is no module to load.
PlayerClient *make_player_client(const PlayerChoice &choice, const QString &vlc_password,
                                 QObject *parent = nullptr, QString *error = nullptr);

} // namespace sorvane
