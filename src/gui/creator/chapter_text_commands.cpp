// The Creator tab's chapter text file commands: "Load from TXT", "Save to TXT",
// "Overwrite" and Save (Ctrl+S); files dropped on the tab; the question about
// unsaved changes; a list kept from a run that crashed.

#include "gui/creator/chapter_creator_tab.h"

#include "core/chapters/chapter_recovery.h"
#include "core/chapters/chapter_text_file.h"
#include "core/chapters/chapter_time.h"
#include "core/files/failure_messages.h"
#include "core/files/files.h"
#include "core/mp4/mp4_family.h"
#include "core/text/text_codec.h"
#include "gui/creator/chapter_list_model.h"
#include "gui/widgets/dialogs.h"
#include "gui/widgets/file_drops.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

namespace sorvane {

void ChapterCreatorTab::load_from_txt()
{
    const QString path =
        dialogs().open_file(this, QStringLiteral("Select chapter text file"), TEXT_FILTERS);
    if (path.isEmpty())
        return;
    load_file(path);
}

void ChapterCreatorTab::load_file(const QString &path)
{
    const ChapterTextRead read = read_chapter_text_file(path);
    if (read.failure) {
        dialogs().show_error(this, QStringLiteral("Error"), failure_message(FailedAction::LoadChapterFile, *read.failure, path));
        return;
    }
    if (read.refusal) {
        if (read.refusal->reason == ChapterLineRefusal::Reason::SingleField)
            dialogs().show_warning(this, read.refusal->title(), read.refusal->text());
        else
            dialogs().show_error(this, read.refusal->title(), read.refusal->text());
        return;
    }

    const ChapterList &present = model_->chapters();
    if (present.isEmpty()) {
        model_->replace(read.entries, QStringLiteral("Load"), std::optional<QString>(path));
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
            return;
        case YesNoCancel::Yes:
            model_->replace(read.entries, QStringLiteral("Load"), std::optional<QString>(path));
            break;
        case YesNoCancel::No: {
            // The merged list is neither file: it belongs to none, so that
            // Save asks for a name instead of writing it into the appended one.
            ChapterList merged = present;
            merged.append(read.entries);
            sort_by_time(merged);
            model_->replace(merged, QStringLiteral("Append"),
                            std::optional<std::optional<QString>>(std::optional<QString>()));
            set_status(QStringLiteral("Loaded %1 chapters from %2")
                           .arg(QString::number(read.entries.size()), path_file_name(path)));
            return;
        }
        }
    }
    // The list is the file's now.
    model_->mark_saved(path);
    set_status(QStringLiteral("Loaded %1 chapters from %2")
                   .arg(QString::number(read.entries.size()), path_file_name(path)));
}

bool ChapterCreatorTab::write_list(const QString &path, bool overwrite)
{
    if (auto failure = write_text_file_atomically(
            path, format_chapter_text(model_->chapters(), platform_line_end()))) {
        dialogs().show_error(
            this, QStringLiteral("Error"),
            failure_message(overwrite ? FailedAction::OverwriteChapterFile
                                      : FailedAction::SaveChapterFile,
                            *failure, path));
        return false;
    }
    model_->mark_saved(path);
    return true;
}

void ChapterCreatorTab::save_to_txt()
{
    if (model_->chapters().isEmpty()) {
        set_status(QStringLiteral("No chapters to save"));
        return;
    }
    const QString path = dialogs().save_file(this, QString(), QString(), QString(),
                                             QStringLiteral(".txt"), TEXT_FILTERS);
    if (path.isEmpty() || !write_list(path, false))
        return;
    set_status(QStringLiteral("Saved %1 chapters to %2")
                   .arg(QString::number(model_->chapters().size()), path_file_name(path)));
}

void ChapterCreatorTab::overwrite_txt()
{
    if (model_->chapters().isEmpty()) {
        set_status(QStringLiteral("No chapters to save"));
        return;
    }
    if (!model_->file()) {
        set_status(QStringLiteral("No file loaded or saved yet - Please use 'Save to TXT' first"));
        return;
    }
    const QString path = *model_->file();
    if (!write_list(path, true))
        return;
    set_status(QStringLiteral("Overwritten: %1").arg(path_file_name(path)));
}

bool ChapterCreatorTab::save()
{
    if (model_->chapters().isEmpty()) {
        set_status(QStringLiteral("No chapters to save"));
        return false;
    }
    if (model_->file())
        overwrite_txt();
    else
        save_to_txt();
    return !model_->is_modified();
}

bool ChapterCreatorTab::confirm_close()
{
    if (!model_->is_modified())
        return true;
    switch (dialogs().ask_save_discard_cancel(
        this, QStringLiteral("Unsaved Changes"),
        QStringLiteral("The chapter list has changes that are not saved."))) {
    case SaveDiscardCancel::Save:
        // An empty list has nothing to write: it is given up like a discard.
        if (model_->chapters().isEmpty())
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
    if (recovery_)
        recovery_->discard();
}

void ChapterCreatorTab::offer_recovered_list()
{
    if (!recovery_)
        return;
    const std::optional<RecoveredList> left = recovery_->claim_left_list();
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
        model_->replace(left->chapters, QStringLiteral("Restore"),
                        std::optional<std::optional<QString>>(left->file));
        set_status(QStringLiteral("Restored %1 chapters that were not saved")
                       .arg(left->chapters.size()));
    }
    recovery_->remove_claimed();
}

namespace {

bool is_chapter_text_file(const QString &path)
{
    return path_extension(path).compare(QStringLiteral(".txt"), Qt::CaseInsensitive) == 0;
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
    if (is_chapter_text_file(*path)) {
        load_file(*path);
        return;
    }
    set_status(QStringLiteral("Cannot open %1: neither a chapter text file (.txt) nor an MP4 "
                              "file (.mp4, .m4v, .m4a, .m4b, .mov)")
                   .arg(path_file_name(*path)));
}

} // namespace sorvane
