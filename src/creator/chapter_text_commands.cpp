// The Creator tab's chapter text file commands: "Load from TXT", "Save to TXT"
// and "Overwrite".

#include "creator/chapter_creator_tab.h"

#include "common/dialogs.h"
#include "common/file_io.h"
#include "common/output_path.h"
#include "common/text_codec.h"
#include "creator/chapter_text_file.h"

#include <algorithm>

namespace sorvane {

namespace {

// Picks the message by kind of failure. Where the kind explains the problem, the text shows the
// path; otherwise it shows the message that came with the failure.
QString load_failure_text(const Failure &failure, const QString &path)
{
    switch (failure.kind) {
    case FailureKind::NotFound:
        return QStringLiteral("File not found:\n%1").arg(path);
    case FailureKind::PermissionDenied:
        return QStringLiteral("Permission denied:\n%1").arg(path);
    case FailureKind::Decoding:
        return QStringLiteral("File encoding error. The file is not UTF-8 encoded:\n%1").arg(path);
    case FailureKind::SystemError:
    case FailureKind::Other:
        break;
    }
    // Reached by the kinds that break out of the switch. With no default label, a compiler can
    // warn when a new FailureKind is not handled.
    return QStringLiteral("Failed to load file:\n%1").arg(failure.message);
}

// Differs from the load texts in that NotFound cannot mean the file itself, which a save may
// create.
QString save_failure_text(const Failure &failure, const QString &path)
{
    switch (failure.kind) {
    case FailureKind::PermissionDenied:
        return QStringLiteral("Permission denied. Cannot write to:\n%1").arg(path);
    case FailureKind::NotFound: // a missing folder
    case FailureKind::SystemError:
        return QStringLiteral("File system error (disk full?):\n%1").arg(failure.message);
    case FailureKind::Decoding:
    case FailureKind::Other:
        break;
    }
    return QStringLiteral("Failed to save file:\n%1").arg(failure.message);
}

// Unlike in save_failure_text, NotFound gets its own text here, as the file was there when it was
// loaded or saved.
QString overwrite_failure_text(const Failure &failure, const QString &path)
{
    switch (failure.kind) {
    case FailureKind::NotFound:
        return QStringLiteral("File not found. It may have been moved or deleted:\n%1").arg(path);
    case FailureKind::PermissionDenied:
        return QStringLiteral("Permission denied. Cannot write to:\n%1").arg(path);
    case FailureKind::SystemError:
        return QStringLiteral("File system error:\n%1").arg(failure.message);
    case FailureKind::Decoding:
    case FailureKind::Other:
        break;
    }
    return QStringLiteral("Failed to overwrite file:\n%1").arg(failure.message);
}

} // namespace

// Reads and checks the whole file before anything changes. A closed dialog, a read failure, a
// refused line and the Cancel answer all return before the list, the view or current_file is
// touched.
void ChapterCreatorTab::load_from_txt()
{
    const QString path =
        dialogs().open_file(frame, QStringLiteral("Select chapter text file"), TEXT_FILTERS);
    if (path.isEmpty())
        return;

    const ChapterTextRead read = read_chapter_text_file(path);
    if (read.failure) {
        dialogs().show_error(frame, QStringLiteral("Error"), load_failure_text(*read.failure, path));
        return;
    }
    // The reason decides only between warning and error box; in both cases nothing is loaded, not
    // even the lines before the refused one.
    if (read.refusal) {
        if (read.refusal->reason == ChapterLineRefusal::Reason::SingleField)
            dialogs().show_warning(frame, read.refusal->title(), read.refusal->text());
        else
            dialogs().show_error(frame, read.refusal->title(), read.refusal->text());
        return;
    }

    // With an empty list there is nothing to lose, so no question is asked.
    if (chapters.isEmpty()) {
        chapters = read.entries;
    } else {
        const YesNoCancel answer = dialogs().ask_yes_no_cancel(
            frame, QStringLiteral("Chapters Exist"),
            QStringLiteral("Current list has %1 chapters.\n\n"
                           "Yes: Replace with new chapters\n"
                           "No: Append new chapters\n"
                           "Cancel: Don't load")
                .arg(chapters.size()));
        switch (answer) {
        case YesNoCancel::Cancel:
            return;
        case YesNoCancel::Yes:
            chapters = read.entries;
            break;
        case YesNoCancel::No:
            // Only this branch sorts, because it joins two lists. The sort is stable and the new
            // entries stand behind the old ones, so at equal times the old chapter stays first.
            chapters.append(read.entries);
            std::stable_sort(chapters.begin(), chapters.end(),
                             [](const Chapter &a, const Chapter &b) {
                                 return time_to_ms(a.time).value_or(0)
                                        < time_to_ms(b.time).value_or(0);
                             });
            break;
        }
    }

    refresh_tree();
    // Overwrite now aims at this file, after an append too: 3 chapters in the list plus 5 from the
    // file leave 8, and Overwrite would write all 8 into the file that held 5.
    current_file = path;
    // Counts the entries read, not the list: in the case of 3 plus 5 it reports 5.
    status_var.set(QStringLiteral("Loaded %1 chapters from %2")
                       .arg(QString::number(read.entries.size()), path_file_name(path)));
}

void ChapterCreatorTab::save_to_txt()
{
    if (chapters.isEmpty()) {
        status_var.set(QStringLiteral("No chapters to save"));
        return;
    }
    // An empty result means that the dialog was cancelled; the status line then keeps its text.
    const QString path = dialogs().save_file(frame, QString(), QString(), QString(),
                                             QStringLiteral(".txt"), TEXT_FILTERS);
    if (path.isEmpty())
        return;

    if (auto failure = write_text_file_atomically(
            path, format_chapter_text(chapters, platform_line_end()))) {
        dialogs().show_error(frame, QStringLiteral("Error"), save_failure_text(*failure, path));
        return;
    }
    // Set only after the write succeeded, so a failed save leaves Overwrite aimed at the earlier
    // file.
    current_file = path;
    status_var.set(QStringLiteral("Saved %1 chapters to %2")
                       .arg(QString::number(chapters.size()), path_file_name(path)));
}

// Writes without asking for a path or a confirmation.
void ChapterCreatorTab::overwrite_txt()
{
    if (chapters.isEmpty()) {
        status_var.set(QStringLiteral("No chapters to save"));
        return;
    }
    // Unset until the first successful load or save, so there is no target before that.
    if (!current_file) {
        status_var.set(QStringLiteral("No file loaded or saved yet - Please use 'Save to TXT' first"));
        return;
    }
    const QString path = *current_file;
    // After a failure current_file stays set, so the command can be repeated once the cause is
    // gone.
    if (auto failure = write_text_file_atomically(
            path, format_chapter_text(chapters, platform_line_end()))) {
        dialogs().show_error(frame, QStringLiteral("Error"),
                             overwrite_failure_text(*failure, path));
        return;
    }
    status_var.set(QStringLiteral("Overwritten: %1").arg(path_file_name(path)));
}

} // namespace sorvane
