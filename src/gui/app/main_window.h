#pragma once

#include <QPointer>
#include <QWidget>

#include <memory>

class QCloseEvent;
class QTabWidget;
class QToolButton;

namespace sorvane {

class ChapterCreatorTab;
class ChapterRecovery;
class ChapterExtractorTab;
class ChapterRemoverTab;
class JobQueue;
class JobsTab;
class Mp4CommandLock;
class SettingsDialog;

// The main window: the four tabs, the Settings button at the end of the tab
// bar, and the close request.
class MainWindow : public QWidget {
    Q_OBJECT
public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    ChapterCreatorTab *creator_tab() const { return creator_tab_; }
    ChapterExtractorTab *extractor_tab() const { return extractor_tab_; }
    ChapterRemoverTab *remover_tab() const { return remover_tab_; }
    JobsTab *jobs_tab() const { return jobs_tab_; }
    // The job queue, which runs on the one-command lock.
    JobQueue *job_queue() const { return jobs_.get(); }
    QTabWidget *tabs() const { return tabs_; }
    // The one-command lock that the tabs share.
    Mp4CommandLock *mp4_command_lock() const { return lock_; }
    QToolButton *settings_button() const { return settings_button_; }

    // "Settings…": opens the Settings dialog over the window without waiting
    // for it (or brings the open one to the front), and returns it.
    SettingsDialog *open_settings();

    // After a crash or a kill: offers the chapter list that run kept and
    // never saved (call once the window shows).
    void offer_recovered_list();
    // Removes the temporary folders that killed runs left in the system's
    // temporary folder (none that a living run holds), and says so once in
    // the first tab's status line. The number removed.
    int remove_leftovers();

    // The close request. With unsaved changes in the chapter list, asks
    // whether to save them (Cancel, or a save that did not happen, keeps the
    // window). While an MP4 command or the job queue runs, asks whether to
    // stop it: on Yes the command (and every job not yet ended) is cancelled
    // and the window closes once it has ended; on No nothing happens. Otherwise switches pause detection off (without
    // waiting for a poll in flight) and destroys the window, which ends the
    // event loop.
    void on_closing();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void close_now();
    // "episode.json — MP4 Sorvane[*]": the file the chapter list belongs to.
    void update_title();
    void stop_staying_on_top();

    Mp4CommandLock *lock_ = nullptr;
    bool closing_ = false;
    QTabWidget *tabs_ = nullptr;
    QToolButton *settings_button_ = nullptr;
    QPointer<SettingsDialog> settings_dialog_;
    ChapterCreatorTab *creator_tab_ = nullptr;
    ChapterExtractorTab *extractor_tab_ = nullptr;
    ChapterRemoverTab *remover_tab_ = nullptr;
    JobsTab *jobs_tab_ = nullptr;
    std::unique_ptr<ChapterRecovery> recovery_;
    // A member, not a child: it goes before the lock, so that its running
    // job is stopped and no other starts while the lock goes.
    std::unique_ptr<JobQueue> jobs_;
};

} // namespace sorvane
