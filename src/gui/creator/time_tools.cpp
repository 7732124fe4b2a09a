// The Creator's time tools: Shift, Fix Drift, Chapters Every, Rename, the
// nudge, and "Go to Chapter", which sends the player to a chapter.

#include "gui/creator/chapter_creator_tab.h"

#include "core/chapters/chapter_time.h"
#include "core/files/files.h"
#include "core/mp4/mp4_chapter_reader.h"
#include "core/mp4/mp4_job.h"
#include "core/player/player_choice.h"
#include "gui/creator/capture_group.h"
#include "gui/creator/chapter_item_delegate.h"
#include "core/document/chapter_document.h"
#include "gui/creator/chapter_list_model.h"
#include "gui/widgets/dialogs.h"

#include <QAction>
#include <QDir>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPointer>
#include <QTreeView>

namespace sorvane {

namespace {

// The steps of a nudge: Alt+Left and Alt+Right, with Shift the larger one.
constexpr qint64 NUDGE_MS = 100;
constexpr qint64 LARGE_NUDGE_MS = 1000;

QString chapters_text(qsizetype count)
{
    return count == 1 ? QStringLiteral("1 chapter") : QStringLiteral("%1 chapters").arg(count);
}

} // namespace

// Needs capture_group_ to exist, because its request signal is connected at the end. The actions
// are gathered in time_tool_actions_, and update_time_tool_actions later goes through that list.
void ChapterCreatorTab::setup_time_tools()
{
    const auto make = [this](const QString &text, const QKeySequence &keys, auto slot) {
        auto *action = new QAction(text, this);
        if (!keys.isEmpty()) {
            action->setShortcut(keys);
            // Only while the Creator is the page shown.
            action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            // A shortcut works only for an action that belongs to a widget. For the two 1 s nudges
            // this is the only place they are registered, as they are left out of
            // time_tool_actions_.
            addAction(action);
        }
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    const auto separator = [this] {
        auto *action = new QAction(this);
        action->setSeparator(true);
        return action;
    };

    go_to_action_ = make(QStringLiteral("Go to Chapter"), QKeySequence(Qt::CTRL | Qt::Key_G),
                         [this] { go_to_chapter(); });
    QAction *earlier = make(QStringLiteral("Nudge Earlier"), QKeySequence(Qt::ALT | Qt::Key_Left),
                            [this] { nudge_chosen(-NUDGE_MS); });
    QAction *later = make(QStringLiteral("Nudge Later"), QKeySequence(Qt::ALT | Qt::Key_Right),
                          [this] { nudge_chosen(NUDGE_MS); });
    make(QStringLiteral("Nudge Earlier by 1 s"), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Left),
         [this] { nudge_chosen(-LARGE_NUDGE_MS); });
    make(QStringLiteral("Nudge Later by 1 s"), QKeySequence(Qt::ALT | Qt::SHIFT | Qt::Key_Right),
         [this] { nudge_chosen(LARGE_NUDGE_MS); });
    QAction *shift = make(QStringLiteral("Shift…"), {}, [this] { open_tool_dialog(shift_dialog()); });
    // update_time_tool_actions finds Shift, Fix Drift and Rename by these object names, so a name
    // changed here must be changed there too, or the action is no longer switched.
    shift->setObjectName(QStringLiteral("shift_action"));
    QAction *drift = make(QStringLiteral("Fix Drift…"), {}, [this] { open_tool_dialog(drift_dialog()); });
    drift->setObjectName(QStringLiteral("drift_action"));
    QAction *every = make(QStringLiteral("Chapters Every…"), {},
                          [this] { open_tool_dialog(every_dialog()); });
    every->setObjectName(QStringLiteral("every_action"));
    QAction *rename = make(QStringLiteral("Rename…"), {}, [this] { open_tool_dialog(rename_dialog()); });
    rename->setObjectName(QStringLiteral("rename_action"));
    time_tool_actions_ = {go_to_action_, earlier, later, separator(), shift, drift, every, rename};

    connect(capture_group_, &CaptureGroup::go_to_chapter_requested, this,
            [this] { go_to_chapter(); });
}

// Shift and Rename need one chapter and Fix Drift needs two, one for each point. The other actions
// are left alone: Chapters Every can start from an empty list, and Go to Chapter and the nudges
// answer a missing choice in the status line.
void ChapterCreatorTab::update_time_tool_actions()
{
    const int count = int(document_->chapters().size());
    // as_const keeps the loop from detaching the shared Qt list and copying it.
    for (QAction *action : std::as_const(time_tool_actions_)) {
        const QString name = action->objectName();
        if (name == QLatin1String("shift_action") || name == QLatin1String("rename_action"))
            action->setEnabled(count > 0);
        else if (name == QLatin1String("drift_action"))
            action->setEnabled(count > 1);
    }
}

void ChapterCreatorTab::open_tool_dialog(QDialog *dialog)
{
    // Qt defers this deletion to the event loop, so the accepted handlers can still read the
    // dialog's fields.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once; the result arrives only through the accepted connection made by the
    // function that built the dialog.
    dialog->open();
}

// The common end of Shift, Fix Drift, Chapters Every and Rename: shows the refusal, or replaces
// the list as one named step and restores the selection. selected_before holds rows of the old
// list, so it must be read before the replace; the callers do that by passing selected_rows() as
// an argument. The result tells them whether to report success.
bool ChapterCreatorTab::apply_edit(const ChapterEdit &edit, const QList<int> &selected_before,
                                   const QString &step_name)
{
    // A refused edit leaves document and selection untouched.
    if (!edit.ok()) {
        dialogs().show_error(this, QStringLiteral("Error"), edit.refusal);
        return false;
    }
    document_->replace(edit.chapters, step_name);
    // The chapters that were selected stay selected where they went.
    QItemSelection selection;
    int current = -1;
    for (int row : selected_before) {
        // new_rows gives the new row for each old one: if it is {1, 0, 2} and row 0 was selected,
        // row 1 is selected afterwards. Rows it does not cover are dropped.
        if (row < 0 || row >= edit.new_rows.size())
            continue;
        const int moved = int(edit.new_rows[row]);
        // Every column, the hidden ones too: a row counts as selected when
        // all its cells are.
        selection.select(model_->index(moved, 0),
                         model_->index(moved, ChapterListModel::ColumnCount - 1));
        if (current < 0)
            current = moved;
    }
    QItemSelectionModel *selection_model = tree_->selectionModel();
    // Cleared even when nothing is selected again, as after Chapters Every, which passes no rows.
    selection_model->clearSelection();
    if (current >= 0) {
        // NoUpdate moves the current index without selecting anything, so the selection comes only
        // from the next call.
        selection_model->setCurrentIndex(model_->index(current, 0), QItemSelectionModel::NoUpdate);
        selection_model->select(selection, QItemSelectionModel::Select);
        tree_->scrollTo(model_->index(current, 0));
    }
    return true;
}

// The dialogs

ShiftDialog *ChapterCreatorTab::shift_dialog()
{
    auto *dialog = new ShiftDialog(!selected_rows().isEmpty(), this);
    // Only amount and scope come from the dialog. The selection is read again when the shift runs,
    // not remembered from when the dialog was built.
    connect(dialog, &QDialog::accepted, this,
            [this, dialog] { shift_chapters_by(dialog->amount_text(), dialog->scope()); });
    return dialog;
}

DriftDialog *ChapterCreatorTab::drift_dialog()
{
    // The first and the last selected chapter, or the first and the last of the list.
    const QList<int> selected = selected_rows();
    const int last = int(document_->chapters().size()) - 1;
    // With rows 2, 5 and 9 selected the points are 2 and 9. A single selected row is not enough
    // for two points, so the ends of the list are used.
    const bool two = selected.size() >= 2;
    auto *dialog = new DriftDialog(document_->chapters(), two ? selected.first() : 0,
                                   two ? selected.last() : last, this);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const std::optional<DriftPoint> first = dialog->first_point();
        const std::optional<DriftPoint> second = dialog->second_point();
        if (first && second)
            fix_drift_between(*first, *second);
    });
    return dialog;
}

