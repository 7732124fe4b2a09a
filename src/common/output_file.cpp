/*
 * Settles what happens to an existing entry at an output path: the user is asked about replacing
 * it, and a link to the input is removed.
 */
#include "common/output_file.h"

#include "common/dialogs.h"
#include "common/file_io.h"
#include "common/temp_file.h"

#include <QFileInfo>

namespace sorvane {

bool may_replace_output(QWidget *parent, const QString &output_path)
{
    const QFileInfo info(output_path);
    // exists() follows links and is false for a dangling one, hence the separate link test.
    if (!info.exists() && !info.isSymLink())
        return true;
    return dialogs().ask_yes_no(
        parent, QStringLiteral("File Exists"),
        QStringLiteral("Output file already exists:\n%1\n\nOverwrite?").arg(output_path));
}

MaybeFailure keep_input_apart(const QString &output_path, const QString &input_path)
{
    if (!is_same_file(output_path, input_path))
        return std::nullopt;
    return delete_file(output_path);
}

} // namespace sorvane
