#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

class QLabel;

namespace sorvane {

class Mp4CommandLock;

// The Remover tab: makes a copy of an MP4 file without chapters.
class ChapterRemoverTab : public QWidget {
    Q_OBJECT
public:
    // lock: the one-command lock that the tabs share; without one, the tab has its own.
    explicit ChapterRemoverTab(QWidget *parent = nullptr, Mp4CommandLock *lock = nullptr);
    // Stops its MP4 command.
    ~ChapterRemoverTab() override;

    // The program that the tab starts; empty (the default): the one chosen
    // in the settings, else the one found when a command runs.
    void set_mp4box_path(const QString &path) { mp4box_path_ = path; }

public slots:
    // The command of the tab's button; refused (nothing happens) while another
    // MP4 command runs.
    QCoro::Task<> remove_chapters();

private:
    QString mp4box_path_;
    QPointer<Mp4CommandLock> lock_;
    QLabel *status_line_ = nullptr;
};

} // namespace sorvane
