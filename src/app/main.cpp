#include "app/sorvane_app.h"
#include "app/sorvane_application.h"

#include <QPointer>

int main(int argc, char *argv[])
{
    sorvane::minimize_console();

    sorvane::SorvaneApplication app(argc, argv);
    app.set_identity();
    QPointer<sorvane::SorvaneApp> window = new sorvane::SorvaneApp;
    window->show();
    const int status = app.exec();
    delete window; // still there when the loop ended by another way than the close request
    return status;
}