EveryDialog *ChapterCreatorTab::every_dialog()
{
    auto *dialog = new EveryDialog(this);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        // mp4_file() is empty unless the file is the choice, so testing it first settles which of
        // the two lengths is used.
        if (const QString file = dialog->mp4_file(); !file.isEmpty())
            add_chapters_every_in_file(dialog->interval_ms(), file, dialog->name_template());
        else if (const std::optional<qint64> length = dialog->typed_length_ms())
            add_chapters_every(dialog->interval_ms(), *length, dialog->name_template());
    });
    return dialog;
}

RenameDialog *ChapterCreatorTab::rename_dialog()
{
    auto *dialog = new RenameDialog(document_->chapters(), selected_rows(), this);
    connect(dialog, &QDialog::accepted, this,
            [this, dialog] { rename_from_template(dialog->name_template(), dialog->scope()); });
    return dialog;
}

// The tools

void ChapterCreatorTab::shift_chapters_by(const QString &amount_text, ToolScope scope)
{
    // Parsed here again because the dialog hands over its text, not a number; an amount that does
    // not read gets its own message.
    const std::optional<qint64> amount = parse_time_amount(amount_text);
    if (!amount) {
        dialogs().show_error(this, QStringLiteral("Error"),
                             QStringLiteral("Not an amount of time: %1").arg(amount_text.trimmed()));
        return;
    }
    const QList<qsizetype> rows = rows_in_scope(document_->chapters(), selected_rows(), scope);
    if (rows.isEmpty()) {
        set_status(QStringLiteral("No chapters to shift"));
        return;
    }
    // This only computes the new list; nothing changes in the document until apply_edit accepts
    // it.
    const ChapterEdit edit = shift_chapters(document_->chapters(), rows, *amount);
    if (apply_edit(edit, selected_rows(), QStringLiteral("Shift")))
        set_status(QStringLiteral("Shifted %1 by %2")
                       .arg(chapters_text(rows.size()), format_time_amount(*amount)));
}

