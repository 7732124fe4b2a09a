// Linked into a test program: the players' clients are made from the code the
// test links, not loaded from the plugin.

#include "core/player/linked_player_clients.h"
#include "core/player/player_clients.h"

namespace {

sorvane::LinkedPlayerClientFactory linked_clients;

[[maybe_unused]] const bool linked_clients_used =
    (sorvane::set_player_client_factory(&linked_clients), true);

} // namespace
