#pragma once

// "Queue…": the tabs' way into the job queue. Its menu picks several files at
// once or a folder, and hands what was picked on; the Jobs tab's Add Jobs
// dialog takes it from there.

#include <QStringList>

#include <functional>

class QPushButton;
class QWidget;

namespace sorvane {

// What the user picks for a batch: several MP4 files (files true), or one
// folder (false). Empty when the dialog was cancelled.
QStringList pick_job_paths(QWidget *parent, bool files);

// A "Queue…" button (object name "queue_button") whose menu offers
// "Files…" and "Folder…"; queue gets what was picked.
QPushButton *make_queue_button(QWidget *parent,
                               const std::function<void(const QStringList &paths)> &queue);

} // namespace sorvane
