// The Creator tab's chapter text file commands: "Load from TXT", "Save to TXT",
// "Overwrite" and Save (Ctrl+S); files dropped on the tab; the question about
// unsaved changes; a list kept from a run that crashed.

#include "gui/creator/chapter_creator_tab.h"

#include "core/chapters/chapter_recovery.h"
#include "core/formats/chapter_reading.h"
#include "core/formats/chapter_writing.h"
#include "core/chapters/chapter_time.h"
#include "core/files/failure_messages.h"
#include "core/files/files.h"
#include "core/mp4/mp4_family.h"
#include "core/text/text_codec.h"
#include "core/document/chapter_document.h"
#include "gui/creator/chapter_list_model.h"
#include "gui/creator/import_preview_dialog.h"
#include "gui/widgets/chapter_file_filters.h"
#include "gui/widgets/dialogs.h"
#include "gui/preview/preview_panel.h"
#include "gui/widgets/file_drops.h"
#include "gui/widgets/youtube_export.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QUrl>

namespace sorvane {

QStringList ChapterCreatorTab::recent_files() const
{
    return recent_.paths();
}

void ChapterCreatorTab::remember_recent(const QString &path)
{
    recent_.add(path);
    update_recent_menu();
}

void ChapterCreatorTab::update_recent_menu()
{
    if (!recent_menu_) {
        recent_menu_ = new QMenu(QStringLiteral("Open Recent"), this);
        recent_menu_->setObjectName(QStringLiteral("recent_menu"));
    }
    recent_menu_->clear();
    const QStringList &paths = recent_.paths();
    for (qsizetype i = 0; i < paths.size(); ++i) {
        const QString path = paths[i];
        // "&1 episode.json": a key per entry; the full path as its tip.
        QAction *action = recent_menu_->addAction(
            QStringLiteral("&%1 %2").arg(QString::number((i + 1) % 10), QFileInfo(path).fileName()));
        action->setToolTip(path);
        action->setData(path);
        connect(action, &QAction::triggered, this, [this, path] { open_recent(path); });
    }
    recent_menu_->setToolTipsVisible(true);
    recent_menu_->setEnabled(!paths.isEmpty());
}

void ChapterCreatorTab::open_recent(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        recent_.remove(path);
        update_recent_menu();
        set_status(QStringLiteral("%1 is no longer there: removed from Open Recent")
                       .arg(path_file_name(path)));
        return;
    }
    load_file(path);
}

void ChapterCreatorTab::load_from_txt()
{
    const QString path = dialogs().open_file(this, QStringLiteral("Select chapter text file"),
                                              chapter_load_filters());
    if (path.isEmpty())
        return;
    load_file(path);
}

bool ChapterCreatorTab::put_into_list(const ChapterList &entries, const QString &step_name,
                                      const std::optional<QString> &file,
                                      const ChapterSource &source)
{
    // A name longer than an MP4 file holds is refused here, at entry, for
    // every way in (load, paste, the Extractor), not later at "Add to MP4".
    QStringList names;
    for (const Chapter &entry : entries)
        names.append(entry.name);
    if (const auto refused = ChapterDocument::first_refused_name(names)) {
        const qsizetype i = refused->index;
        const QString &name = names[i];
        // The name itself shortened in the middle: a box as wide as the screen says less.
        const QString shown = name.size() > 60
                                  ? name.left(30) + QStringLiteral("\u2026") + name.right(20)
                                  : name;
        dialogs().show_error(this, QStringLiteral("Error"),
                             QStringLiteral("Chapter %1 at %2 (\"%3\"): %4.\n\nNothing was "
                                            "put into the list.")
                                 .arg(QString::number(i + 1), entries[i].time, shown,
                                      refused->refusal));
        return false;
    }
    const ChapterList &present = document_->chapters();
    if (present.isEmpty()) {
        document_->replace(entries, step_name, std::optional<std::optional<QString>>(file),
                           source);
    } else {
        const YesNoCancel answer = dialogs().ask_yes_no_cancel(
            this, QStringLiteral("Chapters Exist"),
            QStringLiteral("Current list has %1 chapters.\n\n"
                           "Yes: Replace with new chapters\n"
                           "No: Append new chapters\n"
                           "Cancel: Don't load")
                .arg(present.size()));
        switch (answer) {
        case YesNoCancel::Cancel:
            return false;
        case YesNoCancel::Yes:
            document_->replace(entries, step_name, std::optional<std::optional<QString>>(file),
                               source);
            break;
        case YesNoCancel::No: {
            // The merged list is neither file: it belongs to none, so that
            // Save asks for a name instead of writing it into the appended one.
            ChapterList merged = present;
            merged.append(entries);
            sort_by_time(merged);
            document_->replace(merged, QStringLiteral("Append"),
                            std::optional<std::optional<QString>>(std::optional<QString>()));
            return true;
        }
        }
    }
    // A list read from a file is that file's content: nothing unsaved.
    if (file)
        document_->mark_saved(*file, source, entries);
    return true;
}

