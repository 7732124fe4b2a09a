/*
 * Asks for the files or the folder of a batch and offers both choices as the menu of a button,
 * which passes a pick that is not empty to the callback it was made with.
 */
#include "gui/jobs/queue_button.h"

#include "gui/widgets/dialogs.h"

#include <QMenu>
#include <QPushButton>

namespace sorvane {

QStringList pick_job_paths(QWidget *parent, bool files)
{
    if (files)
        return dialogs().open_files(parent, QStringLiteral("Select MP4 files to queue"),
                                    MP4_FILTERS);
    const QString folder =
        dialogs().choose_folder(parent, QStringLiteral("Select a folder of MP4 files to queue"));
    // A cancelled dialog must give an empty list; a list holding one empty string would pass the
    // callers' isEmpty() test.
    return folder.isEmpty() ? QStringList() : QStringList{folder};
}

QPushButton *make_queue_button(QWidget *parent,
                               const std::function<void(const QStringList &paths)> &queue)
{
    auto *button = new QPushButton(QStringLiteral("Queue…"), parent);
    button->setObjectName(QStringLiteral("queue_button"));
    button->setToolTip(QStringLiteral("Runs this command on several files or on a folder's MP4 "
                                      "files, one after the other (Jobs tab)"));
    // setMenu does not take ownership, so the button is made the menu's parent.
    auto *menu = new QMenu(button);
    const auto add = [&](const QString &text, bool files) {
        QAction *action = menu->addAction(text);
        // The callback is captured by value, as the reference may be gone when the user clicks.
        QObject::connect(action, &QAction::triggered, button, [button, files, queue] {
            const QStringList paths = pick_job_paths(button, files);
            if (!paths.isEmpty())
                queue(paths);
        });
    };
    add(QStringLiteral("Files…"), true);
    add(QStringLiteral("Folder…"), false);
    button->setMenu(menu);
    return button;
}

} // namespace sorvane
