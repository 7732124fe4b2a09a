/*
 * Moves the chapter list between the document and files or the clipboard, asking the user wherever
 * something could be lost. Loading reads the file, clears its questions and errors, and only then
 * touches the document through put_into_list. Save As and Overwrite each settle their own
 * questions about the format and meet in write_list, which asks the rest, writes and updates the
 * recent files. Save picks one of the two and judges the outcome by the document's modified state,
 * which the question before closing relies on.
 */
#include "gui/creator/creator_file_commands.h"

#include "core/chapters/chapter_recovery.h"
#include "core/files/failure_messages.h"
#include "core/files/files.h"
#include "core/formats/chapter_reading.h"
#include "core/formats/chapter_writing.h"
#include "core/document/chapter_document.h"
#include "core/text/text_codec.h"
#include "gui/creator/creator_context.h"
#include "gui/creator/import_preview_dialog.h"
#include "gui/widgets/chapter_file_filters.h"
#include "gui/widgets/dialogs.h"
#include "gui/widgets/youtube_export.h"

#include <QApplication>
#include <QClipboard>
#include <QFileInfo>

namespace sorvane {

CreatorFileCommands::CreatorFileCommands(ChapterDocument *document, CreatorContext &context,
                                         QObject *parent)
    : QObject(parent), document_(document), context_(context)
{
}

void CreatorFileCommands::remember_recent(const QString &path)
{
    recent_.add(path);
    emit recent_changed();
}

void CreatorFileCommands::open_recent(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        // Only a missing file leaves the recent files here; one that exists but fails to load
        // keeps its entry, and load_file shows the error.
        recent_.remove(path);
        emit recent_changed();
        context_.set_status(QStringLiteral("%1 is no longer there: removed from Open Recent")
                                .arg(path_file_name(path)));
        return;
    }
    load_file(path);
}

void CreatorFileCommands::load_from_txt()
{
    const QString path = dialogs().open_file(context_.dialog_parent(),
                                              QStringLiteral("Select chapter text file"),
                                              chapter_load_filters());
    if (path.isEmpty())
        return;
    load_file(path);
}

void CreatorFileCommands::load_file(const QString &path)
{
    QWidget *parent = context_.dialog_parent();
    // The result carries chapters, a failure or a refusal. Each way out below comes before
    // put_into_list, so a declined preview or a bad file leaves the present list as it was.
    ChapterFileRead read = read_chapter_file(path);
    // Another format than Sorvane's own: the preview first.
    if (!confirm_import(parent, read))
        return;
    if (read.failure) {
        dialogs().show_error(parent, QStringLiteral("Error"),
                             failure_message(FailedAction::LoadChapterFile, *read.failure, path));
        return;
    }
    if (read.refusal) {
        // The refusal's title also picks the kind of box, so rewording "Warning" where the title
        // is made would turn the warning into an error box.
        if (read.refusal->title == QLatin1String("Warning"))
            dialogs().show_warning(parent, read.refusal->title, read.refusal->text);
        else
            dialogs().show_error(parent, read.refusal->title, read.refusal->text);
        return;
    }
    if (!put_into_list(*document_, context_, read.chapters, QStringLiteral("Load"), path,
                       read.source))
        return;
    // Reached when the list was replaced or appended to; a refused name or a cancel does not make
    // the file a recent one.
    remember_recent(path);
    QString status = QStringLiteral("Loaded %1 chapters from %2")
                         .arg(QString::number(read.chapters.size()), path_file_name(path));
    // The reader's own note is added for a foreign format or for text read as Windows-1252; a
    // plain Sorvane file shows just the count and the name.
    if (read.format != ChapterFormat::SorvaneText || read.windows_1252)
        status += QStringLiteral(" - ") + read.status_text();
    context_.set_status(status);
}

// The last step shared by Save As and Overwrite. All questions come before save_to, so every No
// leaves the file unwritten, and false tells the caller to leave out its success message.
bool CreatorFileCommands::write_list(const QString &path, bool overwrite, ChapterFormat format)
{
    QWidget *parent = context_.dialog_parent();
    // A format that needs the media's length for the last chapter's end
    // (WebVTT) asks for the media first.
    ChapterWriteOptions known;
    // These options serve only the question below; save_to is given the document's format and
    // path, not them.
    known.media_length_ms = document_->media_length_ms();
    if (const QString missing = missing_media_length(format, document_->chapters(), known);
        !missing.isEmpty()
        && dialogs().ask_yes_no(parent, QStringLiteral("Media Length"),
                                missing + QStringLiteral("\n\nChoose the media file now? No saves the "
                                                         "last chapter one second long."))) {
        choose_media();
        // The file dialog may have been cancelled or the length may not have been readable. The
        // user asked for the real length, so nothing is written with an assumed one.
        if (!document_->media_length_ms())
            return false;
    }
    // An edit the file has no place for: asked before it is written afresh.
    if (const QString question = overwrite ? document_->write_back_question(path, format) : QString();
        !question.isEmpty() && !dialogs().ask_yes_no(parent, QStringLiteral("Overwrite"), question))
        return false;
    // The overwrite flag goes along to the document and also picks the wording of the error. The
    // recent files change only after this has succeeded.
    if (const MaybeFailure failure =
            document_->save_to(path, format, overwrite, platform_line_end())) {
        dialogs().show_error(
            parent, QStringLiteral("Error"),
            failure_message(overwrite ? FailedAction::OverwriteChapterFile
                                      : FailedAction::SaveChapterFile,
                            *failure, path));
        return false;
    }
    remember_recent(path);
    return true;
}

