#include "app/sorvane_app.h"
#include "app/sorvane_application.h"

#include <QPointer>
#include <QWidget>

int main(int argc, char *argv[])
{
    sorvane::minimize_console();

    sorvane::SorvaneApplication app(argc, argv);
    QPointer<QWidget> root = new QWidget;
    int status = 0;
    {
        sorvane::SorvaneApp sorvane_app(root);
        root->show();
        status = app.exec();
        delete root; // still there when the loop ended by another way than the close handler
    }
    return status;
}
