#pragma once

#include "core/chapters/chapter.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

class QLabel;

namespace sorvane {

class Mp4CommandLock;

// The Extractor tab: saves the chapters of an MP4 file as a chapter text file.
class ChapterExtractorTab : public QWidget {
    Q_OBJECT
public:
    // lock: the one-command lock that the tabs share; without one, the tab has its own.
    explicit ChapterExtractorTab(QWidget *parent = nullptr, Mp4CommandLock *lock = nullptr);
    // Stops its MP4 command.
    ~ChapterExtractorTab() override;

    // The program that the tab starts; empty (the default): the one chosen
    // in the settings, else the one found when a command runs.
    void set_mp4box_path(const QString &path) { mp4box_path_ = path; }

public slots:
    // The command of the tab's button; refused (nothing happens) while another
    // MP4 command runs.
    QCoro::Task<> extract_chapters();

public:
    // Asks where to save chapters (non-empty), offering default_filename, and
    // writes them there as a chapter text file. note, when there is one, is
    // added to the status line of a success.
    void save_chapters(const ChapterList &chapters, const QString &default_filename,
                       const QString &note = QString());

private:
    void set_status(const QString &text);

    QString mp4box_path_;
    QPointer<Mp4CommandLock> lock_;
    QLabel *status_line_ = nullptr;
};

} // namespace sorvane