void CreatorFileCommands::save_to_txt()
{
    if (document_->chapters().isEmpty()) {
        context_.set_status(QStringLiteral("No chapters to save"));
        return;
    }
    QWidget *parent = context_.dialog_parent();
    // Goes in as the filter selected at first and comes back as the one the user picked; the
    // format is taken from it, not from the file name's extension.
    QString filter = save_filter_of(ChapterFormat::SorvaneText);
    const QString path = dialogs().save_file(parent, QString(), QString(), QString(),
                                             QStringLiteral(".txt"), chapter_save_filters(),
                                             &filter);
    if (path.isEmpty())
        return;
    const ChapterFormat format = format_of_save_filter(filter);
    // A format that holds less: one question naming what would be dropped;
    // for YouTube, with what the description changes and what YouTube refuses.
    const QList<ChapterLoss> losses = writing_losses(format, document_->chapters());
    // Empty when nothing is lost. The YouTube question is asked even then, while the other formats
    // ask only when there is a loss to name.
    const QString losses_text = losses.isEmpty() ? QString() : losses_question(format, losses);
    if (format == ChapterFormat::YouTube) {
        if (!confirm_youtube_export(parent, QStringLiteral("Save As"), document_->chapters(),
                                    QStringLiteral("Save"), losses_text))
            return;
    } else if (!losses.isEmpty()
               && !dialogs().ask_yes_no(parent, QStringLiteral("Save As"), losses_text)) {
        return;
    }
    // A No or an error has already been dealt with inside, so the status line must not claim a
    // save.
    if (!write_list(path, false, format))
        return;
    QString status = QStringLiteral("Saved %1 chapters to %2")
                         .arg(QString::number(document_->chapters().size()), path_file_name(path));
    if (format != ChapterFormat::SorvaneText)
        status += QStringLiteral(" as %1").arg(chapter_format_info(format).name);
    context_.set_status(status);
}

void CreatorFileCommands::overwrite_txt()
{
    if (document_->chapters().isEmpty()) {
        context_.set_status(QStringLiteral("No chapters to save"));
        return;
    }
    if (!document_->file()) {
        context_.set_status(
            QStringLiteral("No file loaded or saved yet - Please use 'Save to TXT' first"));
        return;
    }
    const QString path = *document_->file();
    // Empty for a format that can be read but not written. The file is then left alone, since
    // writing it in another format would change what it is.
    const std::optional<ChapterFormat> format = format_kept_on_overwrite(path);
    if (!format) {
        context_.set_status(QStringLiteral("%1 is in a format Sorvane reads but does not write - "
                                           "Please use 'Save to TXT'")
                                .arg(path_file_name(path)));
        return;
    }
    // A YouTube description written anew (not back into its lines) says
    // first what the writing changes, as Save As does.
    if (*format == ChapterFormat::YouTube && !document_->writes_back(path, *format)
        && !confirm_youtube_export(context_.dialog_parent(), QStringLiteral("Overwrite"),
                                   document_->chapters(), QStringLiteral("Save")))
        return;
    if (!write_list(path, true, *format))
        return;
    context_.set_status(QStringLiteral("Overwritten: %1").arg(path_file_name(path)));
}

bool CreatorFileCommands::save()
{
    if (document_->chapters().isEmpty()) {
        context_.set_status(QStringLiteral("No chapters to save"));
        return false;
    }
    // The same two conditions that overwrite_txt checks: without them it would only set a status
    // and write nothing, so such a list goes to Save As instead.
    if (document_->file() && format_kept_on_overwrite(*document_->file()))
        overwrite_txt();
    else
        save_to_txt();
    // Both commands return nothing, and each can end early on a cancel, a No or an error. The
    // modified state tells whether the list reached a file.
    return !document_->is_modified();
}

