#pragma once

#include <memory>

class QTabWidget;
class QWidget;

namespace sorvane {

class ChapterCreatorTab;
class ChapterExtractorTab;
class ChapterRemoverTab;

// The main application object: builds the content of the main window and
// handles its close request.
class SorvaneApp {
public:
    explicit SorvaneApp(QWidget *root);
    ~SorvaneApp();
    SorvaneApp(const SorvaneApp &) = delete;
    SorvaneApp &operator=(const SorvaneApp &) = delete;

    // The close request: switches pause detection off (without waiting for the
    // poller) and destroys the window, which ends the event loop.
    void on_closing();

    QWidget *root = nullptr;
    QTabWidget *notebook = nullptr;
    std::unique_ptr<ChapterCreatorTab> creator_tab;
    std::unique_ptr<ChapterExtractorTab> extractor_tab;
    std::unique_ptr<ChapterRemoverTab> remover_tab;
};

// Minimises the console window of the process on Windows; does nothing
// elsewhere and never fails.
void minimize_console();

} // namespace sorvane
