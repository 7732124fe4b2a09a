#pragma once

// Running the outside program MP4Box. Every tab goes through these functions;
// each run is a coroutine, so the event loop goes on while MP4Box works.

#include "core/files/failure.h"
#include "core/mp4/mp4box_messages.h"

#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>

class QProcess;

namespace sorvane {

// A finished MP4Box run.
struct Mp4BoxRun {
    int exit_status = 0; // -1 when the program crashed or was stopped
    QString standard_output;
    QString standard_error;
};

// How MP4Box's standard error reaches this process while it runs: a file
// read as it grows (in memory on Linux, else in the temporary folder), or a
// pipe when no file can be made. Best is the way to use; the others let
// tests take the ways of other systems and the last resort.
enum class StandardErrorRoute { Best, TemporaryFile, Pipe };

// What a caller may watch while MP4Box runs (both optional), and the route
// of standard error.
struct Mp4BoxRunHooks {
    // Called once the program has started, with its process (owned by the run).
    std::function<void(QProcess *)> started;
    // Called for each progress piece of standard error as it arrives.
    std::function<void(const ProgressPiece &)> progress;
    StandardErrorRoute standard_error = StandardErrorRoute::Best;
};

// Runs mp4box_path with args (no shell: each element is one argument), waits
// for it without time limit and returns its exit status and both streams
// (UTF-8, undecodable bytes as U+FFFD, line ends as LF). A non-zero exit
// status is returned, not a failure. The program is resolved first: a path
// or a name on the search path is used as it is; an empty one means the
// program chosen in the settings, else the one that locate_mp4box finds now
// (mp4box_locator.h). A failure to start is ProgramNotFound (missing, also a
// bare name not on the search path; the message says where it was looked
// for), PermissionDenied (not executable, or a folder) or SystemError, with
// the system's text. The program never outlives this process: it is killed
// when this process ends, however it ends.
// working_directory: where the program runs (empty: this process's folder).
QCoro::Task<Result<Mp4BoxRun>> run_mp4box_command(QString mp4box_path, QStringList args,
                                                  Mp4BoxRunHooks hooks = {},
                                                  QString working_directory = {});

// The program run_mp4box_command would start for mp4box_path, resolved as
// it says, or the failure it would end with; nothing is started.
Result<QString> resolve_mp4box_program(const QString &mp4box_path);

// Makes every program this process starts from now on end when this process
// ends, however it ends. On Windows this process joins a job object that the
// system closes (killing its members) when the process ends; called once at
// start-up, before any program is started. Elsewhere each child is tied as it
// starts and this does nothing. False when the job object could not be made.
bool tie_children_to_this_process();

// The information report of input_file: standard output followed directly by
// standard error of "-info {input_file}". The exit status is not looked at.
QCoro::Task<Result<QString>> run_mp4box_info(QString mp4box_path, QString input_file,
                                             Mp4BoxRunHooks hooks = {});

// MP4Box colours its messages with terminal escape sequences (ESC [ ... m);
// the text without them, for showing in a message box.
QString strip_terminal_escapes(const QString &text);

} // namespace sorvane
