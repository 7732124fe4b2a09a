// The program's window with a modified chapter list, for the test that kills
// it: it adds the chapters given as "TIME=NAME" arguments, waits until the
// list is kept for recovery, says "kept {path}" on standard output and runs
// until it is killed.

#include "core/chapters/chapter_recovery.h"
#include "core/document/chapter_document.h"
#include "gui/app/main_window.h"
#include "gui/app/sorvane_application.h"
#include "gui/creator/chapter_creator_tab.h"
#include "gui/creator/chapter_list_model.h"

#include <QFileInfo>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    sorvane::SorvaneApplication app(argc, argv);
    app.set_identity();
    auto *window = new sorvane::MainWindow;
    window->show();
    sorvane::ChapterCreatorTab *tab = window->creator_tab();
    for (const QString &argument : app.arguments().mid(1)) {
        const qsizetype split = argument.indexOf(QLatin1Char('='));
        tab->document()->add({argument.left(split), argument.mid(split + 1)});
    }
    auto *poll = new QTimer(window);
    QObject::connect(poll, &QTimer::timeout, window, [tab, poll] {
        if (!tab->recovery() || !QFileInfo::exists(tab->recovery()->path()))
            return;
        poll->stop();
        std::printf("kept %s\n", qPrintable(tab->recovery()->path()));
        std::fflush(stdout);
    });
    poll->start(20);
    return app.exec();
}