void ChapterCreatorTab::fix_drift_between(DriftPoint first, DriftPoint second)
{
    const ChapterEdit edit = fix_drift(document_->chapters(), first, second);
    if (apply_edit(edit, selected_rows(), QStringLiteral("Fix Drift")))
        set_status(QStringLiteral("Drift fixed: chapter %1 at %2, chapter %3 at %4")
                       .arg(first.row + 1)
                       .arg(ms_to_time(first.target_ms))
                       .arg(second.row + 1)
                       .arg(ms_to_time(second.target_ms)));
}

// Both ways of giving a length end here. base is what the new chapters are added to: it stays
// empty for Yes or an empty list, and is the present list for No. Cancel leaves before anything is
// computed.
void ChapterCreatorTab::add_chapters_every(qint64 interval_ms, qint64 length_ms,
                                           const QString &name_template)
{
    ChapterList base;
    if (const ChapterList &present = document_->chapters(); !present.isEmpty()) {
        const YesNoCancel answer = dialogs().ask_yes_no_cancel(
            this, QStringLiteral("Chapters Exist"),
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
    // The empty row list means no chapter is selected afterwards.
    if (!apply_edit(edit, {}, QStringLiteral("Chapters Every")))
        return;
    // Only the new chapters are counted: 3 kept and 12 made give 15 - 3 = 12.
    set_status(QStringLiteral("Made %1 every %2 up to %3")
                   .arg(chapters_text(edit.chapters.size() - base.size()),
                        ms_to_time(interval_ms), ms_to_time(length_ms)));
}

// The strings are taken by value because the coroutine goes on after its caller has returned and
// the dialog may be gone; references could dangle after the co_await.
QCoro::Task<> ChapterCreatorTab::add_chapters_every_in_file(qint64 interval_ms, QString mp4_file,
                                                           QString name_template)
{
    // Read in process, off the window's thread: no MP4Box, and no wait for
    // another MP4 command.
    const QPointer<ChapterCreatorTab> self(this);
    const QString name = path_file_name(mp4_file);
    set_status(QStringLiteral("Reading the length of %1...").arg(name));
    bool over_budget = false;
    const Result<Mp4ChapterFile> read = co_await read_input_in_process(mp4_file, &over_budget);
    // The tab may have been destroyed during the wait, so this comes before any member is used
    // again.
    if (!self)
        co_return;
    if (!read) {
        set_status(QStringLiteral("Error"));
        dialogs().show_error(this, QStringLiteral("Error"),
                             QStringLiteral("Cannot read the length of %1:\n%2")
                                 .arg(QDir::toNativeSeparators(mp4_file), read.failure().message));
        co_return;
    }
    const std::optional<qint64> length = read->duration_ms;
    // A file can be read without giving a usable length. A missing length and one of zero or less
    // end in the same message.
    if (!length || *length <= 0) {
        set_status(QStringLiteral("Error"));
        dialogs().show_error(this, QStringLiteral("Error"),
                             QStringLiteral("No length can be read from %1")
                                 .arg(QDir::toNativeSeparators(mp4_file)));
        co_return;
    }
    // Called after the read, so the question about existing chapters concerns the list as it is
    // now, not as it was when OK was pressed.
    add_chapters_every(interval_ms, *length, name_template);
}

void ChapterCreatorTab::rename_from_template(const QString &name_template, ToolScope scope)
{
    const QList<qsizetype> rows = rows_in_scope(document_->chapters(), selected_rows(), scope);
    if (rows.isEmpty()) {
        set_status(QStringLiteral("No chapters to rename"));
        return;
    }
    // Follows the same path as Shift: the rows come from the present selection, and a template
    // that is refused reaches the user through apply_edit.
    const ChapterEdit edit = rename_chapters(document_->chapters(), rows, name_template);
    if (apply_edit(edit, selected_rows(), QStringLiteral("Rename")))
        set_status(QStringLiteral("Renamed %1").arg(chapters_text(rows.size())));
}

QCoro::Task<> ChapterCreatorTab::go_to_chapter()
{
    const std::optional<int> row = chosen_row();
    if (!row) {
        set_status(QStringLiteral("Select the chapter to go to"));
        co_return;
    }
    // A copy, since the list can change while the player seeks and the status still needs this
    // name and time.
    const Chapter chapter = document_->chapters()[*row];
    const std::optional<qint64> milliseconds = time_to_ms(chapter.time);
    if (!milliseconds) {
        set_status(QStringLiteral("Invalid time format: %1").arg(chapter.time));
        co_return;
    }
    // Taken before the wait, so the status names the player that was chosen when the seek began.
    const QString player = player_name(capture_group_->player_choice().kind);
    const QPointer<ChapterCreatorTab> self(this);
    const std::optional<SeekOutcome> outcome = co_await capture_group_->seek_player(*milliseconds);
    // Without an outcome there is nothing to report. Any outcome other than Done also leaves the
    // status line as it is.
    if (!self || !outcome)
        co_return;
    if (*outcome == SeekOutcome::Done)
        set_status(QStringLiteral("%1 went to %2 at %3").arg(player, chapter.name, chapter.time));
}

// Edits first and then, if the player follows, sends it to the new time. The edit stands whatever
// becomes of the seek.
QCoro::Task<> ChapterCreatorTab::nudge_chosen(qint64 amount_ms)
{
    // The keys belong to a time being typed in place.
    if (delegate_->open_editor())
        co_return;
    const std::optional<int> row = chosen_row();
    if (!row) {
        set_status(QStringLiteral("Select the chapter to nudge"));
        co_return;
    }
    const NudgeEdit edit = nudge_chapter(document_->chapters(), *row, amount_ms);
    // Goes to the status line and not to an error box as in apply_edit, so repeated key presses
    // are not held up by a dialog.
    if (!edit.ok()) {
        set_status(edit.refusal);
        co_return;
    }
    document_->replace(edit.chapters, QStringLiteral("Nudge"));
    // The chapter's row may differ after the edit. Selecting it there makes the next key press
    // nudge the same chapter.
    select_row(int(edit.row));
    const Chapter moved = document_->chapters()[edit.row];
    set_status(QStringLiteral("%1 at %2").arg(moved.name, moved.time));
    if (!capture_group_->follows_in_player()
        || capture_group_->link_state() != LinkState::Answering)
        co_return;
    // A seek that failed says so in the status line; one that was done leaves it.
    const qint64 milliseconds = time_to_ms(moved.time).value_or(0);
    // Nothing of the tab is used after this wait, so no QPointer guard is needed, unlike in
    // go_to_chapter.
    co_await capture_group_->seek_player(milliseconds);
}

} // namespace sorvane
