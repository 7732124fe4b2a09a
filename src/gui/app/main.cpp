#include "core/mp4/mp4box_runner.h"
#include "core/settings/settings.h"
#include "gui/app/main_window.h"
#include "gui/app/sorvane_application.h"

#include <QPointer>
#include <QTimer>

int main(int argc, char *argv[])
{
    // Before any program is started: MP4Box never outlives Sorvane.
    sorvane::tie_children_to_this_process();

    sorvane::SorvaneApplication app(argc, argv);
#ifdef Q_OS_WIN
    // The portable zip: settings beside the program when a file says so.
    sorvane::use_portable_settings(QCoreApplication::applicationDirPath());
#endif
    app.set_identity();
    QPointer<sorvane::MainWindow> window = new sorvane::MainWindow;
    window->show();
    // A list that a crashed run never saved is offered once the window shows.
    // So are the temporary folders that a killed run left.
    QTimer::singleShot(0, window.data(), [window] {
        window->remove_leftovers();
        window->offer_recovered_list();
    });
    const int status = app.exec();
    delete window; // still there when the loop ended by another way than the close request
    return status;
}
