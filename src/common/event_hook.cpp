/*
 * Passes the watched object's events to a callable as an event filter; an empty handler would
 * throw std::bad_function_call at the first event.
 */
#include "common/event_hook.h"

namespace sorvane {

EventHook::EventHook(QObject *watched, Handler handler)
    : QObject(watched), handler_(std::move(handler))
{
}

EventHook *EventHook::install(QObject *watched, Handler handler)
{
    auto *hook = new EventHook(watched, std::move(handler));
    watched->installEventFilter(hook);
    return hook;
}

bool EventHook::eventFilter(QObject *watched, QEvent *event)
{
    return handler_(watched, event);
}

} // namespace sorvane
