#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QLabel;

namespace sorvane {

// The Remover tab: makes a copy of an MP4 file without chapters.
class ChapterRemoverTab : public QWidget {
    Q_OBJECT
public:
    explicit ChapterRemoverTab(QWidget *parent = nullptr);

    // The program that the tab starts.
    void set_mp4box_path(const QString &path) { mp4box_path_ = path; }

public slots:
    // The command of the tab's button.
    void remove_chapters();

private:
    void setup_ui();
    void set_status(const QString &text);

    QString mp4box_path_;
    QLabel *status_line_ = nullptr;
};

// The IDs of the chapter tracks in an information report: the tracks whose
// section ("# Track N Info - ID N - ...") has a line "Chapter Labels", in
// report order. A copy keeps such a track unless it is removed by ID.
QStringList chapter_track_ids(const QString &mp4_info);

} // namespace sorvane
