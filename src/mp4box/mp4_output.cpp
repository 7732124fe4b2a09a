/*
 * Ends an MP4 job that failed or was stopped: the output file is deleted first, then the tab, if
 * it still exists, is told.
 */
#include "mp4box/mp4_output.h"

#include "common/dialogs.h"
#include "common/files.h"
#include "mp4box/mp4box_jobs.h"

#include <utility>

namespace sorvane {

Mp4Output::Mp4Output(QWidget *tab, const Mp4BoxCommand &command, StatusSetter set_status,
                     FailureText failure_text)
    : tab_(tab), command_(command), set_status_(std::move(set_status)),
      failure_text_(failure_text)
{
}

void Mp4Output::delete_output()
{
    if (!path.isEmpty())
        delete_file(path); // a failure here is ignored
}

void Mp4Output::fail(const Failure &failure)
{
    // Comes before the test of the tab, so the file is removed even when nobody is left to tell.
    delete_output();
    if (!tab_)
        return;
    dialogs().show_error(tab_, QStringLiteral("Error"), failure_text_(failure));
    set_status_(QStringLiteral("Error"));
}

bool Mp4Output::stopped()
{
    // A tab that is gone counts as a stop, just like a cancelled command.
    if (tab_ && !command_.cancelled())
        return false;
    delete_output();
    if (tab_)
        set_status_(QStringLiteral("Cancelled"));
    return true;
}

} // namespace sorvane
