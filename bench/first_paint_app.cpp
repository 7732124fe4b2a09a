// The program's main() with one addition: it leaves after the first paint.

#include "core/mp4/mp4box_runner.h"
#include "gui/app/main_window.h"
#include "gui/app/sorvane_application.h"
#include "first_paint.h"

#include <QPointer>

int main(int argc, char *argv[])
{
    sorvane::tie_children_to_this_process();

    sorvane::SorvaneApplication app(argc, argv);
    app.set_identity();
    QPointer<sorvane::MainWindow> window = new sorvane::MainWindow;
    new sorvane::bench::FirstPaintWatch(window);
    window->show();
    const int status = app.exec();
    delete window;
    return status;
}
