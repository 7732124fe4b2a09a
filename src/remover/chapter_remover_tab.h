#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoroTask>

class QLabel;

namespace sorvane {

class Mp4BoxJobs;

// The Remover tab: makes a copy of an MP4 file without chapters.
class ChapterRemoverTab : public QWidget {
    Q_OBJECT
public:
    // jobs: the MP4Box job that the tabs share; without one, the tab has its own.
    explicit ChapterRemoverTab(QWidget *parent = nullptr, Mp4BoxJobs *jobs = nullptr);
    // Stops its MP4 command.
    ~ChapterRemoverTab() override;

    // The program that the tab starts.
    void set_mp4box_path(const QString &path) { mp4box_path_ = path; }

public slots:
    // The command of the tab's button; refused (nothing happens) while another
    // MP4 command runs.
    QCoro::Task<> remove_chapters();

private:
    void setup_ui();
    void set_status(const QString &text);

    QString mp4box_path_;
    QPointer<Mp4BoxJobs> jobs_;
    QLabel *status_line_ = nullptr;
};

// The IDs of the chapter tracks in an information report: the tracks whose
// section ("# Track N Info - ID N - ...") has a line "Chapter Labels", in
// report order. A copy keeps such a track unless it is removed by ID.
QStringList chapter_track_ids(const QString &mp4_info);

} // namespace sorvane
