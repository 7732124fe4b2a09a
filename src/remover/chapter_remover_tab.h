#pragma once

#include "common/text_var.h"

#include <QString>

class QTabWidget;
class QWidget;

namespace sorvane {

// The Remover tab: makes a copy of an MP4 file without chapters.
class ChapterRemoverTab {
public:
    explicit ChapterRemoverTab(QTabWidget *parent);
    ChapterRemoverTab(const ChapterRemoverTab &) = delete;
    ChapterRemoverTab &operator=(const ChapterRemoverTab &) = delete;

    void setup_ui();

    QWidget *frame = nullptr;
    QString mp4box_path;
    StringVar status_var;
};

} // namespace sorvane
