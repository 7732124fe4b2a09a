// Runs the benchmarks named on the command line (all of them without any)
// and prints the rows of one Markdown table.
//
//   sorvane_bench [--runs N] [--work DIR] [--mp4box PATH] [startup] [lists] [get-time] [mp4box]
//                 [formats] [jobs] [analysis] [timeline] [preview]

#include "bench_support.h"

#include "core/player/linked_player_clients.h"
#include "core/player/player_clients.h"

#include <QApplication>
#include <QDir>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // "Get Time" asks the clients linked here, not a plugin beside the program.
    sorvane::LinkedPlayerClientFactory linked_clients;
    sorvane::set_player_client_factory(&linked_clients);
    QStringList args = app.arguments().mid(1);
    int runs = 15;
    QString work_dir = QDir::current().filePath(QStringLiteral("bench-work"));
    QString mp4box;
    QStringList chosen;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = args[++i].toInt();
        else if (args[i] == QLatin1String("--work") && i + 1 < args.size())
            work_dir = args[++i];
        else if (args[i] == QLatin1String("--mp4box") && i + 1 < args.size())
            mp4box = args[++i];
        else
            chosen.append(args[i]);
    }
    if (chosen.isEmpty())
        chosen = {QStringLiteral("startup"), QStringLiteral("lists"), QStringLiteral("get-time"),
                  QStringLiteral("mp4box"), QStringLiteral("formats"),
                  QStringLiteral("jobs"), QStringLiteral("analysis"),
                  QStringLiteral("timeline"), QStringLiteral("preview")};
    for (const QString &name : chosen) {
        if (name == QLatin1String("startup"))
            sorvane::bench::run_startup(runs);
        else if (name == QLatin1String("lists"))
            sorvane::bench::run_lists(runs);
        else if (name == QLatin1String("get-time"))
            sorvane::bench::run_get_time(runs * 4);
        else if (name == QLatin1String("formats"))
            sorvane::bench::run_formats(runs);
        else if (name == QLatin1String("mp4box"))
            sorvane::bench::run_mp4box(std::max(3, runs / 2), work_dir, mp4box);
        else if (name == QLatin1String("timeline"))
            sorvane::bench::run_timeline(runs * 4);
        else if (name == QLatin1String("preview"))
            sorvane::bench::run_preview(std::max(5, runs / 2), work_dir);
        else if (name == QLatin1String("jobs"))
            sorvane::bench::run_jobs(std::max(3, runs / 3), work_dir, mp4box);
        else if (name == QLatin1String("analysis"))
            sorvane::bench::run_analysis(std::max(3, runs / 5), work_dir);
        else {
            qWarning("unknown benchmark: %s", qPrintable(name));
            return 2;
        }
    }
    return 0;
}
