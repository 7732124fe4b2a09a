#pragma once

#include "core/chapters/chapter.h"
#include "gui/widgets/mp4_command_tab.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace sorvane {

// The Extractor tab: saves the chapters of an MP4 file as a chapter text file.
class ChapterExtractorTab : public Mp4CommandTab {
    Q_OBJECT
public:
    // lock: the one-command lock that the tabs share; without one, the tab has its own.
    explicit ChapterExtractorTab(QWidget *parent = nullptr, Mp4CommandLock *lock = nullptr);

protected:
    void run_command_on(const QString &input) override { extract_chapters(input); }

public slots:
    // The command of the tab's button; refused (nothing happens) while another
    // MP4 command runs. Without an input, asks for one.
    QCoro::Task<> extract_chapters(std::optional<QString> input = std::nullopt);

public:
    // Asks where to save chapters (non-empty), offering default_filename and
    // every format Sorvane writes, and writes them there in the format
    // chosen. note, when there is one, is added to the status line of a
    // success.
    void save_chapters(const ChapterList &chapters, const QString &default_filename,
                       const QString &note = QString());

    // What the last extraction found (shown read-only under the button).
    const ChapterList &found_chapters() const { return found_; }

signals:
    // "Edit in Creator": the chapters found, for the Creator's list.
    // media: the file the chapters were found in.
    void edit_in_creator(const sorvane::ChapterList &chapters, const QString &media);

private:
    void show_found(const ChapterList &chapters, const QString &from);

    ChapterList found_;
    QString found_default_name_;
    QString found_input_; // the file they were found in
    std::optional<qint64> found_media_length_;
    QLabel *found_label_ = nullptr;
    QTreeWidget *found_view_ = nullptr;
    QPushButton *save_as_button_ = nullptr;
    QPushButton *to_creator_button_ = nullptr;
};

} // namespace sorvane
