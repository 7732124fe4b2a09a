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
#include "gui/creator/chapter_list_model.h"
#include "gui/widgets/chapter_file_filters.h"
#include "gui/widgets/dialogs.h"
#include "gui/widgets/file_drops.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QUrl>

namespace sorvane {

void ChapterCreatorTab::load_from_txt()
{
    const QString path = dialogs().open_file(this, QStringLiteral("Select chapter text file"),
                                              chapter_load_filters());
    if (path.isEmpty())
        return;
    load_file(path);
}

bool ChapterCreatorTab::put_into_list(const ChapterList &entries, const QString &step_name,
                                      const std::optional<QString> &file)
{
    const ChapterList &present = model_->chapters();
    if (present.isEmpty()) {
        model_->replace(entries, step_name, std::optional<std::optional<QString>>(file));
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
            model_->replace(entries, step_name, std::optional<std::optional<QString>>(file));
            break;
        case YesNoCancel::No: {
            // The merged list is neither file: it belongs to none, so that
            // Save asks for a name instead of writing it into the appended one.
            ChapterList merged = present;
            merged.append(entries);
            sort_by_time(merged);
            model_->replace(merged, QStringLiteral("Append"),
                            std::optional<std::optional<QString>>(std::optional<QString>()));
            return true;
        }
        }
    }
    // A list read from a file is that file's content: nothing unsaved.
    if (file)
        model_->mark_saved(*file);
    return true;
}

void ChapterCreatorTab::load_file(const QString &path)
{
    const ChapterFileRead read = read_chapter_file(path);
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
    if (!put_into_list(read.chapters, QStringLiteral("Load"), path))
        return;
    QString status = QStringLiteral("Loaded %1 chapters from %2")
                         .arg(QString::number(read.chapters.size()), path_file_name(path));
    if (read.format != ChapterFormat::SorvaneText || read.windows_1252)
        status += QStringLiteral(" - ") + read.status_text();
    set_status(status);
}

namespace {

// The format that Overwrite keeps for the file the list belongs to: the one
// the file is in now (Sorvane's own text for a file that is gone); nothing
// when that format is not one Sorvane writes.
std::optional<ChapterFormat> format_to_keep(const QString &path)
{
    if (!QFileInfo::exists(path))
        return ChapterFormat::SorvaneText;
    const ChapterFileRead read = read_chapter_file(path);
    if (!read.ok() || !read.format)
        return ChapterFormat::SorvaneText;
    if (!chapter_format_info(*read.format).writable)
        return std::nullopt;
    return read.format;
}

} // namespace

bool ChapterCreatorTab::write_list(const QString &path, bool overwrite, ChapterFormat format)
{
    ChapterWriteOptions options;
    options.line_end = platform_line_end();
    if (auto failure = write_text_file_atomically(
            path, write_chapters_as(format, model_->chapters(), options))) {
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
    QString filter = save_filter_of(ChapterFormat::SorvaneText);
    const QString path = dialogs().save_file(this, QString(), QString(), QString(),
                                             QStringLiteral(".txt"), chapter_save_filters(),
                                             &filter);
    if (path.isEmpty())
        return;
    const ChapterFormat format = format_of_save_filter(filter);
    if (!write_list(path, false, format))
        return;
    QString status = QStringLiteral("Saved %1 chapters to %2")
                         .arg(QString::number(model_->chapters().size()), path_file_name(path));
    if (format != ChapterFormat::SorvaneText)
        status += QStringLiteral(" as %1").arg(chapter_format_info(format).name);
    set_status(status);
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
    const std::optional<ChapterFormat> format = format_to_keep(path);
    if (!format) {
        set_status(QStringLiteral("%1 is in a format Sorvane reads but does not write - Please "
                                  "use 'Save to TXT'")
                       .arg(path_file_name(path)));
        return;
    }
    if (!write_list(path, true, *format))
        return;
    set_status(QStringLiteral("Overwritten: %1").arg(path_file_name(path)));
}

bool ChapterCreatorTab::save()
{
    if (model_->chapters().isEmpty()) {
        set_status(QStringLiteral("No chapters to save"));
        return false;
    }
    if (model_->file() && format_to_keep(*model_->file()))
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
    set_status(QStringLiteral("Cannot open %1: neither a chapter file (.txt, .vtt, .xml, .json, "
                              ".cue) nor an MP4 file (.mp4, .m4v, .m4a, .m4b, .mov)")
                   .arg(path_file_name(*path)));
}

} // namespace sorvane
