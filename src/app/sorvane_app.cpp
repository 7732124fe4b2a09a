#include <QtGlobal>
#ifdef Q_OS_WIN
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h> // before the settings, which take over its CREATE_NO_WINDOW
#endif

#include "app/sorvane_app.h"

#include "app/settings.h"
#include "common/event_hook.h"
#include "creator/chapter_creator_tab.h"
#include "extractor/chapter_extractor_tab.h"
#include "remover/chapter_remover_tab.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>


namespace sorvane {

SorvaneApp::SorvaneApp(QWidget *root_window) : root(root_window)
{
    root->setWindowTitle(QStringLiteral("MP4 Sorvane"));
    root->resize(WINDOW_WIDTH, WINDOW_HEIGHT);

    // Come up in front of every other window, then stack like any other.
    root->raise();
    root->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    QPointer<QWidget> window(root);
    QTimer::singleShot(100, root, [window] {
        if (!window)
            return;
        const bool visible = window->isVisible();
        window->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        if (visible)
            window->show();
    });

    // Every focus-in of the window or of a widget inside it raises the window.
    EventHook::install(qApp, [window](QObject *watched, QEvent *event) {
        if (event->type() == QEvent::FocusIn && window) {
            auto *widget = qobject_cast<QWidget *>(watched);
            if (widget && widget->window() == window)
                window->raise();
        }
        return false;
    });

    notebook = new QTabWidget(root);
    auto *layout = new QVBoxLayout(root);
    layout->setContentsMargins(5, 5, 5, 5);
    // The window keeps the size it is given and the user chooses: the content
    // sets no minimum size on it.
    layout->setSizeConstraint(QLayout::SetNoConstraint);
    layout->addWidget(notebook);

    creator_tab = std::make_unique<ChapterCreatorTab>(notebook);
    extractor_tab = std::make_unique<ChapterExtractorTab>(notebook);
    remover_tab = std::make_unique<ChapterRemoverTab>(notebook);

    notebook->addTab(creator_tab->frame, QStringLiteral("  Creator  "));
    notebook->addTab(extractor_tab->frame, QStringLiteral("  Extractor  "));
    notebook->addTab(remover_tab->frame, QStringLiteral("  Remover  "));

    EventHook::install(root, [this](QObject *watched, QEvent *event) {
        if (watched == root && event->type() == QEvent::Close) {
            event->ignore();
            on_closing();
            return true;
        }
        return false;
    });
}

SorvaneApp::~SorvaneApp() = default;

void SorvaneApp::on_closing()
{
    creator_tab->stop_monitoring();
    if (root) {
        root->hide();
        root->deleteLater();
    }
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
