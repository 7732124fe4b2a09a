/*
 * Turns the time tools' dialogs and keys into edits of the chapter document. Shift, drift, rename
 * and chapters-every each compute a ChapterEdit from the current list without touching it, then
 * hand it to apply_edit, which shows a refusal or replaces the list in one named step and restores
 * the selection. The nudge does its own replacing, because it follows a single row and may then
 * move the player. Two methods wait in coroutines, for a file's length and for the player, and
 * check that this object still exists before using it again.
 */
#include "gui/creator/creator_time_tools.h"

#include "core/chapters/chapter_time.h"
#include "core/document/chapter_document.h"
#include "core/files/files.h"
#include "core/mp4/mp4_chapter_reader.h"
#include "core/mp4/mp4_job.h"
#include "core/player/player_choice.h"
#include "gui/creator/capture_group.h"
#include "gui/creator/creator_context.h"
#include "gui/widgets/dialogs.h"

#include <QDir>
#include <QPointer>

namespace sorvane {

namespace {

// Keeps the singular right in status texts: 1 gives "1 chapter", while 0 and 5 give "0 chapters"
// and "5 chapters".
QString chapters_text(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 chapter") : QStringLiteral("%1 chapters").arg(count);
}

} // namespace

CreatorTimeTools::CreatorTimeTools(ChapterDocument *document, CreatorContext &context,
                                   CaptureGroup *capture, QObject *parent)
    : QObject(parent), document_(document), context_(context), capture_(capture)
{
}

// The shared last step of the list tools. selected_before must hold row numbers from before the
// edit, because they index edit.new_rows. A refused edit returns false before the document is
// touched, and callers set their success status only on true.
bool CreatorTimeTools::apply_edit(const ChapterEdit &edit, const QList<int> &selected_before,
                                   const QString &step_name)
{
    if (!edit.ok()) {
        dialogs().show_error(context_.dialog_parent(), QStringLiteral("Error"), edit.refusal);
        return false;
    }
    document_->replace(edit.chapters, step_name);
    // The chapters that were selected stay selected where they went.
    QList<int> moved;
    // new_rows is indexed by old row and holds the new one: with row 2 selected and new_rows[2]
    // equal to 4, row 4 is selected afterwards. Rows outside the table are dropped, so an empty
    // selected_before ends in an empty selection.
    for (const int row : selected_before)
        if (row >= 0 && row < edit.new_rows.size())
            moved.append(int(edit.new_rows[row]));
    context_.select_rows(moved);
    return true;
}

// The dialogs

ShiftDialog *CreatorTimeTools::shift_dialog()
{
    // The dialog is told whether anything is selected at the moment it is made. The rows
    // themselves are looked up only when the tool runs, so a selection changed in between is the
    // one that counts.
    auto *dialog = new ShiftDialog(!context_.selected_rows().isEmpty(), context_.dialog_parent());
    connect(dialog, &QDialog::accepted, this,
            [this, dialog] { shift_chapters_by(dialog->amount_text(), dialog->scope()); });
    return dialog;
}

DriftDialog *CreatorTimeTools::drift_dialog()
{
    // The first and the last selected chapter, or the first and the last of the list.
    const QList<int> selected = context_.selected_rows();
    // This is -1 for an empty list, and it is passed on as the second row unless two or more rows
    // are selected.
    const int last = int(document_->chapters().size()) - 1;
    const bool two = selected.size() >= 2;
    auto *dialog = new DriftDialog(document_->chapters(), two ? selected.first() : 0,
                                   two ? selected.last() : last, context_.dialog_parent());
    // Both points must be readable. If either is missing, accepting the dialog changes nothing and
    // shows no message from here.
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const std::optional<DriftPoint> first = dialog->first_point();
        const std::optional<DriftPoint> second = dialog->second_point();
        if (first && second)
            fix_drift_between(*first, *second);
    });
    return dialog;
}

EveryDialog *CreatorTimeTools::every_dialog()
{
    auto *dialog = new EveryDialog(context_.dialog_parent());
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // A chosen file wins over a typed length. The task it returns is not kept: a QCoro task
        // starts at once and runs on without its Task object. With neither a file nor a typed
        // length, nothing is made.
        if (const QString file = dialog->mp4_file(); !file.isEmpty())
            add_chapters_every_in_file(dialog->interval_ms(), file, dialog->name_template());
        else if (const std::optional<qint64> length = dialog->typed_length_ms())
            add_chapters_every(dialog->interval_ms(), *length, dialog->name_template());
    });
    return dialog;
}

