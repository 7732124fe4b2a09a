/*
 * Turns a mix of picked files and folders into absolute MP4-family paths plus the names passed
 * over. Both sources go through one shared step, so a file given by itself and again through its
 * folder is kept once, at its first place. Folders are read one level deep.
 */
#include "core/jobs/job_inputs.h"

#include "core/files/files.h"
#include "core/mp4/mp4_family.h"

#include <QCollator>
#include <QDir>
#include <QFileInfo>

#include <algorithm>

namespace sorvane {

JobInputs collect_job_inputs(const QStringList &paths)
{
    JobInputs inputs;
    const auto take = [&inputs](const QFileInfo &file) {
        const QString path = file.absoluteFilePath();
        if (!has_mp4_family_extension(path))
            inputs.left_out << file.fileName();
        else if (!inputs.files.contains(path))
            inputs.files << path;
    };
    for (const QString &path : paths) {
        const QFileInfo info(path);
        if (info.isDir()) {
            QFileInfoList entries = QDir(path).entryInfoList(QDir::Files);
            // Name order as a person reads it: "episode 2" before "episode 10".
            QCollator collator;
            collator.setNumericMode(true);
            std::sort(entries.begin(), entries.end(), [&collator](const QFileInfo &a, const QFileInfo &b) {
                return collator.compare(a.fileName(), b.fileName()) < 0;
            });
            // Filtered before take, so a folder's other files do not reach left_out; a file of
            // another kind is named there only when given directly.
            for (const QFileInfo &entry : std::as_const(entries)) {
                if (has_mp4_family_extension(entry.fileName()))
                    take(entry);
            }
        } else if (info.isFile()) {
            take(info);
        } else {
            inputs.left_out << path_file_name(path);
        }
    }
    return inputs;
}

} // namespace sorvane
