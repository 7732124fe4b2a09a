/*
 * Reads the chapters of an MP4 file from MP4Box's info report and saves them as a chapter text
 * file. extract_chapters is a coroutine that claims the command, asks for the input, waits for the
 * report, writes it to a temporary dump and parses it; save_chapters then asks for a target and
 * writes the result. The dump's path is handed along in info_file, and every way out after it is
 * set deletes the dump. After the wait the tab may no longer exist, so that is tested before any
 * member is used.
 */
#include "extractor/chapter_extractor_tab.h"

#include "common/settings.h"
#include "common/dialogs.h"
#include "common/failure.h"
#include "common/files.h"
#include "common/text_codec.h"
#include "common/chapter_text_file.h"
#include "mp4box/chapter_info_parser.h"
#include "mp4box/mp4box_jobs.h"
#include "mp4box/mp4box_progress.h"
#include "mp4box/mp4box_runner.h"


#include <QFileInfo>
#include <QPushButton>
#include <QLabel>

namespace sorvane {

namespace {

const QString ERROR_TITLE = QStringLiteral("Error");

QString extraction_failure_text(const Failure &failure)
{
    return mp4_command_failure_text(failure, QStringLiteral("File system error:"),
                                    QStringLiteral("Failed to extract chapters:"));
}

// A missing folder and other file system errors share one text, which shows the failure's message
// instead of the path.
QString saving_failure_text(const Failure &failure, const QString &path)
{
    switch (failure.kind) {
    case FailureKind::PermissionDenied:
        return QStringLiteral("Permission denied. Cannot write to:\n%1").arg(path);
    case FailureKind::NotFound:
    case FailureKind::SystemError:
        return QStringLiteral("File system error:\n%1").arg(failure.message);
    case FailureKind::Decoding:
    case FailureKind::Other:
        break;
    }
    return QStringLiteral("Failed to save chapters:\n%1").arg(failure.message);
}

// Without a value no dump has been started, so callers may call this at any stage.
void delete_dump(const std::optional<QString> &info_file)
{
    // A dump that cannot be deleted is left; it has the same name in every
    // extraction of this process and is replaced by the next one.
    if (info_file)
        remove_file_if_exists(*info_file);
}

} // namespace

// The heading and the report are joined with plain line feeds first, so that one replacement gives
// both the requested line ends. An empty report is written as "(no output)".
QByteArray format_info_dump(const QString &mp4_info, const QString &line_end)
{
    QString text = QStringLiteral("=== MP4Box Info ===\n")
                   + (mp4_info.isEmpty() ? QStringLiteral("(no output)") : mp4_info);
    text.replace(QLatin1Char('\n'), line_end);
    return text.toUtf8();
}

// Uses the jobs object passed in, or creates one with this tab as parent if there is none.
ChapterExtractorTab::ChapterExtractorTab(QWidget *parent, Mp4BoxJobs *jobs)
    : QWidget(parent), mp4box_path_(QString::fromUtf8(MP4BOX_PATH)),
      jobs_(jobs ? jobs : new Mp4BoxJobs(this))
{
    setup_ui();
}

ChapterExtractorTab::~ChapterExtractorTab()
{
    // The jobs object can be shared, so a command is cancelled only if this tab started it; one
    // that belongs to another owner goes on.
    if (jobs_ && jobs_->owner() == this)
        jobs_->cancel();
}

void ChapterExtractorTab::setup_ui()
{
    const CommandPage page = build_mp4_command_page(
        this, jobs_, QStringLiteral("Extract Chapters from MP4"),
        QStringLiteral("Select an MP4 file with chapters.\n"
                       "Chapters will be extracted and saved as a text file\n"
                       "in the format compatible with Chapter Creator."),
        QStringLiteral("Select MP4 and Extract Chapters"), 10);
    status_line_ = page.status;
    connect(page.button, &QPushButton::clicked, this, [this] { extract_chapters(); });
}

void ChapterExtractorTab::set_status(const QString &text)
{
    status_line_->setText(text);
}

QCoro::Task<> ChapterExtractorTab::extract_chapters()
{
    // Claimed before the file dialog opens, so the claim already stands while the user is choosing
    // a file.
    Mp4BoxCommand command = jobs_->begin(this);
    if (!command)
        co_return; // another MP4 command runs
    const QString mp4box = mp4box_path_;
    // The tab may be gone when the run returns.
    const QPointer<ChapterExtractorTab> self(this);

    const QString input = dialogs().open_file(this, QStringLiteral("Select MP4 file with chapters"),
                                              MP4_FILTERS);
    if (input.isEmpty())
        co_return;

    std::optional<QString> info_file; // not formed yet
    // Captures info_file by reference and so sees the path assigned further down. Before that
    // assignment there is nothing to delete. It also uses the tab, so after the wait it may be
    // called only once self has been tested.
    const auto handle_failure = [&](const Failure &failure) {
        delete_dump(info_file);
        dialogs().show_error(this, ERROR_TITLE, extraction_failure_text(failure));
        set_status(QStringLiteral("Error"));
    };

    set_status(QStringLiteral("Checking MP4 structure..."));
    const Result<QString> report = co_await command.info(mp4box, input);
    // Stopped (Cancel, or the tab went away): no dump, no error.
    if (!self)
        co_return;
    // Tested after self, because set_status needs the tab, and before report, so that a cancelled
    // run is not shown as an error.
    if (command.cancelled()) {
        set_status(QStringLiteral("Cancelled"));
        co_return;
    }
    if (!report)
        co_return handle_failure(report.failure());

    const QString stem = path_stem(input);
    // Assigned before the write, so that handle_failure also removes what a failed write may have
    // left behind.
    info_file = temp_file_path(QStringLiteral("mp4info_"));
    // The name is fixed and guessable: whatever stands there is replaced,
    // never written through.
    if (const MaybeFailure failure = write_new_file_exclusively(
            *info_file, format_info_dump(report.value(), platform_line_end())))
        co_return handle_failure(*failure);
    const QString default_filename = stem + QStringLiteral("_chapters.txt");

    set_status(QStringLiteral("Parsing chapters from MP4 info..."));
    // Parses the report in memory; the dump is not read back here.
    const ChapterList chapters = parse_chapters_from_info(report.value());

    if (!chapters.isEmpty()) {
        // From here on save_chapters is responsible for deleting the dump.
        save_chapters(chapters, default_filename, info_file);
        co_return;
    }

    delete_dump(info_file);
    dialogs().show_info(this, QStringLiteral("No Chapters"),
                        QStringLiteral("This file does not contain any chapter information.\n\n"
                                       "File: %1\n\n"
                                       "Note: This tool extracts QuickTime Chapter Track format "
                                       "only.")
                            .arg(path_file_name(input)));
    set_status(QStringLiteral("No chapters found"));
}

// Deletes the dump on each of its three ways out: dialog cancelled, write failed, file saved.
void ChapterExtractorTab::save_chapters(const ChapterList &chapters,
                                        const QString &default_filename,
                                        const std::optional<QString> &info_file)
{
    const QFileInfo suggested(default_filename);
    const QString file_path =
        dialogs().save_file(this, QString(), suggested.path(), suggested.fileName(),
                            QStringLiteral(".txt"), TEXT_FILTERS);
    if (file_path.isEmpty()) {
        delete_dump(info_file);
        return;
    }

    if (const MaybeFailure failure = write_text_file_atomically(
            file_path, format_chapter_text(chapters, platform_line_end()))) {
        // Done before the error box opens, so the dump does not stay on disk while the box waits
        // for an answer.
        delete_dump(info_file);
        dialogs().show_error(this, ERROR_TITLE, saving_failure_text(*failure, file_path));
        set_status(QStringLiteral("Error saving chapters"));
        return;
    }
    delete_dump(info_file);
    // The file name is filled in last, so that a sequence such as %1 in it is not taken for a
    // placeholder by a later arg.
    set_status(QStringLiteral("Success - extracted %1 chapters to %2")
                       .arg(chapters.size())
                       .arg(path_file_name(file_path)));
}

} // namespace sorvane