void ChapterCreatorTab::load_file(const QString &path)
{
    ChapterFileRead read = read_chapter_file(path);
    // Another format than Sorvane's own: the preview first.
    if (!confirm_import(this, read))
        return;
    if (read.failure) {
        dialogs().show_error(this, QStringLiteral("Error"),
                             failure_message(FailedAction::LoadChapterFile, *read.failure, path));
        return;
    }
    if (read.refusal) {
        if (read.refusal->title == QLatin1String("Warning"))
            dialogs().show_warning(this, read.refusal->title, read.refusal->text);
        else
            dialogs().show_error(this, read.refusal->title, read.refusal->text);
        return;
    }
    if (!put_into_list(read.chapters, QStringLiteral("Load"), path, read.source))
        return;
    remember_recent(path);
    QString status = QStringLiteral("Loaded %1 chapters from %2")
                         .arg(QString::number(read.chapters.size()), path_file_name(path));
    if (read.format != ChapterFormat::SorvaneText || read.windows_1252)
        status += QStringLiteral(" - ") + read.status_text();
    set_status(status);
}

bool ChapterCreatorTab::write_list(const QString &path, bool overwrite, ChapterFormat format)
{
    // A format that needs the media's length for the last chapter's end
    // (WebVTT) asks for the media first.
    ChapterWriteOptions known;
    known.media_length_ms = document_->media_length_ms();
    if (const QString missing = missing_media_length(format, document_->chapters(), known);
        !missing.isEmpty()
        && dialogs().ask_yes_no(this, QStringLiteral("Media Length"),
                                missing + QStringLiteral("\n\nChoose the media file now? No saves the "
                                                         "last chapter one second long."))) {
        choose_media();
        if (!document_->media_length_ms())
            return false;
    }
    // An edit the file has no place for: asked before it is written afresh.
    if (const QString question = overwrite ? document_->write_back_question(path, format) : QString();
        !question.isEmpty() && !dialogs().ask_yes_no(this, QStringLiteral("Overwrite"), question))
        return false;
    if (const MaybeFailure failure =
            document_->save_to(path, format, overwrite, platform_line_end())) {
        dialogs().show_error(
            this, QStringLiteral("Error"),
            failure_message(overwrite ? FailedAction::OverwriteChapterFile
                                      : FailedAction::SaveChapterFile,
                            *failure, path));
        return false;
    }
    remember_recent(path);
    return true;
}

void ChapterCreatorTab::save_to_txt()
{
    if (document_->chapters().isEmpty()) {
        set_status(QStringLiteral("No chapters to save"));
        return;
    }
    QString filter = save_filter_of(ChapterFormat::SorvaneText);
    const QString path = dialogs().save_file(this, QString(), QString(), QString(),
                                             QStringLiteral(".txt"), chapter_save_filters(),
                                             &filter);
    if (path.isEmpty())
        return;
    const ChapterFormat format = format_of_save_filter(filter);
    // A format that holds less: one question naming what would be dropped;
    // for YouTube, with what the description changes and what YouTube refuses.
    const QList<ChapterLoss> losses = writing_losses(format, document_->chapters());
    const QString losses_text = losses.isEmpty() ? QString() : losses_question(format, losses);
    if (format == ChapterFormat::YouTube) {
        if (!confirm_youtube_export(this, QStringLiteral("Save As"), document_->chapters(),
                                    QStringLiteral("Save"), losses_text))
            return;
    } else if (!losses.isEmpty()
               && !dialogs().ask_yes_no(this, QStringLiteral("Save As"), losses_text)) {
        return;
    }
    if (!write_list(path, false, format))
        return;
    QString status = QStringLiteral("Saved %1 chapters to %2")
                         .arg(QString::number(document_->chapters().size()), path_file_name(path));
    if (format != ChapterFormat::SorvaneText)
        status += QStringLiteral(" as %1").arg(chapter_format_info(format).name);
    set_status(status);
}

