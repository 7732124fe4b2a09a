#pragma once

#include "common/text_var.h"
#include "common/chapter.h"

#include <QByteArray>
#include <QString>

#include <optional>

class QTabWidget;
class QWidget;

namespace sorvane {

// The Extractor tab: saves the chapters of an MP4 file as a chapter text file.
class ChapterExtractorTab {
public:
    explicit ChapterExtractorTab(QTabWidget *parent);
    ChapterExtractorTab(const ChapterExtractorTab &) = delete;
    ChapterExtractorTab &operator=(const ChapterExtractorTab &) = delete;

    void setup_ui();

    // The command of the tab's button.
    void extract_chapters();
    // Asks where to save chapters (non-empty), offering default_filename, and
    // writes them there as a chapter text file. The information dump at
    // info_file, if any, is deleted on every outcome.
    void save_chapters(const ChapterList &chapters, const QString &default_filename,
                       const std::optional<QString> &info_file);

    QWidget *frame = nullptr;
    QString mp4box_path;
    StringVar status_var;
};

// The information dump of a report: "=== MP4Box Info ===", then the report
// (or "(no output)" when it is empty), every line break as line_end, UTF-8.
QByteArray format_info_dump(const QString &mp4_info, const QString &line_end);

} // namespace sorvane
