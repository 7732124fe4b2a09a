#include "app/sorvane_app.h"
#include "app/sorvane_application.h"

#include <QIcon>
#include <QPointer>

int main(int argc, char *argv[])
{
    sorvane::minimize_console();

    sorvane::SorvaneApplication app(argc, argv);
    // Where the settings (the player choice, the capture offset) are kept.
    app.setOrganizationName(QStringLiteral("Sorvane"));
    app.setApplicationName(QStringLiteral("Sorvane"));
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/sorvane-%1.png").arg(size), QSize(size, size));
    app.setWindowIcon(icon);
    app.setDesktopFileName(QStringLiteral("io.github.sorvane.Sorvane"));
    QPointer<sorvane::SorvaneApp> window = new sorvane::SorvaneApp;
    window->show();
    const int status = app.exec();
    delete window; // still there when the loop ended by another way than the close request
    return status;
}
