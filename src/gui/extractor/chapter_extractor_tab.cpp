#include "gui/extractor/chapter_extractor_tab.h"

#include "core/chapters/chapter_text_file.h"
#include "core/files/failure_messages.h"
#include "core/files/files.h"
#include "core/mp4/mp4_command_lock.h"
#include "core/mp4/mp4_jobs.h"
#include "core/settings/defaults.h"
#include "core/text/text_codec.h"
#include "gui/widgets/dialogs.h"
#include "gui/widgets/mp4_job_view.h"
#include "gui/widgets/mp4_progress_row.h"

#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QPushButton>

namespace sorvane {

ChapterExtractorTab::ChapterExtractorTab(QWidget *parent, Mp4CommandLock *lock)
    : QWidget(parent), mp4box_path_(QString::fromUtf8(MP4BOX_PATH)),
      lock_(lock ? lock : new Mp4CommandLock(this))
{
    const CommandPage page = build_mp4_command_page(
        this, lock_, QStringLiteral("Extract Chapters from MP4"),
        QStringLiteral("Select an MP4 file with chapters.\n"
                       "Chapters will be extracted and saved as a text file\n"
                       "in the format compatible with Chapter Creator."),
        QStringLiteral("Select MP4 and Extract Chapters"), 10);
    status_line_ = page.status;
    connect(page.button, &QPushButton::clicked, this, [this] { extract_chapters(); });
}

ChapterExtractorTab::~ChapterExtractorTab()
{
    if (lock_ && lock_->owner() == this)
        lock_->cancel();
}

void ChapterExtractorTab::set_status(const QString &text)
{
    status_line_->setText(text);
}

QCoro::Task<> ChapterExtractorTab::extract_chapters()
{
    Mp4Command command = lock_->begin(this);
    if (!command)
        co_return; // another MP4 command runs
    const QString input = dialogs().open_file(this, QStringLiteral("Select MP4 file with chapters"),
                                              MP4_FILTERS);
    if (input.isEmpty())
        co_return;
    // The tab may be gone when the job returns.
    const QPointer<ChapterExtractorTab> self(this);
    ExtractChaptersJob job(mp4box_path_, input);
    const Mp4JobOutcome outcome = co_await run_mp4_job_in_tab(this, status_line_, job, command);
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
