#include "common/ui.h"

#include <QCoreApplication>

namespace sorvane {

void process_pending_events()
{
    // Clicks and keys wait until the command has ended: a command started in
    // this pass would run inside the one that is under way.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace sorvane
