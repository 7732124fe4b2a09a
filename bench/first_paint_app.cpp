// The program's main() with one addition: it leaves after the first paint.

#include "app/sorvane_app.h"
#include "app/sorvane_application.h"
#include "first_paint.h"

#include <QPointer>

int main(int argc, char *argv[])
{
    sorvane::minimize_console();

    sorvane::SorvaneApplication app(argc, argv);
    app.set_identity();
    QPointer<sorvane::SorvaneApp> window = new sorvane::SorvaneApp;
    new sorvane::bench::FirstPaintWatch(window);
    window->show();
    const int status = app.exec();
    delete window;
    return status;
}
