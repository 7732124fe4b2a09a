// The floor of the start-up benchmark: an empty window of the program's size
// and title, that leaves after its first paint.

#include "common/settings.h"
#include "first_paint.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("MP4 Sorvane"));
    window.resize(sorvane::WINDOW_WIDTH, sorvane::WINDOW_HEIGHT);
    new sorvane::bench::FirstPaintWatch(&window);
    window.show();
    return app.exec();
}
