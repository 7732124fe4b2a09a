#pragma once

#include "common/text_var.h"

#include <QString>
#include <QStringList>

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

    // The command of the tab's button.
    void remove_chapters();

    QWidget *frame = nullptr;
    QString mp4box_path;
    StringVar status_var;
};

// The IDs of the chapter tracks in an information report: the tracks whose
// section ("# Track N Info - ID N - ...") has a line "Chapter Labels", in
// report order. A copy keeps such a track unless it is removed by ID.
QStringList chapter_track_ids(const QString &mp4_info);

} // namespace sorvane
