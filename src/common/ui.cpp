#include "common/ui.h"

#include <QCoreApplication>

namespace sorvane {

void process_pending_events()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace sorvane
