#include "app/sorvane_app.h"
#include "app/sorvane_application.h"

#include <QIcon>
#include <QPointer>
#include <QWidget>

int main(int argc, char *argv[])
{
    sorvane::minimize_console();

    sorvane::SorvaneApplication app(argc, argv);
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/sorvane-%1.png").arg(size), QSize(size, size));
    app.setWindowIcon(icon);
    app.setDesktopFileName(QStringLiteral("io.github.sorvane.Sorvane"));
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