void ChapterCreatorTab::overwrite_txt()
{
    if (document_->chapters().isEmpty()) {
        set_status(QStringLiteral("No chapters to save"));
        return;
    }
    if (!document_->file()) {
        set_status(QStringLiteral("No file loaded or saved yet - Please use 'Save to TXT' first"));
        return;
    }
    const QString path = *document_->file();
    const std::optional<ChapterFormat> format = format_kept_on_overwrite(path);
    if (!format) {
        set_status(QStringLiteral("%1 is in a format Sorvane reads but does not write - Please "
                                  "use 'Save to TXT'")
                       .arg(path_file_name(path)));
        return;
    }
    // A YouTube description written anew (not back into its lines) says
    // first what the writing changes, as Save As does.
    if (*format == ChapterFormat::YouTube && !document_->writes_back(path, *format)
        && !confirm_youtube_export(this, QStringLiteral("Overwrite"), document_->chapters(),
                                   QStringLiteral("Save")))
        return;
    if (!write_list(path, true, *format))
        return;
    set_status(QStringLiteral("Overwritten: %1").arg(path_file_name(path)));
}

bool ChapterCreatorTab::save()
{
    if (document_->chapters().isEmpty()) {
        set_status(QStringLiteral("No chapters to save"));
        return false;
    }
    if (document_->file() && format_kept_on_overwrite(*document_->file()))
        overwrite_txt();
    else
        save_to_txt();
    return !document_->is_modified();
}

bool ChapterCreatorTab::confirm_close()
{
    // An empty list of no file (a new list cleared, say) has nothing to lose.
    if (!document_->is_modified()
        || (document_->chapters().isEmpty() && !document_->file()))
        return true;
    switch (dialogs().ask_save_discard_cancel(
        this, QStringLiteral("Unsaved Changes"),
        QStringLiteral("The chapter list has changes that are not saved."))) {
    case SaveDiscardCancel::Save:
        // An empty list has nothing to write: it is given up like a discard.
        if (document_->chapters().isEmpty())
            return true;
        return save();
    case SaveDiscardCancel::Discard:
        return true;
    case SaveDiscardCancel::Cancel:
        return false;
    }
    return false;
}

void ChapterCreatorTab::discard_recovery()
{
    document_->discard_recovery();
}

void ChapterCreatorTab::offer_recovered_list()
{
    ChapterRecovery *recovery = document_->recovery();
    if (!recovery)
        return;
    const std::optional<RecoveredList> left = recovery->claim_left_list();
    if (!left)
        return;
    const QString when = left->kept_at.isValid()
                             ? left->kept_at.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"))
                             : QStringLiteral("an earlier run");
    const bool restore = dialogs().ask_yes_no(
        this, QStringLiteral("Restore Chapter List"),
        QStringLiteral("Sorvane ended without saving a chapter list of %1 chapters (%2).\n\n"
                       "Restore it?")
            .arg(QString::number(left->chapters.size()), when));
    if (restore) {
        // One undo step over the present list; unsaved, so kept again.
        document_->replace(left->chapters, QStringLiteral("Restore"),
                        std::optional<std::optional<QString>>(left->file));
        set_status(QStringLiteral("Restored %1 chapters that were not saved")
                       .arg(left->chapters.size()));
    }
    recovery->remove_claimed();
}

namespace {

// A file whose extension one of the readable chapter formats uses.
bool is_chapter_file(const QString &path)
{
    const QString extension = path_extension(path).toLower();
    if (extension.isEmpty())
        return false;
    for (const ChapterFormat format : readable_chapter_formats())
        for (const QString &pattern :
             chapter_format_info(format).patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (pattern.mid(1).toLower() == extension)
                return true;
    return false;
}

} // namespace

void ChapterCreatorTab::dragEnterEvent(QDragEnterEvent *event)
{
    accept_file_drags(event);
}

void ChapterCreatorTab::dropEvent(QDropEvent *event)
{
    event->acceptProposedAction();
    open_dropped(event->mimeData()->urls());
}

void ChapterCreatorTab::open_dropped(const QList<QUrl> &urls)
{
    QString why;
    const std::optional<QString> path = dropped_file(urls, why);
    if (!path) {
        set_status(why);
        return;
    }
    if (has_mp4_family_extension(*path)) {
        add_chapters_to_mp4(*path);
        return;
    }
    if (is_chapter_file(*path)) {
        load_file(*path);
        return;
    }
    // Other media the preview plays: the media the list is for.
    if (PreviewPanel::is_media_file(*path)) {
        set_media_file(*path);
        return;
    }
    set_status(QStringLiteral("Cannot open %1: neither a chapter file (.txt, .vtt, .xml, .json, "
                              ".cue) nor a media file (.mp4, .m4v, .m4a, .m4b, .mov, .mkv, .webm, "
                              ".mp3, …)")
                   .arg(path_file_name(*path)));
}

} // namespace sorvane
