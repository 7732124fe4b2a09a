// The floor of the start-up benchmark: an empty window of the program's size
// and title, that leaves after its first paint. With --text it shows one
// line of text: what it costs to start the fonts at all.

#include "core/settings/defaults.h"
#include "first_paint.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("MP4 Sorvane"));
    window.resize(sorvane::WINDOW_WIDTH, sorvane::WINDOW_HEIGHT);
    if (app.arguments().contains(QStringLiteral("--text"))) {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(new QLabel(QStringLiteral("Ready"), &window));
    }
    new sorvane::bench::FirstPaintWatch(&window);
    window.show();
    return app.exec();
}
