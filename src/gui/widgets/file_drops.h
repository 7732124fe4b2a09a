#pragma once

// Files dropped on a tab: what the drop carries and why it may not be used.

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

class QDragEnterEvent;

namespace sorvane {

// Accepts a drag that carries files or links, so that the drop can say what
// it makes of them.
void accept_file_drags(QDragEnterEvent *event);

// The one local file that a drop carries; nothing when it carries none,
// several, a link to elsewhere or a folder, with why in why (a status line).
std::optional<QString> dropped_file(const QList<QUrl> &urls, QString &why);

} // namespace sorvane
