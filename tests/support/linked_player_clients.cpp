// Linked into a test program: the players' clients are made from the code the
// test links, not loaded from the module.

#include "core/player/linked_player_clients.h"
#include "core/player/player_clients.h"

namespace {

[[maybe_unused]] const bool linked_clients_used =
    (sorvane::set_player_client_maker(&sorvane::make_linked_player_client), true);

} // namespace
