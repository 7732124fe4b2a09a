#pragma once

// The program's own Qt plugins (the player clients, the media preview): each
// is a file of its own beside the program or where an installation puts it,
// and its interface id ends in the program's version, so that a program and
// a plugin of different builds never mix.

#include <QString>
#include <QStringList>

class QObject;

namespace sorvane {

// The file name of the plugin called base: "base.so", "base.dll" on Windows.
QString plugin_file_name(const QString &base);

// Where the plugin file_name is looked for, in order, for a program in
// program_dir: next to the program (the build tree, Windows), then where an
// installation puts it (SORVANE_PLUGIN_DIR, relative to the program's folder).
QStringList plugin_candidates(const QString &program_dir, const QString &file_name);

// The instance of the plugin in file that declares the interface iid (which
// ends in "/" and a version). Its metadata is read before any of its code
// runs: a file that is no plugin, or the plugin of another version of
// Sorvane, is refused. what names the plugin in the reasons ("the player
// link"). nullptr with the reason in error, which names the file.
QObject *load_versioned_plugin(const QString &file, const QString &iid, const QString &what,
                               QString *error);

// The instance of the first of files that loads; nullptr with the reasons of
// all of them in error, one a line.
QObject *load_first_versioned_plugin(const QStringList &files, const QString &iid,
                                     const QString &what, QString *error);

} // namespace sorvane
