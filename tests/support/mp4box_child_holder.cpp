// A small program for the tests: starts MP4Box (whatever "mp4box" is on the
// search path) the way Sorvane does, with the arguments given, prints the
// child's process ID on a line of its own and waits for it to end.

#include "core/mp4/mp4box_runner.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTimer::singleShot(0, &app, [args] {
        [](QStringList args) -> QCoro::Task<> {
            sorvane::Mp4BoxRunHooks hooks;
            hooks.started = [](QProcess *process) {
                std::printf("%lld\n", static_cast<long long>(process->processId()));
                std::fflush(stdout);
            };
            co_await sorvane::run_mp4box_command(QStringLiteral("mp4box"), args, hooks);
            QCoreApplication::quit();
        }(args);
    });
    return app.exec();
}