RenameDialog *CreatorTimeTools::rename_dialog()
{
    auto *dialog = new RenameDialog(document_->chapters(), context_.selected_rows(), context_.dialog_parent());
    connect(dialog, &QDialog::accepted, this,
            [this, dialog] { rename_from_template(dialog->name_template(), dialog->scope()); });
    return dialog;
}

// The tools

void CreatorTimeTools::shift_chapters_by(const QString &amount_text, ToolScope scope)
{
    const std::optional<qint64> amount = parse_time_amount(amount_text);
    if (!amount) {
        dialogs().show_error(context_.dialog_parent(), QStringLiteral("Error"),
                             QStringLiteral("Not an amount of time: %1").arg(amount_text.trimmed()));
        return;
    }
    // The tools take their rows from the scope and the selection together, so an empty result is
    // possible even when the list has chapters. It ends in a status message and adds no undo step.
    const QList<qsizetype> rows = rows_in_scope(document_->chapters(), context_.selected_rows(), scope);
    if (rows.isEmpty()) {
        context_.set_status(QStringLiteral("No chapters to shift"));
        return;
    }
    const ChapterEdit edit = shift_chapters(document_->chapters(), rows, *amount);
    // The selection is read before apply_edit replaces the list, so its rows still match the old
    // numbering that new_rows expects.
    if (apply_edit(edit, context_.selected_rows(), QStringLiteral("Shift")))
        context_.set_status(QStringLiteral("Shifted %1 by %2")
                       .arg(chapters_text(rows.size()), format_time_amount(*amount)));
}

void CreatorTimeTools::fix_drift_between(DriftPoint first, DriftPoint second)
{
    // DriftPoint rows count from 0, as the list does; the status below adds 1, so row 0 is
    // reported as chapter 1.
    const ChapterEdit edit = fix_drift(document_->chapters(), first, second);
    if (apply_edit(edit, context_.selected_rows(), QStringLiteral("Fix Drift")))
        context_.set_status(QStringLiteral("Drift fixed: chapter %1 at %2, chapter %3 at %4")
                       .arg(first.row + 1)
                       .arg(ms_to_time(first.target_ms))
                       .arg(second.row + 1)
                       .arg(ms_to_time(second.target_ms)));
}

void CreatorTimeTools::add_chapters_every(qint64 interval_ms, qint64 length_ms,
                                           const QString &name_template)
{
    // Stays empty when the list is empty or the user chooses to replace it; otherwise it becomes a
    // copy of the present chapters, which the new ones join.
    ChapterList base;
    if (const ChapterList &present = document_->chapters(); !present.isEmpty()) {
        const YesNoCancel answer = dialogs().ask_yes_no_cancel(
            context_.dialog_parent(), QStringLiteral("Chapters Exist"),
            QStringLiteral("Current list has %1 chapters.\n\n"
                           "Yes: Replace them with the new chapters\n"
                           "No: Add the new chapters to them\n"
                           "Cancel: Make no chapters")
                .arg(present.size()));
        if (answer == YesNoCancel::Cancel)
            return;
        if (answer == YesNoCancel::No)
            base = present;
    }
    const ChapterEdit edit = chapters_every(base, interval_ms, length_ms, name_template);
    // No old rows are passed, so apply_edit clears the selection instead of carrying it over.
    if (!apply_edit(edit, {}, QStringLiteral("Chapters Every")))
        return;
    // Only the added chapters are counted: a base of 4 and a result of 10 report 6. base is a
    // separate list, so its size is still the old count after the document was replaced.
    context_.set_status(QStringLiteral("Made %1 every %2 up to %3")
                   .arg(chapters_text(edit.chapters.size() - base.size()),
                        ms_to_time(interval_ms), ms_to_time(length_ms)));
}

