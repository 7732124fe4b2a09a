#pragma once

// The files a batch of jobs works on, from what the user picked or dropped:
// files and folders.

#include <QString>
#include <QStringList>

namespace sorvane {

struct JobInputs {
    // MP4-family files (mp4_family.h), absolute, each once, in the order given;
    // a folder's files in name order.
    QStringList files;
    // The names of what was left out: other files, and what does not exist.
    QStringList left_out;
};

// A folder gives its own MP4-family files (not those of its subfolders).
JobInputs collect_job_inputs(const QStringList &paths);

} // namespace sorvane
