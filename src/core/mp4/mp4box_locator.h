#pragma once

// Where MP4Box is. A program the user chose is used as it is; otherwise it is
// looked for under its usual names on the search path, then in the folders
// that GPAC's installers and the package managers use. Nothing here runs at
// start-up: an MP4 command looks when it runs.

#include "core/files/failure.h"

#include <QString>
#include <QStringList>

class QProcessEnvironment;

namespace sorvane {

// The systems whose names, folders and install advice differ.
enum class Mp4BoxPlatform { Windows, MacOS, Other };

// What a search looks at, in order, and what it tells when it finds nothing.
struct Mp4BoxSearch {
    QStringList search_path;  // the folders of PATH, in their order
    QStringList folders;      // the usual install folders, looked at after the search path
    QStringList names;        // the names tried in each folder, in order
    QString install_advice;   // how to install MP4Box, one or two lines
};

// The platform this program was built for.
Mp4BoxPlatform this_platform();

// The search on platform, the search path and the program folder (Windows:
// ProgramFiles) taken from environment:
//   Windows: mp4box.exe, MP4Box.exe; %ProgramFiles%\GPAC
//   macOS:   mp4box, MP4Box; /Applications/GPAC.app/Contents/MacOS,
//            /opt/homebrew/bin, /usr/local/bin
//   other:   mp4box, MP4Box; /usr/local/bin, /opt/gpac/bin
Mp4BoxSearch mp4box_search_for(Mp4BoxPlatform platform, const QProcessEnvironment &environment);

// The search on this system, with its environment as it is now.
Mp4BoxSearch default_mp4box_search();

// The first executable file that search finds: in each folder of the search
// path, then in each install folder, each name in turn (a folder met twice is
// looked at once). Its absolute path, or a ProgramNotFound failure whose
// message says where it looked and how to install MP4Box.
Result<QString> locate_mp4box(const Mp4BoxSearch &search);

// The ProgramNotFound failure of a search that found nothing: "MP4Box was
// not found.", the names looked for and the folders looked in (one a line),
// the install advice, and that the program can be chosen under Settings.
Failure mp4box_not_found(const Mp4BoxSearch &search);

// The same for a program path that the user chose and that is not there:
// the path, and this platform's install advice.
Failure mp4box_not_found_at(const QString &path);

// The first line of MP4Box's answer to "-version" ("MP4Box - GPAC version
// 2.4-rev..."), or an empty string when output holds no such line.
QString mp4box_version_line(const QString &output);

} // namespace sorvane
