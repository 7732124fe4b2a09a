#pragma once

// The program's built-in defaults: values it starts from, which no setting
// changes (the settings the user changes are in settings.h).

namespace sorvane {

// Program name (or path) under which the tabs start MP4Box. Empty: the one
// chosen in the settings, else the one found when a command runs
// (mp4box_locator.h); a path or a name given instead is used as it is.
inline constexpr const char *MP4BOX_PATH = "";

// TCP port of the MPC-BE web interface on the loopback address.
inline constexpr int MPC_BE_PORT = 13579;

inline constexpr int WINDOW_WIDTH = 600;
inline constexpr int WINDOW_HEIGHT = 650;

// Rows shown by the Creator tab's chapter list view.
inline constexpr int TREEVIEW_HEIGHT = 12;

} // namespace sorvane