// Finds the length, then hands over to add_chapters_every, so the replace-or-add question comes
// only after the file was read. The strings are taken by value because the coroutine still needs
// them after its caller has returned.
QCoro::Task<> CreatorTimeTools::add_chapters_every_in_file(qint64 interval_ms, QString mp4_file,
                                                           QString name_template)
{
    // Read in process, off the window's thread: no MP4Box, and no wait for
    // another MP4 command.
    const QPointer<CreatorTimeTools> self(this);
    const QString name = path_file_name(mp4_file);
    context_.set_status(QStringLiteral("Reading the length of %1...").arg(name));
    bool over_budget = false;
    const Result<Mp4ChapterFile> read = co_await read_input_in_process(mp4_file, &over_budget);
    // The tools may have been destroyed during the wait. context_ is reached through this object,
    // so nothing of it may be used before this test.
    if (!self)
        co_return;
    if (!read) {
        context_.set_status(QStringLiteral("Error"));
        dialogs().show_error(context_.dialog_parent(), QStringLiteral("Error"),
                             QStringLiteral("Cannot read the length of %1:\n%2")
                                 .arg(QDir::toNativeSeparators(mp4_file), read.failure().message));
        co_return;
    }
    const std::optional<qint64> length = read->duration_ms;
    // A file can be read well and still give no usable length; zero and negative lengths are
    // turned away here with the missing ones.
    if (!length || *length <= 0) {
        context_.set_status(QStringLiteral("Error"));
        dialogs().show_error(context_.dialog_parent(), QStringLiteral("Error"),
                             QStringLiteral("No length can be read from %1")
                                 .arg(QDir::toNativeSeparators(mp4_file)));
        co_return;
    }
    add_chapters_every(interval_ms, *length, name_template);
}

void CreatorTimeTools::rename_from_template(const QString &name_template, ToolScope scope)
{
    const QList<qsizetype> rows = rows_in_scope(document_->chapters(), context_.selected_rows(), scope);
    if (rows.isEmpty()) {
        context_.set_status(QStringLiteral("No chapters to rename"));
        return;
    }
    // Only the rows in scope are passed for renaming, while the selection handed to apply_edit
    // below is the whole one, so selected rows outside the scope stay selected too.
    const ChapterEdit edit = rename_chapters(document_->chapters(), rows, name_template);
    if (apply_edit(edit, context_.selected_rows(), QStringLiteral("Rename")))
        context_.set_status(QStringLiteral("Renamed %1").arg(chapters_text(rows.size())));
}

QCoro::Task<> CreatorTimeTools::go_to_chapter()
{
    const std::optional<int> row = context_.chosen_row();
    if (!row) {
        context_.set_status(QStringLiteral("Select the chapter to go to"));
        co_return;
    }
    // A copy, not a reference: the list may change while the player seeks, and the status
    // afterwards names the chapter that was asked for.
    const Chapter chapter = document_->chapters()[*row];
    const std::optional<qint64> milliseconds = time_to_ms(chapter.time);
    if (!milliseconds) {
        context_.set_status(QStringLiteral("Invalid time format: %1").arg(chapter.time));
        co_return;
    }
    // Taken before the wait, so the status names the player chosen when the seek began.
    const QString player = player_name(capture_->player_choice().kind);
    const QPointer<CreatorTimeTools> self(this);
    const std::optional<SeekOutcome> outcome = co_await capture_->seek_player(*milliseconds);
    // An empty outcome ends quietly, and an outcome other than Done sets no status here either.
    if (!self || !outcome)
        co_return;
    if (*outcome == SeekOutcome::Done)
        context_.set_status(QStringLiteral("%1 went to %2 at %3").arg(player, chapter.name, chapter.time)
                            + capture_->seek_note());
}

QCoro::Task<> CreatorTimeTools::nudge_chosen(qint64 amount_ms)
{
    // The keys belong to a time being typed in place.
    if (context_.is_editing())
        co_return;
    const std::optional<int> row = context_.chosen_row();
    if (!row) {
        context_.set_status(QStringLiteral("Select the chapter to nudge"));
        co_return;
    }
    // Unlike the tools that go through apply_edit, a refused nudge puts its reason in the status
    // line and opens no error box, so repeated key presses are not interrupted.
    const NudgeEdit edit = nudge_chapter(document_->chapters(), *row, amount_ms);
    if (!edit.ok()) {
        context_.set_status(edit.refusal);
        co_return;
    }
    document_->replace(edit.chapters, QStringLiteral("Nudge"));
    // edit.row is the chapter's row after the nudge, which need not be the old one. Selecting it
    // lets the next nudge act on the same chapter.
    context_.select_row(int(edit.row));
    const Chapter moved = document_->chapters()[edit.row];
    context_.set_status(QStringLiteral("%1 at %2").arg(moved.name, moved.time));
    // The list edit is complete by now, so a player that is not followed or not answering only
    // means that no seek is sent.
    if (!capture_->follows_in_player()
        || capture_->link_state() != LinkState::Answering)
        co_return;
    // A seek that failed says so in the status line; one that was done leaves it.
    const qint64 milliseconds = time_to_ms(moved.time).value_or(0);
    // Nothing of this object is used after the wait, so no check for its destruction is needed
    // here.
    co_await capture_->seek_player(milliseconds);
}

} // namespace sorvane
