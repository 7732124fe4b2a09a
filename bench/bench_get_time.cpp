// "Get Time": from pressing the command to the time in the Creator tab's
// status line, against a player page on the loopback address; the floor is
// one bare GET of the same page on a fresh connection.

#include "bench_support.h"
#include "fake_player.h"

#include "gui/creator/capture_group.h"
#include "gui/creator/chapter_creator_tab.h"
#include "core/player/mpc_client.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>

#include <cstdio>

namespace sorvane::bench {

void run_get_time(int runs)
{
    // A paused player at 00:01:23.456.
    testing::FakePlayer server;
    server.set_player(QStringLiteral("1"), QStringLiteral("83456"));

    ChapterCreatorTab tab;
    tab.capture_group()->set_player(new MpcClient(server.port()));
    tab.show();
    QLabel *status = status_line_of(&tab);
    int failures = 0;
    const double get_time = median_ms(runs, [&] {
        tab.capture_group()->get_player_time();
        if (!wait_until([&] { return status->text().startsWith(QLatin1String("Time captured")); }, 5000))
            ++failures;
    }, [&] { status->setText(QStringLiteral("Ready")); });

    QNetworkAccessManager manager;
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/variables.html").arg(server.port())));
    request.setRawHeader("Connection", "close");
    const double bare = median_ms(runs, [&] {
        QNetworkReply *reply = manager.get(request);
        if (!wait_until([&] { return reply->isFinished(); }, 5000) || reply->readAll().isEmpty())
            ++failures;
        reply->deleteLater();
    });
    if (failures)
        std::fprintf(stderr, "get time: %d requests without the time\n", failures);
    print_row(QStringLiteral("\"Get Time\" against a loopback page"), get_time, bare,
              QStringLiteral("ms"), QStringLiteral("≤ 2 ms median"));
}

} // namespace sorvane::bench
