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
#include "gui/widgets/file_drops.h"

#include <QAction>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMenu>
#include <QMimeData>
#include <QSettings>
#include <QUrl>

namespace sorvane {

namespace {

constexpr qsizetype MAX_RECENT_FILES = 10;
const QString RECENT_KEY = QStringLiteral("creator/recent_files");

// Settings are kept only by a program with a name (not by a test).
bool keeps_settings()
{
    return !QCoreApplication::organizationName().isEmpty();
}

} // namespace

QStringList ChapterCreatorTab::recent_files() const
{
    return recent_;
}

void ChapterCreatorTab::remember_recent(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    recent_.removeAll(absolute);
    recent_.prepend(absolute);
    while (recent_.size() > MAX_RECENT_FILES)
        recent_.removeLast();
    if (keeps_settings())
        QSettings().setValue(RECENT_KEY, recent_);
    update_recent_menu();
}

void ChapterCreatorTab::update_recent_menu()
{
    if (!recent_menu_) {
        recent_menu_ = new QMenu(QStringLiteral("Open Recent"), this);
        recent_menu_->setObjectName(QStringLiteral("recent_menu"));
        if (keeps_settings())
            recent_ = QSettings().value(RECENT_KEY).toStringList().mid(0, MAX_RECENT_FILES);
    }
    recent_menu_->clear();
    for (qsizetype i = 0; i < recent_.size(); ++i) {
        const QString path = recent_[i];
        // "&1 episode.json": a key per entry; the full path as its tip.
        QAction *action = recent_menu_->addAction(
            QStringLiteral("&%1 %2").arg(QString::number((i + 1) % 10), QFileInfo(path).fileName()));
        action->setToolTip(path);
        action->setData(path);
        connect(action, &QAction::triggered, this, [this, path] { open_recent(path); });
    }
    recent_menu_->setToolTipsVisible(true);
    recent_menu_->setEnabled(!recent_.isEmpty());
}

void ChapterCreatorTab::open_recent(const QString &path)
{
    if (!QFileInfo::exists(path)) {
        recent_.removeAll(path);
        if (keeps_settings())
            QSettings().setValue(RECENT_KEY, recent_);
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
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QString &name = entries[i].name;
        if (name.trimmed().isEmpty())
            continue; // a chapter file may hold unnamed chapters
        if (const QString refusal = ChapterDocument::name_refusal(name); !refusal.isEmpty()) {
            // The name itself shortened in the middle: a box as wide as the screen says less.
            const QString shown = name.size() > 60
                                      ? name.left(30) + QStringLiteral("\u2026") + name.right(20)
                                      : name;
            dialogs().show_error(this, QStringLiteral("Error"),
                                 QStringLiteral("Chapter %1 at %2 (\"%3\"): %4.\n\nNothing was "
                                                "put into the list.")
                                     .arg(QString::number(i + 1), entries[i].time, shown, refusal));
            return false;
        }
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
    // Into the file the list was read from, in its format: only what changed
    // is rewritten, the rest kept as the file has it.
    const ChapterSource &source = document_->source();
    const bool back = overwrite && !source.isNull() && source.format == format
                      && document_->file() == path;
    if (back)
        options.line_end = source.line_end;
    // An edit the file has no place for: asked before it is written afresh.
    if (const QString question = back ? write_back_question(source, document_->chapters(), options)
                                      : QString();
        !question.isEmpty() && !dialogs().ask_yes_no(this, QStringLiteral("Overwrite"), question))
        return false;
    const QByteArray bytes = back ? write_chapters_back(source, document_->chapters(), options)
                                  : write_chapters_as(format, document_->chapters(), options);
    if (auto failure = write_text_file_atomically(path, bytes)) {
        dialogs().show_error(
            this, QStringLiteral("Error"),
            failure_message(overwrite ? FailedAction::OverwriteChapterFile
                                      : FailedAction::SaveChapterFile,
                            *failure, path));
        return false;
    }
    // Read back, the file written is the source of the next save back.
    const ChapterFileRead written = read_chapters_from_text(QString::fromUtf8(bytes));
    if (written.ok() && written.format == format) {
        ChapterSource source_written = written.source;
        source_written.format = format;
        document_->mark_saved(path, source_written, written.chapters);
    } else {
        document_->mark_saved(path, format);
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
    // A format that holds less: one question naming what would be dropped.
    if (const QList<ChapterLoss> losses = writing_losses(format, document_->chapters());
        !losses.isEmpty()
        && !dialogs().ask_yes_no(this, QStringLiteral("Save As"), losses_question(format, losses)))
        return;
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
    if (document_->chapters().isEmpty()) {
        set_status(QStringLiteral("No chapters to save"));
        return false;
    }
    if (document_->file() && format_to_keep(*document_->file()))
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
    set_status(QStringLiteral("Cannot open %1: neither a chapter file (.txt, .vtt, .xml, .json, "
                              ".cue) nor an MP4 file (.mp4, .m4v, .m4a, .m4b, .mov)")
                   .arg(path_file_name(*path)));
}

} // namespace sorvane
