// The Creator tab's chapter text file commands: "Load from TXT", "Save to TXT"
// and "Overwrite".

#include "gui/creator/chapter_creator_tab.h"

#include "gui/widgets/dialogs.h"
#include "core/chapters/chapter_time.h"
#include "core/files/failure_messages.h"
#include "core/files/files.h"
#include "core/text/text_codec.h"
#include "core/chapters/chapter_text_file.h"

namespace sorvane {

void ChapterCreatorTab::load_from_txt()
{
    const QString path =
        dialogs().open_file(this, QStringLiteral("Select chapter text file"), TEXT_FILTERS);
    if (path.isEmpty())
        return;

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

    if (chapters_.isEmpty()) {
        chapters_ = read.entries;
    } else {
        const YesNoCancel answer = dialogs().ask_yes_no_cancel(
            this, QStringLiteral("Chapters Exist"),
            QStringLiteral("Current list has %1 chapters.\n\n"
                           "Yes: Replace with new chapters\n"
                           "No: Append new chapters\n"
                           "Cancel: Don't load")
                .arg(chapters_.size()));
        switch (answer) {
        case YesNoCancel::Cancel:
            return;
        case YesNoCancel::Yes:
            chapters_ = read.entries;
            break;
        case YesNoCancel::No:
            chapters_.append(read.entries);
            sort_by_time(chapters_);
            break;
        }
    }

    refresh_tree();
    current_file_ = path;
    set_status(QStringLiteral("Loaded %1 chapters from %2")
                       .arg(QString::number(read.entries.size()), path_file_name(path)));
}

void ChapterCreatorTab::save_to_txt()
{
    if (chapters_.isEmpty()) {
        set_status(QStringLiteral("No chapters to save"));
        return;
    }
    const QString path = dialogs().save_file(this, QString(), QString(), QString(),
                                             QStringLiteral(".txt"), TEXT_FILTERS);
    if (path.isEmpty())
        return;

    if (auto failure = write_text_file_atomically(
            path, format_chapter_text(chapters_, platform_line_end()))) {
        dialogs().show_error(this, QStringLiteral("Error"), failure_message(FailedAction::SaveChapterFile, *failure, path));
        return;
    }
    current_file_ = path;
    set_status(QStringLiteral("Saved %1 chapters to %2")
                       .arg(QString::number(chapters_.size()), path_file_name(path)));
}

void ChapterCreatorTab::overwrite_txt()
{
    if (chapters_.isEmpty()) {
        set_status(QStringLiteral("No chapters to save"));
        return;
    }
    if (!current_file_) {
        set_status(QStringLiteral("No file loaded or saved yet - Please use 'Save to TXT' first"));
        return;
    }
    const QString path = *current_file_;
    if (auto failure = write_text_file_atomically(
            path, format_chapter_text(chapters_, platform_line_end()))) {
        dialogs().show_error(this, QStringLiteral("Error"),
                             failure_message(FailedAction::OverwriteChapterFile, *failure, path));
        return;
    }
    set_status(QStringLiteral("Overwritten: %1").arg(path_file_name(path)));
}

} // namespace sorvane
