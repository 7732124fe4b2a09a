// The program's main() with one addition: it leaves after the first paint.

#include "app/sorvane_app.h"
#include "app/sorvane_application.h"
#include "first_paint.h"

#include <QIcon>
#include <QPointer>

int main(int argc, char *argv[])
{
    sorvane::minimize_console();

    sorvane::SorvaneApplication app(argc, argv);
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/sorvane-%1.png").arg(size), QSize(size, size));
    app.setWindowIcon(icon);
    app.setDesktopFileName(QStringLiteral("io.github.sorvane.Sorvane"));
    QPointer<sorvane::SorvaneApp> window = new sorvane::SorvaneApp;
    new sorvane::bench::FirstPaintWatch(window);
    window->show();
    const int status = app.exec();
    delete window;
    return status;
}
