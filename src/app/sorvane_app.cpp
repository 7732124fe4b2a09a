#include <QtGlobal>
#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h> // before the settings, which take over its CREATE_NO_WINDOW
#endif

#include "app/sorvane_app.h"

#include "common/dialogs.h"
#include "common/settings.h"
#include "creator/chapter_creator_tab.h"
#include "extractor/chapter_extractor_tab.h"
#include "mp4box/mp4box_jobs.h"
#include "remover/chapter_remover_tab.h"

#include <QApplication>
#include <QCloseEvent>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace sorvane {

SorvaneApp::SorvaneApp(QWidget *parent) : QWidget(parent)
{
    setWindowTitle(QStringLiteral("MP4 Sorvane"));
    resize(WINDOW_WIDTH, WINDOW_HEIGHT);

    // Come up in front of every other window, then stack like any other.
    raise();
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QTimer::singleShot(100, this, [this] {
        const bool visible = isVisible();
        setWindowFlag(Qt::WindowStaysOnTopHint, false);
        if (visible)
            show();
    });

    // Every focus-in of the window or of a widget inside it raises the window.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && now->window() == this)
            raise();
    });

    // Made before the tabs: destroyed before them, it kills a run still going
    // while the tab that started it is whole.
    jobs_ = new Mp4BoxJobs(this);
    notebook_ = new QTabWidget(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);
    // The window keeps the size it is given and the user chooses: the content
    // sets no minimum size on it.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(notebook_);

    creator_tab_ = new ChapterCreatorTab(notebook_, jobs_);
    extractor_tab_ = new ChapterExtractorTab(notebook_, jobs_);
    remover_tab_ = new ChapterRemoverTab(notebook_, jobs_);

    notebook_->addTab(creator_tab_, QStringLiteral("  Creator  "));
    notebook_->addTab(extractor_tab_, QStringLiteral("  Extractor  "));
    notebook_->addTab(remover_tab_, QStringLiteral("  Remover  "));
}

void SorvaneApp::closeEvent(QCloseEvent *event)
{
    event->ignore(); // on_closing destroys the window itself
    on_closing();
}

void SorvaneApp::on_closing()
{
    if (closing_)
        return; // already waiting for the command to stop
    if (jobs_->busy()) {
        if (!dialogs().ask_yes_no(this, QStringLiteral("Quit"),
                                  QStringLiteral("An MP4Box command is still running.\n\n"
                                                 "Stop it and quit?")))
            return;
        // The command cleans up after itself; the window closes once it has.
        closing_ = true;
        connect(jobs_, &Mp4BoxJobs::commandFinished, this, &SorvaneApp::close_now,
                Qt::SingleShotConnection);
        jobs_->cancel();
        return;
    }
    close_now();
}

void SorvaneApp::close_now()
{
    creator_tab_->stop_monitoring();
    hide();
    deleteLater();
    QCoreApplication::quit();
}

void minimize_console()
{
#ifdef Q_OS_WIN
    try {
        HWND console = GetConsoleWindow();
        if (console != nullptr)
            ShowWindow(console, 6);
    } catch (...) {
    }
#endif
}

} // namespace sorvane
