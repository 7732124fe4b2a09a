/*
 * Connects a running MP4 job to the tab that started it: the job's questions become dialogs, its
 * progress goes to the status line and its outcome to a message box. The job runs as a coroutine,
 * so the tab can be destroyed while it is suspended. Weak pointers to the widgets are therefore
 * tested after each wait, and the outcome is returned to the caller even when there is no tab left
 * to show it on.
 */
#include "gui/widgets/mp4_job_view.h"

#include "core/mp4/mp4_command_lock.h"
#include "core/files/files.h"
#include "gui/widgets/dialogs.h"

#include <QFileInfo>

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace sorvane {

namespace {

// Answers for a tab that may vanish during the job: once it is gone, both yes/no questions give
// false and the path question gives an empty string, without opening a dialog.
class TabQuestions final : public Mp4JobQuestions {
public:
    explicit TabQuestions(QWidget *tab) : tab_(tab) {}

    bool replace_output(const QString &output_path) override
    {
        return tab_ && may_replace_output(tab_, output_path);
    }
    bool ask(const QString &title, const QString &text) override
    {
        return tab_ && dialogs().ask_yes_no(tab_, title, text);
    }
    std::optional<QString> choose_other_output(const QString &text,
                                               const QString &output_path) override
    {
        // Index 0 is the one choice offered, Save As; every other result gives up with an empty
        // path.
        if (!tab_ || dialogs().choose(tab_, QStringLiteral("Error"), text,
                                      {QStringLiteral("Save As…")})
                         != 0)
            return QString();
        // Tested again because the tab can be destroyed while the choice dialog is open.
        return tab_ ? choose_output_path(tab_, output_path) : QString();
    }

private:
    QPointer<QWidget> tab_;
};

} // namespace

QCoro::Task<Mp4JobOutcome> run_mp4_job_in_tab(QWidget *tab, QLabel *status_line, Mp4Job &job,
                                              Mp4Command &command)
{
    // Taken before the co_await, since the raw pointers may dangle after it. job and command are
    // references, so the caller must keep both alive until the task has finished.
    const QPointer<QWidget> shown(tab);
    const QPointer<QLabel> status(status_line);
    TabQuestions questions(tab);
    const Mp4JobProgress progress = [status](const QString &text) {
        if (status)
            status->setText(text);
    };
    Mp4JobOutcome outcome = co_await run_mp4_job(job, command, questions, progress);
    if (shown)
        show_mp4_job_outcome(shown, status, outcome);
    co_return outcome;
}

void show_mp4_job_outcome(QWidget *tab, QLabel *status_line, const Mp4JobOutcome &outcome)
{
    if (const std::optional<Mp4JobMessage> &message = outcome.message) {
        if (message->kind == Mp4JobMessage::Kind::Info)
            dialogs().show_info(tab, message->title, message->text);
        else if (message->details.isEmpty())
            dialogs().show_error(tab, message->title, message->text);
        else
            dialogs().show_error_details(tab, message->title, message->text, message->details);
    }
    // An empty status leaves the last text on the line.
    if (status_line && !outcome.status.isEmpty())
        status_line->setText(outcome.status);
}

QString choose_output_path(QWidget *parent, const QString &output_path)
{
    const QFileInfo output(output_path);
    const QString extension = path_extension(output_path);
    // The first filter follows the output's own extension, and is *.mp4 when it has none.
    return dialogs().save_file(parent, QStringLiteral("Save As"), output.absolutePath(),
                               output.fileName(), extension,
                               {{QStringLiteral("MP4 files"),
                                 QStringLiteral("*%1").arg(extension.isEmpty() ? QStringLiteral(".mp4")
                                                                               : extension)},
                                {QStringLiteral("All files"), QStringLiteral("*")}});
}

bool may_replace_output(QWidget *parent, const QString &output_path)
{
    return dialogs().ask_yes_no(
        parent, QStringLiteral("File Exists"),
        QStringLiteral("Output file already exists:\n%1\n\nOverwrite?").arg(output_path));
}

} // namespace sorvane
