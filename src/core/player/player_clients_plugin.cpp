// The player clients' plugin (see player_clients.h): the clients linked here,
// made for the program that loads it.

#include "core/player/linked_player_clients.h"
#include "core/player/player_client_factory.h"

// The interface the plugin declares; a test builds one that claims another
// version of Sorvane.
#ifndef SORVANE_PLAYER_CLIENTS_PLUGIN_IID
#define SORVANE_PLAYER_CLIENTS_PLUGIN_IID SORVANE_PLAYER_CLIENT_FACTORY_IID
#endif

namespace sorvane {

class PlayerClientsPlugin : public QObject, public LinkedPlayerClientFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SORVANE_PLAYER_CLIENTS_PLUGIN_IID)
    Q_INTERFACES(sorvane::PlayerClientFactory)
};

} // namespace sorvane

#include "player_clients_plugin.moc"
