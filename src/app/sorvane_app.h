#pragma once

#include <QWidget>

class QCloseEvent;
class QTabWidget;

namespace sorvane {

class ChapterCreatorTab;
class ChapterExtractorTab;
class ChapterRemoverTab;

// The main window: the three tabs, and the close request.
class SorvaneApp : public QWidget {
    Q_OBJECT
public:
    explicit SorvaneApp(QWidget *parent = nullptr);

    ChapterCreatorTab *creator_tab() const { return creator_tab_; }
    ChapterExtractorTab *extractor_tab() const { return extractor_tab_; }
    ChapterRemoverTab *remover_tab() const { return remover_tab_; }
    QTabWidget *notebook() const { return notebook_; }

    // The close request: switches pause detection off (without waiting for a
    // poll in flight) and destroys the window, which ends the event loop.
    void on_closing();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QTabWidget *notebook_ = nullptr;
    ChapterCreatorTab *creator_tab_ = nullptr;
    ChapterExtractorTab *extractor_tab_ = nullptr;
    ChapterRemoverTab *remover_tab_ = nullptr;
};

// Minimises the console window of the process on Windows; does nothing
// elsewhere and never fails.
void minimize_console();

} // namespace sorvane