bool CreatorFileCommands::confirm_close()
{
    // An empty list of no file (a new list cleared, say) has nothing to lose.
    if (!document_->is_modified()
        || (document_->chapters().isEmpty() && !document_->file()))
        return true;
    switch (dialogs().ask_save_discard_cancel(
        context_.dialog_parent(), QStringLiteral("Unsaved Changes"),
        QStringLiteral("The chapter list has changes that are not saved."))) {
    case SaveDiscardCancel::Save:
        // An empty list has nothing to write: it is given up like a discard.
        if (document_->chapters().isEmpty())
            return true;
        // A cancelled file dialog or a failed write leaves the list modified, so this gives false
        // and the window stays open with the changes.
        return save();
    case SaveDiscardCancel::Discard:
        return true;
    case SaveDiscardCancel::Cancel:
        return false;
    }
    // Each answer returns inside the switch; a value outside them keeps the window open, which
    // loses nothing.
    return false;
}

void CreatorFileCommands::offer_recovered_list()
{
    ChapterRecovery *recovery = document_->recovery();
    if (!recovery)
        return;
    // Empty when no earlier run left a list, and then no question is asked.
    const std::optional<RecoveredList> left = recovery->claim_left_list();
    if (!left)
        return;
    const QString when = left->kept_at.isValid()
                             ? left->kept_at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                             : QStringLiteral("an earlier run");
    const bool restore = dialogs().ask_yes_no(
        context_.dialog_parent(), QStringLiteral("Restore Chapter List"),
        QStringLiteral("Sorvane ended without saving a chapter list of %1 chapters (%2).\n\n"
                       "Restore it?")
            .arg(QString::number(left->chapters.size()), when));
    if (restore) {
        // One undo step over the present list; unsaved, so kept again.
        document_->replace(left->chapters, QStringLiteral("Restore"),
                           std::optional<std::optional<QString>>(left->file));
        context_.set_status(QStringLiteral("Restored %1 chapters that were not saved")
                                .arg(left->chapters.size()));
    }
    // Runs after Yes and No alike, so the same list is not offered twice. It comes after the
    // replace, so the kept copy goes only once the document holds the list.
    recovery->remove_claimed();
}

void CreatorFileCommands::set_media_file(const QString &path)
{
    put_media_file(*document_, context_, path);
}

void CreatorFileCommands::choose_media()
{
    const QString path = dialogs().open_file(context_.dialog_parent(),
                                              QStringLiteral("Select the media file"), MP4_FILTERS);
    if (!path.isEmpty())
        set_media_file(path);
}

QString CreatorFileCommands::copy_chapters(std::optional<ChapterFormat> format)
{
    ChapterList chosen;
    // Chapters are taken in the order of the rows in the list, not in the order they were clicked.
    for (const int row : context_.selected_rows())
        chosen.append(document_->chapters()[row]);
    if (chosen.isEmpty()) {
        context_.set_status(QStringLiteral("No chapters selected to copy"));
        return QString();
    }
    ChapterWriteOptions options;
    options.line_end = platform_line_end();
    // No format means Sorvane's own, which skips the YouTube question and adds no "as ..." to the
    // status; the same format asked for by name does add it.
    const ChapterFormat as = format.value_or(ChapterFormat::SorvaneText);
    if (as == ChapterFormat::YouTube
        && !confirm_youtube_export(context_.dialog_parent(), QStringLiteral("Copy As"), chosen,
                                   QStringLiteral("Copy"))) {
        context_.set_status(QStringLiteral("Nothing copied"));
        return QString();
    }
    // The writer gives UTF-8 bytes, while the clipboard and the return value need a QString.
    const QString text = QString::fromUtf8(write_chapters_as(as, chosen, options));
    QApplication::clipboard()->setText(text);
    QString status = chosen.size() == 1 ? QStringLiteral("Copied 1 chapter")
                                        : QStringLiteral("Copied %1 chapters").arg(chosen.size());
    if (format)
        status += QStringLiteral(" as %1").arg(chapter_format_info(as).name);
    context_.set_status(status);
    return text;
}

void CreatorFileCommands::cut_chapters()
{
    // Read once, before anything changes: the removal and the count in the status both use these
    // rows, even after the selection is cleared.
    const QList<int> rows = context_.selected_rows();
    if (rows.isEmpty())
        return;
    // Copies before the rows go, since the text is made from the document. Without a format no
    // question is asked, so a declined copy cannot be followed by the deletion.
    copy_chapters();
    document_->remove_rows(rows);
    context_.clear_selection();
    context_.set_status(rows.size() == 1 ? QStringLiteral("Cut 1 chapter")
                                         : QStringLiteral("Cut %1 chapters").arg(rows.size()));
}

} // namespace sorvane
