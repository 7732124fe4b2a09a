/*
 * Lets in drags that carry URLs, then reduces a drop to the path of one local file or a reason for
 * refusing it. The first check that fails sets why; on success why is left untouched.
 */
#include "gui/widgets/file_drops.h"

#include "core/files/files.h"

#include <QDragEnterEvent>
#include <QFileInfo>
#include <QMimeData>

namespace sorvane {

void accept_file_drags(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

std::optional<QString> dropped_file(const QList<QUrl> &urls, QString &why)
{
    if (urls.size() != 1) {
        why = urls.isEmpty() ? QStringLiteral("Nothing to open in what was dropped")
                             : QStringLiteral("Drop one file at a time");
        return std::nullopt;
    }
    const QUrl &url = urls.constFirst();
    if (!url.isLocalFile()) {
        why = QStringLiteral("Cannot open %1: not a file on this computer")
                  .arg(url.toDisplayString());
        return std::nullopt;
    }
    const QString path = url.toLocalFile();
    // isFile() is false for a folder and also for a path where nothing exists.
    if (!QFileInfo(path).isFile()) {
        why = QStringLiteral("Cannot open %1: not a file").arg(path_file_name(path));
        return std::nullopt;
    }
    return path;
}

} // namespace sorvane
