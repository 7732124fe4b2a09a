#include "gui/app/main_window.h"

#include "gui/widgets/dialogs.h"
#include "core/settings/defaults.h"
#include "gui/creator/capture_group.h"
#include "core/chapters/chapter_recovery.h"
#include "gui/creator/chapter_creator_tab.h"
#include "gui/creator/creator_paste_commands.h"
#include "gui/creator/creator_file_commands.h"
#include "core/document/chapter_document.h"
#include "gui/extractor/chapter_extractor_tab.h"
#include "core/files/temporary_folders.h"
#include "core/jobs/job_queue.h"
#include "gui/jobs/jobs_tab.h"
#include "core/mp4/mp4_command_lock.h"
#include "gui/remover/chapter_remover_tab.h"
#include "gui/settings/settings_dialog.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

namespace sorvane {

MainWindow::MainWindow(QWidget *parent) : QWidget(parent)
{
    resize(WINDOW_WIDTH, WINDOW_HEIGHT);

    // Come up in front of every other window, then stack like any other.
    raise();
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QTimer::singleShot(100, this, [this] { stop_staying_on_top(); });

    // Every focus-in of the window or of a widget inside it raises the window.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && now->window() == this)
            raise();
    });

    // Made before the tabs: destroyed before them, it kills a run still going
    // while the tab that started it is whole.
    lock_ = new Mp4CommandLock(this);
    tabs_ = new QTabWidget(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    // The window keeps the size it is given and the user chooses, down to the
    // smallest size at which nothing on its pages is cut.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    layout->addWidget(tabs_);

    creator_tab_ = new ChapterCreatorTab(tabs_, lock_);
    recovery_ = std::make_unique<ChapterRecovery>();
    creator_tab_->set_recovery(recovery_.get());
    connect(creator_tab_->document(), &ChapterDocument::modified_changed, this,
            &QWidget::setWindowModified);
    // The title names the file the list belongs to.
    connect(creator_tab_->document(), &ChapterDocument::file_changed, this,
            &MainWindow::update_title);
    update_title();
    // Ctrl+Q quits from every tab, asking about unsaved changes as closing does.
    auto *quit = new QAction(QStringLiteral("Quit"), this);
    quit->setShortcuts({QKeySequence(QKeySequence::Quit), QKeySequence(Qt::CTRL | Qt::Key_Q)});
    quit->setShortcutContext(Qt::WindowShortcut);
    connect(quit, &QAction::triggered, this, &QWidget::close);
    addAction(quit);
    extractor_tab_ = new ChapterExtractorTab(tabs_, lock_);
    remover_tab_ = new ChapterRemoverTab(tabs_, lock_);
    // The Extractor's "Edit in Creator".
    connect(extractor_tab_, &ChapterExtractorTab::edit_in_creator, this,
            [this](const ChapterList &chapters, const QString &media) {
                tabs_->setCurrentWidget(creator_tab_);
                creator_tab_->paste_commands().take_chapters(chapters, QStringLiteral("the Extractor"));
                // The list is for that file: its length ends the last chapter.
                if (!media.isEmpty())
                    creator_tab_->file_commands().set_media_file(media);
            });

    tabs_->addTab(creator_tab_, QStringLiteral("  Creator  "));
    tabs_->addTab(extractor_tab_, QStringLiteral("  Extractor  "));
    tabs_->addTab(remover_tab_, QStringLiteral("  Remover  "));

    // The job queue: the tabs' "Queue…" open its Add Jobs dialog.
    jobs_ = std::make_unique<JobQueue>(lock_);
    jobs_tab_ = new JobsTab(tabs_, jobs_.get());
    jobs_tab_->set_chapter_source([this] { return creator_tab_->chapters(); });
    tabs_->addTab(jobs_tab_, QStringLiteral("  Jobs  "));
    connect(creator_tab_, &ChapterCreatorTab::queue_requested, this, [this](const QStringList &paths) {
        jobs_tab_->open_add_dialog(paths, creator_tab_->chapters().isEmpty()
                                              ? JobAction::AddChaptersEvery
                                              : JobAction::AddChapterList);
    });
    connect(extractor_tab_, &ChapterExtractorTab::queue_requested, this,
            [this](const QStringList &paths) {
                jobs_tab_->open_add_dialog(paths, JobAction::ExtractChapters);
            });
    connect(remover_tab_, &ChapterRemoverTab::queue_requested, this,
            [this](const QStringList &paths) {
                jobs_tab_->open_add_dialog(paths, JobAction::RemoveChapters);
            });
    connect(jobs_tab_, &JobsTab::jobs_added, this, [this] { tabs_->setCurrentWidget(jobs_tab_); });

    settings_button_ = new QToolButton(tabs_);
    settings_button_->setObjectName(QStringLiteral("settings_button"));
    settings_button_->setText(QStringLiteral("Settings…"));
    settings_button_->setToolTip(QStringLiteral("The MP4Box program and other settings"));
    settings_button_->setAutoRaise(true);
    connect(settings_button_, &QToolButton::clicked, this, &MainWindow::open_settings);
    tabs_->setCornerWidget(settings_button_, Qt::TopRightCorner);
}

