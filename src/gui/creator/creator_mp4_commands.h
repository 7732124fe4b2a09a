#pragma once

#include "gui/widgets/mp4_job_view.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <optional>

namespace sorvane {

class ChapterDocument;
class CreatorContext;
class Mp4CommandLock;

// "Add to MP4" and "Add to MP4 As…": the Creator's chapter list written
// into a new copy of an MP4 file by MP4Box, on the one-command lock that the
// tabs share (the context's window owns the command and shows its progress).
class CreatorMp4Commands : public QObject {
    Q_OBJECT
public:
    CreatorMp4Commands(ChapterDocument *document, CreatorContext &context, Mp4CommandLock *lock,
                       QObject *parent = nullptr);

    // The program that the command starts.
    void set_mp4box_path(const QString &path) { mp4box_path_ = path; }

    // Writes the chapters into a copy of an MP4 file. Refused (nothing
    // happens) while another MP4 command runs. The list may be edited while
    // it runs: the command writes the list as it was when it started. Hidden
    // chapters stay out of the file. Without an input, asks for one; the
    // input becomes the list's media.
    QCoro::Task<> add_chapters_to_mp4(std::optional<QString> input = std::nullopt,
                                      OutputName output_name = OutputName::Default);

private:
    ChapterDocument *document_;
    CreatorContext &context_;
    QPointer<Mp4CommandLock> lock_;
    QString mp4box_path_;
};

} // namespace sorvane
