#pragma once

#include <QApplication>
#include <QIcon>

namespace sorvane {

// The program's application object. A failure that escapes an event handler
// ends only that handler: it is reported on standard error and the event loop
// goes on.
class SorvaneApplication : public QApplication {
    Q_OBJECT
public:
    SorvaneApplication(int &argc, char **argv);

    // The program's name (under which its settings are kept), its window icon
    // and the desktop entry its windows belong to.
    void set_identity();
    // The window icon at the sizes a window shows it (16 to 64 px).
    static QIcon window_icon();

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace sorvane
