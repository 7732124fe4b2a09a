/*
 * Names the application and guards event delivery: Qt sends events through notify(), which stops
 * an exception from unwinding into the event loop.
 */
#include "app/sorvane_application.h"

#include <QIcon>

#include <exception>
#include <iostream>

namespace sorvane {

// QApplication keeps the reference to argc, so argc and argv must outlive this object.
SorvaneApplication::SorvaneApplication(int &argc, char **argv) : QApplication(argc, argv) {}

// QSettings and the cache location build their paths from these names, so this has to run before
// either is used.
void SorvaneApplication::set_identity()
{
    // Where the settings (the player choice, the capture offset) are kept.
    setOrganizationName(QStringLiteral("Sorvane"));
    setApplicationName(QStringLiteral("Sorvane"));
    QIcon icon;
    for (int size : {16, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/sorvane-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);
    setDesktopFileName(QStringLiteral("io.github.sorvane.Sorvane"));
}

bool SorvaneApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &failure) {
        std::cerr << "Failure in an event handler: " << failure.what() << std::endl;
    } catch (...) {
        std::cerr << "Failure in an event handler" << std::endl;
    }
    return false;
}

} // namespace sorvane
