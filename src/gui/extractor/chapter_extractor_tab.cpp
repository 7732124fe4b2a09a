#include "gui/extractor/chapter_extractor_tab.h"

#include "core/chapters/chapter_text_file.h"
#include "core/files/failure_messages.h"
#include "core/files/files.h"
#include "core/mp4/mp4_command_lock.h"
#include "core/mp4/mp4_jobs.h"
#include "core/text/text_codec.h"
#include "gui/widgets/dialogs.h"

#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace sorvane {

ChapterExtractorTab::ChapterExtractorTab(QWidget *parent, Mp4CommandLock *lock)
    : Mp4CommandTab(parent, lock,
                    {QStringLiteral("Extract Chapters from MP4"),
                     QStringLiteral("Select an MP4 file with chapters.\n"
                                    "Chapters will be extracted and saved as a text file\n"
                                    "in the format compatible with Chapter Creator."),
                     QStringLiteral("Select MP4 and Extract Chapters"), 10})
{
    connect(command_button(), &QPushButton::clicked, this, [this] { extract_chapters(); });
}

QCoro::Task<> ChapterExtractorTab::extract_chapters(std::optional<QString> dropped_input)
{
    Mp4Command command = begin_command();
    if (!command)
        co_return; // another MP4 command runs
    const QString input = dropped_input ? *dropped_input
                                        : pick_input(QStringLiteral("Select MP4 file with chapters"));
    if (input.isEmpty())
        co_return;
    // The tab may be gone when the job returns.
    const QPointer<ChapterExtractorTab> self(this);
    ExtractChaptersJob job(mp4box_path(), input);
    const Mp4JobOutcome outcome = co_await run_job(job, command);
    if (self && outcome.kind == Mp4JobOutcome::Kind::Done)
        save_chapters(job.chapters(), path_stem(input) + QStringLiteral("_chapters.txt"),
                      job.note());
}

void ChapterExtractorTab::save_chapters(const ChapterList &chapters,
                                        const QString &default_filename, const QString &note)
{
    const QFileInfo suggested(default_filename);
    const QString file_path =
        dialogs().save_file(this, QString(), suggested.path(), suggested.fileName(),
                            QStringLiteral(".txt"), TEXT_FILTERS);
    if (file_path.isEmpty())
        return;

    if (const MaybeFailure failure = write_text_file_atomically(
            file_path, format_chapter_text(chapters, platform_line_end()))) {
        dialogs().show_error(this, QStringLiteral("Error"),
                             failure_message(FailedAction::SaveExtracted, *failure, file_path));
        set_status(QStringLiteral("Error saving chapters"));
        return;
    }
    QString status = QStringLiteral("Success - extracted %1 chapters to %2")
                         .arg(chapters.size())
                         .arg(path_file_name(file_path));
    if (!note.isEmpty())
        status += QStringLiteral(" (%1)").arg(note);
    set_status(status);
}

} // namespace sorvane
