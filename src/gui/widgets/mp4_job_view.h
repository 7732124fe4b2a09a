#pragma once

// An MP4 job as a tab shows it: the job's questions as the tab's dialogs, the
// step under way and the end on its status line, the end's message in a box.

#include "core/mp4/mp4_job.h"

#include <QCoroTask>

class QLabel;
class QWidget;

namespace sorvane {

class Mp4Command;

// Runs job on command for tab. Once the tab is gone (it cancels its command
// then) nothing is shown.
QCoro::Task<Mp4JobOutcome> run_mp4_job_in_tab(QWidget *tab, QLabel *status_line, Mp4Job &job,
                                              Mp4Command &command);

// Shows how a job ended: its message box, then its status.
void show_mp4_job_outcome(QWidget *tab, QLabel *status_line, const Mp4JobOutcome &outcome);

// The "File Exists" question for what stands at output_path.
bool may_replace_output(QWidget *parent, const QString &output_path);

// Where a tab's MP4 command writes: the default name next to the input, or
// a path the user chooses first ("Save As…").
enum class OutputName { Default, Choose };

// "Save As…" for an MP4 output: another path for it, chosen in the save
// dialog that starts at output_path; empty when the dialog was cancelled.
QString choose_output_path(QWidget *parent, const QString &output_path);

} // namespace sorvane
