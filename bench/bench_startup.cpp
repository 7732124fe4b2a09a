// Start-up: from starting the process to the end of its window's first paint,
// and the process's peak resident memory, for the program's window and for
// an empty window of the same size and title. Each is started as its own
// process, taking turns.

#include "bench_support.h"

#include <QGuiApplication>
#include <QtGlobal>

#ifdef Q_OS_UNIX
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>

extern char **environ;
#endif

namespace sorvane::bench {

#ifdef Q_OS_UNIX
namespace {

struct StartRun {
    double first_paint_ms = -1;
    double peak_mib = -1;
};

qint64 monotonic_ns()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

// Starts program, reads the time of its first paint from its output and
// waits for it to end.
StartRun start_once(const char *program, const char *option = nullptr)
{
    StartRun run;
    int out[2];
    if (pipe(out) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char *argv[] = {const_cast<char *>(program), const_cast<char *>(option), nullptr};
    pid_t pid = 0;
    const qint64 start = monotonic_ns();
    const int failed = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (failed) {
        close(out[0]);
        return run;
    }
    QByteArray output;
    char buffer[256];
    for (;;) {
        const ssize_t got = read(out[0], buffer, sizeof buffer);
        if (got > 0)
            output.append(buffer, got);
        else if (got == 0 || errno != EINTR)
            break;
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return run;
    bool ok = false;
    const qint64 painted = output.trimmed().toLongLong(&ok);
    if (ok)
        run.first_paint_ms = double(painted - start) / 1e6;
    run.peak_mib = double(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    return run;
}

} // namespace

void run_startup(int runs)
{
    QList<double> app_paint, app_memory, floor_paint, floor_memory, text_paint, text_memory;
    // One start of each first, not counted: it fills the file cache.
    start_once(SORVANE_FIRST_PAINT);
    start_once(EMPTY_WINDOW_FIRST_PAINT);
    for (int i = 0; i < runs; ++i) {
        const StartRun app = start_once(SORVANE_FIRST_PAINT);
        const StartRun floor = start_once(EMPTY_WINDOW_FIRST_PAINT);
        const StartRun text = start_once(EMPTY_WINDOW_FIRST_PAINT, "--text");
        if (app.first_paint_ms < 0 || floor.first_paint_ms < 0 || text.first_paint_ms < 0) {
            std::fprintf(stderr, "start-up: a window did not paint\n");
            return;
        }
        app_paint.append(app.first_paint_ms);
        app_memory.append(app.peak_mib);
        floor_paint.append(floor.first_paint_ms);
        floor_memory.append(floor.peak_mib);
        text_paint.append(text.first_paint_ms);
        text_memory.append(text.peak_mib);
    }
    // The windows come up on the platform this benchmark runs on: a display
    // server (xcb, wayland, windows), or offscreen without one.
    const QString on = QStringLiteral(" (%1)").arg(QGuiApplication::platformName());
    print_row(QStringLiteral("start-up to first paint") + on, median(app_paint),
              median(floor_paint), QStringLiteral("ms"), QStringLiteral("≤ 1.3×"));
    print_row(QStringLiteral("peak memory at first paint") + on, median(app_memory),
              median(floor_memory), QStringLiteral("MiB"), QStringLiteral("≤ 1.3×"));
    // For information: the same window with one line of text, the least that
    // starts the font machinery the program's window cannot do without.
    print_row(QStringLiteral("start-up, against a window with one line of text") + on,
              median(app_paint), median(text_paint), QStringLiteral("ms"),
              QStringLiteral("(for information)"));
    print_row(QStringLiteral("peak memory, against a window with one line of text") + on,
              median(app_memory), median(text_memory), QStringLiteral("MiB"),
              QStringLiteral("(for information)"));
}
#else
void run_startup(int)
{
    print_text_row({QStringLiteral("start-up to first paint"),
                    QStringLiteral("not measured on this system"), QStringLiteral("–"),
                    QStringLiteral("–"), QStringLiteral("≤ 1.3×")});
}
#endif

} // namespace sorvane::bench
