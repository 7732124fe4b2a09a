#pragma once

// Built-in settings of Sorvane. Nothing changes them at run time: there is no
// configuration file, command line or environment variable.

#include <QtGlobal>

#include <cstdint>

namespace sorvane {

// Program name (or path) under which MP4Box is started; a bare name is looked
// up on the search path.
inline constexpr const char *MP4BOX_PATH = "mp4box";

// TCP port of the MPC-BE web interface on the loopback address.
inline constexpr int MPC_BE_PORT = 13579;

inline constexpr int WINDOW_WIDTH = 600;
inline constexpr int WINDOW_HEIGHT = 650;

// Rows shown by the Creator tab's chapter list view.
inline constexpr int TREEVIEW_HEIGHT = 12;

// windows.h defines the flag of the same name as a macro (with the same value);
// files that need windows.h include it before this header.
#ifdef CREATE_NO_WINDOW
#undef CREATE_NO_WINDOW
#endif

// Process-creation flag passed with every start of MP4Box so that no console
// window opens for it (the Windows flag of the same name); 0 elsewhere.
#ifdef Q_OS_WIN
inline constexpr std::uint32_t CREATE_NO_WINDOW = 0x08000000u;
#else
inline constexpr std::uint32_t CREATE_NO_WINDOW = 0;
#endif

} // namespace sorvane
