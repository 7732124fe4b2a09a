#pragma once

// What is kept between runs: the choices made in the Settings dialog and the
// player choice of the Creator's capture group. They are kept with QSettings under the program's organisation and application
// name, both "Sorvane", which SorvaneApplication::set_identity gives the
// program at start-up; a program without a name (a test) keeps nothing.

#include "core/player/player_choice.h"

#include <QString>

class QSettings;

namespace sorvane {

inline constexpr const char *SETTINGS_ORGANIZATION = "Sorvane";
inline constexpr const char *SETTINGS_APPLICATION = "Sorvane";

class Settings {
public:
    // The MP4Box program the user chose (a path, or a name on the search
    // path), started as it is. Empty: none chosen; a command then finds
    // MP4Box when it runs (mp4box_locator.h).
    static QString mp4box_program();
    // Surrounding spaces are dropped; an empty program forgets the choice.
    static void set_mp4box_program(const QString &program);
    // Whether the Creator's list shows a frame of each chapter's start
    // (a view setting; on by default).
    static bool row_thumbnails();
    static void set_row_thumbnails(bool shown);
};

// A program whose folder holds a file named "portable" keeps its settings in
// that folder, in an INI file ("Sorvane/Sorvane.ini" beside the program),
// instead of the platform's settings store, so that the folder can be carried
// to another computer. Whether it does; called at start-up, before any
// QSettings is made. Passwords stay in the system's password store.
bool use_portable_settings(const QString &program_folder);

// The remembered player choice; a missing or unreadable value is its default.
PlayerChoice load_player_choice(QSettings &settings);
void save_player_choice(QSettings &settings, const PlayerChoice &choice);

} // namespace sorvane
