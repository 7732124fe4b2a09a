// A small program for the tests: adds chapters to the MP4 file given as its
// argument the way Sorvane does (the MP4 job pipeline, every question
// answered yes), prints the process ID of MP4Box's write on a line of its own
// once it runs, and waits for the job to end.

#include "core/mp4/mp4_command_lock.h"
#include "core/mp4/mp4_job.h"
#include "core/mp4/mp4_jobs.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

namespace {

struct Yes final : sorvane::Mp4JobQuestions {
    bool replace_output(const QString &) override { return true; }
    bool ask(const QString &, const QString &) override { return true; }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QString input = app.arguments().value(1);
    sorvane::Mp4CommandLock lock;
    bool shown = false;
    QObject::connect(&lock, &sorvane::Mp4CommandLock::progress, &app,
                     [&](const QString &stage, int) {
                         if (shown || !stage.startsWith(QLatin1String("Writing ")) || !lock.running_pid())
                             return;
                         shown = true;
                         std::printf("%lld\n", static_cast<long long>(lock.running_pid()));
                         std::fflush(stdout);
                     });
    QTimer::singleShot(0, &app, [&] {
        [](sorvane::Mp4CommandLock &lock, QString input) -> QCoro::Task<> {
            sorvane::Mp4Command command = lock.begin(nullptr);
            sorvane::AddChaptersJob job(QStringLiteral("mp4box"), input,
                                        {{QStringLiteral("00:00:00.000"), QStringLiteral("One")}});
            Yes yes;
            const sorvane::Mp4JobProgress progress = [](const QString &) {};
            co_await sorvane::run_mp4_job(job, command, yes, progress);
            QCoreApplication::quit();
        }(lock, input);
    });
    return app.exec();
}
