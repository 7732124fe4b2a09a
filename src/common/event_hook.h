#pragma once

// Lets the plain (non-QObject) tab and application classes react to the events
// of a widget: the hook is a child of the watched object and dies with it.

#include <QObject>

#include <functional>

namespace sorvane {

class EventHook : public QObject {
    Q_OBJECT
public:
    // handler returns true to stop the event from going further.
    using Handler = std::function<bool(QObject *watched, QEvent *event)>;

    EventHook(QObject *watched, Handler handler);

    // Installs a hook on watched, owned by watched.
    static EventHook *install(QObject *watched, Handler handler);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Handler handler_;
};

} // namespace sorvane
