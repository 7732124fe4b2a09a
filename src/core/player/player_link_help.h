#pragma once

// What the window says about the link to the chosen player: the address it
// tries, and how to start the player so that it answers there (a tooltip).

#include "core/player/player_choice.h"

#include <QString>

namespace sorvane {

struct PlayerLinkHelp {
    // Where the client asks: "127.0.0.1:13579" for the web interfaces, the
    // socket path or pipe name for mpv.
    QString address;
    // A short how-to for a tooltip: the option or setting that makes the
    // player answer at address. It never holds the VLC password.
    QString how_to_start;
};

PlayerLinkHelp player_link_help(const PlayerChoice &choice);

} // namespace sorvane
