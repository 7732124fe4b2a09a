#pragma once

#include <QApplication>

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

    bool notify(QObject *receiver, QEvent *event) override;
};

} // namespace sorvane
