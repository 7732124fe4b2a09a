#pragma once

#include "gui/widgets/mp4_command_tab.h"
#include "gui/widgets/mp4_job_view.h"

namespace sorvane {

// The Remover tab: makes a copy of an MP4 file without chapters.
class ChapterRemoverTab : public Mp4CommandTab {
    Q_OBJECT
public:
    // lock: the one-command lock that the tabs share; without one, the tab has its own.
    explicit ChapterRemoverTab(QWidget *parent = nullptr, Mp4CommandLock *lock = nullptr);

protected:
    void run_command_on(const QString &input) override { remove_chapters(input); }

public slots:
    // The command of the tab's button; refused (nothing happens) while another
    // MP4 command runs. Without an input, asks for one.
    QCoro::Task<> remove_chapters(std::optional<QString> input = std::nullopt,
                                  OutputName output_name = OutputName::Default);
};

} // namespace sorvane
