#pragma once

// The output file of an MP4 command, which MP4Box writes next to the input.

#include "common/failure.h"

#include <QString>

class QWidget;

namespace sorvane {

// When something stands at output_path (a file, a folder, a link), asks the
// "File Exists" question; true when the command may go on.
bool may_replace_output(QWidget *parent, const QString &output_path);

// MP4Box writes through what stands at the output path. When that is the
// input itself (a link to it), the entry is removed first, so that the input
// stays as it is.
MaybeFailure keep_input_apart(const QString &output_path, const QString &input_path);

} // namespace sorvane
