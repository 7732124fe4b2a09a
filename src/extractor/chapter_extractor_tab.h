#pragma once

#include "common/text_var.h"

#include <QString>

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

    QWidget *frame = nullptr;
    QString mp4box_path;
    StringVar status_var;
};

} // namespace sorvane
