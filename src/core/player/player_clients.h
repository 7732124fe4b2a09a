#pragma once

// Where the clients of the players come from. They talk to the players over
// the network and local sockets, so they live in a Qt plugin of their own
// (sorvane-player-clients), loaded the first time a client is made: a run that
// never asks a player never maps the network libraries.

#include "core/player/player_choice.h"

#include <QString>
#include <QStringList>

class QObject;

namespace sorvane {

class PlayerClient;
class PlayerClientFactory;

// The plugin's file name: "sorvane-player-clients.so", ".dll" on Windows.
QString player_clients_plugin_name();

// Where the plugin is looked for, in order, for a program in program_dir:
// next to the program (the build tree, Windows), then where an installation
// puts it (plugin_candidates, core/plugins/versioned_plugin.h).
QStringList player_clients_plugin_candidates(const QString &program_dir);

// The factory of the plugin in file. Its metadata is read before any of its
// code runs: a file that is no plugin, or the plugin of another version of
// Sorvane, is refused. nullptr with the reason in error.
PlayerClientFactory *load_player_client_factory(const QString &file, QString *error);

// The factory of the first of files that loads; nullptr with the reasons of
// all of them in error, one a line.
PlayerClientFactory *load_first_player_client_factory(const QStringList &files, QString *error);

// Uses factory from now on instead of the plugin's (the programs that link
// the clients themselves: tests and benchmarks). The factory outlives its use.
void set_player_client_factory(PlayerClientFactory *factory);

// A client for the chosen player, made by the factory that was set, or else
// by the plugin, loaded on the first call from the first candidate that
// loads. nullptr with the reason in error when there is no plugin to load.
PlayerClient *make_player_client(const PlayerChoice &choice, const QString &vlc_password,
                                 QObject *parent = nullptr, QString *error = nullptr);

} // namespace sorvane