SettingsDialog *MainWindow::open_settings()
{
    if (!settings_dialog_) {
        settings_dialog_ = new SettingsDialog(this);
        settings_dialog_->setAttribute(Qt::WA_DeleteOnClose);
        settings_dialog_->open();
    }
    settings_dialog_->raise();
    settings_dialog_->activateWindow();
    return settings_dialog_;
}

MainWindow::~MainWindow()
{
    creator_tab_->set_recovery(nullptr);
}

// Telling the window system alone keeps the native window: changing the
// widget's flags would hide it and make a new one, which flickers and gives
// the window another id under X11.
void MainWindow::stop_staying_on_top()
{
    const Qt::WindowFlags flags = windowFlags() & ~Qt::WindowStaysOnTopHint;
    overrideWindowFlags(flags);
    if (QWindow *native = windowHandle())
        native->setFlags(flags);
}

void MainWindow::update_title()
{
    // "[*]" shows while the chapter list has unsaved changes.
    const std::optional<QString> &file = creator_tab_->document()->file();
    if (file)
        setWindowTitle(QStringLiteral("%1 \u2014 MP4 Sorvane[*]").arg(QFileInfo(*file).fileName()));
    else
        setWindowTitle(QStringLiteral("MP4 Sorvane[*]"));
}

int MainWindow::remove_leftovers()
{
    const int removed = sorvane::remove_leftovers(system_temporary_folder());
    if (removed > 0) {
        if (auto *status = creator_tab_->findChild<QLabel *>(QStringLiteral("status_line")))
            status->setText(leftovers_removed_status(removed));
    }
    return removed;
}

void MainWindow::offer_recovered_list()
{
    creator_tab_->file_commands().offer_recovered_list();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    event->ignore(); // on_closing destroys the window itself
    on_closing();
}

void MainWindow::on_closing()
{
    if (closing_)
        return; // already waiting for the command to stop
    if (!creator_tab_->file_commands().confirm_close())
        return;
    if (lock_->busy() || jobs_->running()) {
        const QString running =
            jobs_->running()
                ? QStringLiteral("The job queue is still running (%1 jobs not ended).")
                      .arg(jobs_->unfinished())
                : QStringLiteral("An MP4Box command is still running.");
        if (!dialogs().ask_yes_no(this, QStringLiteral("Quit"),
                                  running + QStringLiteral("\n\nStop it and quit?")))
            return;
        jobs_->cancel_all();
        if (!lock_->busy()) {
            close_now();
            return;
        }
        // The command cleans up after itself; the window closes once it has.
        closing_ = true;
        connect(lock_, &Mp4CommandLock::commandFinished, this, &MainWindow::close_now,
                Qt::SingleShotConnection);
        lock_->cancel();
        return;
    }
    close_now();
}

void MainWindow::close_now()
{
    creator_tab_->capture_group()->stop_monitoring();
    // Saved or given up on purpose: nothing to recover.
    creator_tab_->document()->discard_recovery();
    hide();
    deleteLater();
    QCoreApplication::quit();
}

} // namespace sorvane
