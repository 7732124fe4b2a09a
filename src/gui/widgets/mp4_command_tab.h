#pragma once

// A tab that offers one MP4 command on a page of its own (the Extractor, the
// Remover): the page, the MP4Box program it starts, the one-command lock it
// shares with the other tabs, and running its job.

#include "core/mp4/mp4_job.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QWidget>

#include <QCoroTask>

#include <optional>

class QLabel;
class QPushButton;

namespace sorvane {

class Mp4Command;
class Mp4CommandLock;

class Mp4CommandTab : public QWidget {
    Q_OBJECT
public:
    // Stops its MP4 command.
    ~Mp4CommandTab() override;

    // The program that the tab starts (empty: the one chosen in the settings,
    // else the one found when a command runs).
    void set_mp4box_path(const QString &path) { mp4box_path_ = path; }

    // The tab's command on a file dropped on it (an MP4-family file); anything
    // else is refused in the status line.
    void open_dropped(const QList<QUrl> &urls);

signals:
    // "Queue…": the tab's command for the files and folders picked, as a
    // batch of the job queue.
    void queue_requested(const QStringList &paths);

protected:
    // What the page says (see build_mp4_command_page).
    struct Page {
        QString caption;
        QString instructions;
        QString button_text;
        int button_margin = 0;
    };
    // lock: the one-command lock that the tabs share; without one, the tab has its own.
    Mp4CommandTab(QWidget *parent, Mp4CommandLock *lock, const Page &page);

    // The tab's command with input as its file, without asking for one.
    virtual void run_command_on(const QString &input) = 0;

    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

    // Begins a command; refused (an empty command) while another runs, and
    // while the job queue runs the status line says so.
    Mp4Command begin_command();
    // The input file the user picks for a command ("MP4 files" first); empty
    // when the dialog was cancelled.
    QString pick_input(const QString &title);
    // Runs job on command, shown on this tab (see run_mp4_job_in_tab).
    QCoro::Task<Mp4JobOutcome> run_job(Mp4Job &job, Mp4Command &command);

    const QString &mp4box_path() const { return mp4box_path_; }
    QPushButton *command_button() const { return button_; }
    // A further button under the command's (named name), disabled while an
    // MP4 command runs.
    QPushButton *add_command_button(const QString &text, const QString &name);
    void set_status(const QString &text);

private:
    QString mp4box_path_;
    QPointer<Mp4CommandLock> lock_;
    QPushButton *button_ = nullptr;
    QLabel *status_line_ = nullptr;
};

} // namespace sorvane
