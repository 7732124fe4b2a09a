#pragma once

// Running the outside program MP4Box. Every tab goes through these functions.

#include "common/failure.h"

#include <QString>
#include <QStringList>

namespace sorvane {

// A finished MP4Box run.
struct Mp4BoxRun {
    int exit_status = 0; // -1 when the program crashed
    QString standard_output;
    QString standard_error;
};

// Runs mp4box_path with args (no shell: each element is one argument), waits
// for it without time limit and returns its exit status and both streams
// (UTF-8, undecodable bytes as U+FFFD, line ends as LF). A non-zero exit
// status is returned, not a failure. The program is resolved first: a failure
// to start is NotFound (missing, also a bare name not on the search path),
// PermissionDenied (not executable, or a folder) or SystemError, with the
// system's text.
Result<Mp4BoxRun> run_mp4box_command(const QString &mp4box_path, const QStringList &args);

// The information report of input_file: standard output followed directly by
// standard error of "-info {input_file}". The exit status is not looked at.
Result<QString> run_mp4box_info(const QString &mp4box_path, const QString &input_file);

// Whether a report holds a chapter section: a line that, trimmed, is
// "Chapters:" (a chapter list) or "Chapter Track:" (a chapter track).
bool has_chapters(const QString &mp4_info);

// MP4Box colours its messages with terminal escape sequences (ESC [ ... m);
// the text without them, for showing in a message box.
QString strip_terminal_escapes(const QString &text);

} // namespace sorvane
