// A failure that escapes an event handler ends only that handler: the event
// loop reports it and goes on.

#include "gui/app/sorvane_application.h"

#include <QTimer>

#include <cstdio>
#include <stdexcept>

int main(int argc, char *argv[])
{
    sorvane::SorvaneApplication app(argc, argv);
    int failing_handlers_run = 0;
    bool later_handler_ran = false;
    QTimer::singleShot(0, &app, [&] {
        ++failing_handlers_run;
        throw std::runtime_error("timer handler failed");
    });
    QTimer::singleShot(0, &app, [&] {
        ++failing_handlers_run;
        throw 42; // not even a standard failure
    });
    QTimer::singleShot(20, &app, [&] {
        later_handler_ran = true;
        app.quit();
    });
    app.exec();
    const bool passed = failing_handlers_run == 2 && later_handler_ran;
    std::printf("%s: handler failures reported, event loop went on\n", passed ? "PASS" : "FAIL");
    return passed ? 0 : 1;
}
