#include "app/sorvane_application.h"

#include <exception>
#include <iostream>

namespace sorvane {

SorvaneApplication::SorvaneApplication(int &argc, char **argv) : QApplication(argc, argv) {}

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
