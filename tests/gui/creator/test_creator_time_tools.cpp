// The Creator's time tools through the tab: Shift, Fix Drift, Chapters Every
// and Rename through their dialogs (filled in and accepted as a user does,
// without a modal loop), the nudge through its keys, and the context menu.
// Each edit is one undo step that restores the list exactly; a refused one
// shows why and leaves the list and the undo stack as they were.

#include "core/chapters/chapter_time.h"
#include "core/mp4/mp4_command_lock.h"
#include "gui/creator/chapter_creator_tab.h"
#include "gui/creator/creator_time_tools.h"
#include "gui/creator/time_tool_dialogs.h"
#include "scripted_dialogs.h"
#include "standin.h"
#include "tab_fixture.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <memory>

using namespace sorvane;
using namespace sorvane::testing;

namespace {

// Times in ms: 0, 60000, 300000 and 600000. The indexes are the row numbers used in the selections
// below, and the expected times are worked out from these values.
const ChapterList START{{"00:00:00.000", "Intro"},
                        {"00:01:00.000", "Early"},
                        {"00:05:00.000", "Middle"},
                        {"00:10:00.000", "End"}};

// The chapters every interval from 0, named from "Chapter 1" on.
QStringList numbered(int count, qint64 interval_ms, const QString &name = QStringLiteral("Chapter %1"))
{
    // The rows have the form tree_rows() gives, "time|name". For example numbered(3, 600000) gives
    // "00:00:00.000|Chapter 1", "00:10:00.000|Chapter 2" and "00:20:00.000|Chapter 3".
    QStringList rows;
    // Names count from 1 while times count from 0, so chapter i + 1 stands at i intervals. The
    // product is taken in qint64 because interval_ms is one.
    for (int i = 0; i < count; ++i)
        rows << ms_to_time(i * interval_ms) + QLatin1Char('|') + name.arg(i + 1);
    return rows;
}

} // namespace

// Qt Test calls init() before and cleanup() after each data row, so every row gets its own tab
// holding START, an empty undo stack and new scripted dialogs. Most tests select rows, take a
// dialog from tab->time_tools(), fill it in and click OK, then compare the tree, the undo stack
// and the recorded dialog calls. A slot ending in _data supplies the rows for the slot of the same
// name.
class TestCreatorTimeTools : public QObject, TabFixture<ChapterCreatorTab> {
    Q_OBJECT

    std::unique_ptr<ScriptedDialogs> dialogs;

    // Makes rows the whole selection and its first entry the current row. The tools' dialogs take
    // their starting scope and chapters from this, so it has to run before a dialog is made.
    void select(const QList<int> &rows)
    {
        // The rows below are added one at a time, so a selection left from before would stay part
        // of the result.
        tree()->clearSelection();
        for (int row : rows)
            tree()->selectionModel()->select(tree()->model()->index(row, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // NoUpdate moves the current row without touching the selection just made. With no rows,
        // the current index stays where it was.
        if (!rows.isEmpty())
            tree()->selectionModel()->setCurrentIndex(tree()->model()->index(rows.first(), 0),
                                                      QItemSelectionModel::NoUpdate);
    }

    // Picks a combo box entry by the value stored with it, not by its place, as the scope box has
    // one entry or three depending on the selection.
    static void choose_data(QComboBox *box, int data)
    {
        // findData() gives -1 for a value that is not offered, which leaves the box without a
        // choice and fails the check that follows.
        box->setCurrentIndex(box->findData(data));
        QVERIFY2(box->currentIndex() >= 0, "no such choice");
    }

    // After an edit from before: the list shows after, one undo step took it
    // there, and its undo gives before back exactly, its redo after again.
    void check_one_step(const ChapterList &before, const QStringList &after)
    {
        // A failed QCOMPARE in a helper returns from the helper, and the calling test goes on. The
        // callers therefore use this check as their last step, or nearly so.
        QCOMPARE(tree_rows(tree()), after);
        // Exactly one step is needed for the undo below to mean anything: with two, a single undo
        // would stop halfway.
        QCOMPARE(tab->undo_stack()->count(), 1);
        // Undo is compared on the chapters themselves and redo on the rows shown, so both the list
        // and its display have to follow the stack.
        tab->undo_stack()->undo();
        QCOMPARE(tab->chapters(), before);
        tab->undo_stack()->redo();
        QCOMPARE(tree_rows(tree()), after);
    }

    // A refused edit: its reason in one error box, nothing changed.
    void check_refused(const ChapterList &before, const QString &reason_part)
    {
        // The size is checked first because the next lines index the first call; a failure here
        // returns before they run.
        QCOMPARE(dialogs->calls().size(), 1);
        QCOMPARE(dialogs->calls()[0].kind, QStringLiteral("error"));
        QVERIFY2(dialogs->calls()[0].text.contains(reason_part), qPrintable(dialogs->calls()[0].text));
        QCOMPARE(tab->chapters(), before);
        QCOMPARE(tab->undo_stack()->count(), 0);
    }

private slots:
    void init()
    {
        // The scripted dialogs are there before the tab opens and outlast it, since cleanup()
        // closes the tab before letting them go.
        dialogs = std::make_unique<ScriptedDialogs>();
        QVERIFY(open_tab());
        // Loading the list adds no undo step. The checks rely on that when they expect a count of
        // 0 after a refusal and 1 after an edit.
        tab->set_chapters(START);
    }

    void cleanup()
    {
        // The tab goes first, so the counts below also take in what closing it may have asked.
        close_tab();
        QCOMPARE(dialogs->unexpected(), 0);
        // An answer queued for a question that never came fails the test here, even if the list
        // came out right.
        QCOMPARE(dialogs->unused_answers(), 0);
        dialogs.reset();
    }

    void shift_data()
    {
        QTest::addColumn<QList<int>>("selection");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<int>("scope");
        QTest::addColumn<QStringList>("after"); // empty: refused
        QTest::addColumn<QList<int>>("selected_after");

        // The scope travels through the test data as an int, the same value the scope box holds as
        // its item data, which choose_data() looks up.
        const int all = int(ToolScope::All);
        const int selected = int(ToolScope::Selected);
        // +1:30 is 90000 ms and is added to all four times, so the chapter at 0 moves to
        // 00:01:30.000 and the one at 600000 to 690000, 00:11:30.000.
        QTest::newRow("all, later") << QList<int>() << "+1:30" << all
                                    << QStringList{"00:01:30.000|Intro", "00:02:30.000|Early",
                                                   "00:06:30.000|Middle", "00:11:30.000|End"}
                                    << QList<int>();
        // A number without a colon is read as seconds: 60000 - 250 = 59750 and 600000 - 250 =
        // 599750. Rows 0 and 2 are not selected and keep their times.
        QTest::newRow("selected, earlier, in seconds")
            << QList<int>{1, 3} << "-0.250" << selected
            << QStringList{"00:00:00.000|Intro", "00:00:59.750|Early", "00:05:00.000|Middle",
                           "00:09:59.750|End"}
            << QList<int>{1, 3};
        // The moved chapter passes the next one: the list stays sorted and
        // the selection goes with it.
        QTest::newRow("selected, past the next one")
            << QList<int>{1} << "+00:04:30" << selected
            << QStringList{"00:00:00.000|Intro", "00:05:00.000|Middle", "00:05:30.000|Early",
                           "00:10:00.000|End"}
            << QList<int>{2};
        // Rows 2 and 3 move although only row 2 is selected: 300000 - 2000 = 298000 and 600000 -
        // 2000 = 598000. The selection stays on row 2 alone.
        QTest::newRow("from the selected one on")
            << QList<int>{2} << "-00:00:02.000" << int(ToolScope::FromSelected)
            << QStringList{"00:00:00.000|Intro", "00:01:00.000|Early", "00:04:58.000|Middle",
                           "00:09:58.000|End"}
            << QList<int>{2};
        // The chapter at 0 would land at -30000. That one chapter refuses the whole shift,
        // although the other three would stay at or after 0.
        QTest::newRow("refused: before the start")
            << QList<int>() << "-0:30" << all << QStringList() << QList<int>();
        // Only the selected chapters move, and the one at 0 is not among them.
        QTest::newRow("refused: a selected one before the start")
            << QList<int>{0, 1} << "-1:00.5" << selected << QStringList() << QList<int>();
    }

    void shift()
    {
        QFETCH(QList<int>, selection);
        QFETCH(QString, amount);
        QFETCH(int, scope);
        QFETCH(QStringList, after);
        QFETCH(QList<int>, selected_after);
        select(selection);

        // The dialog is never shown; the test sets its widgets directly and owns it through the
        // unique_ptr. It is made after select(), as it reads the selection for its scope.
        std::unique_ptr<ShiftDialog> dialog(tab->time_tools().shift_dialog());
        // The scope starts at the selection when there is one; without one
        // there is no other choice than all.
        QCOMPARE(dialog->scope(), selection.isEmpty() ? ToolScope::All : ToolScope::Selected);
        QCOMPARE(dialog->scope_box()->count(), selection.isEmpty() ? 1 : 3);
        choose_data(dialog->scope_box(), scope);
        // The amount field starts empty, and an empty amount does not read.
        QVERIFY(!dialog->ok_button()->isEnabled());
        dialog->amount_field()->setText(amount);
        // click() on a disabled button does nothing, so without this check a wrongly disabled OK
        // would show up only as a list that did not change.
        QVERIFY(dialog->ok_button()->isEnabled());
        dialog->ok_button()->click();

        // Both refused rows are amounts that read well: the dialog lets them through with OK
        // enabled, and it is the edit that refuses them because a chapter would come before the
        // start.
        if (after.isEmpty()) {
            check_refused(START, QStringLiteral("before"));
            return;
        }
        QVERIFY(dialogs->calls().isEmpty());
        // Compared before check_one_step() undoes and redoes, so this is the selection the edit
        // itself left.
        QCOMPARE(selected_rows(tree()), selected_after);
        check_one_step(START, after);
    }

    // The amount is read as it is typed; OK only for one that reads.
    void shift_dialog_reads_the_amount_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("reading"); // empty: OK disabled
        QTest::newRow("a time") << "+1:30" << "Later by 00:01:30.000";
        // A comma serves as the decimal mark as well as a point, so -0,5 is half a second earlier.
        QTest::newRow("seconds, comma") << "-0,5" << "Earlier by 00:00:00.500";
        // Without a sign the chapters move later, and 90 is a count of seconds: 90000 ms, shown as
        // 00:01:30.000.
        QTest::newRow("no sign") << "90" << "Later by 00:01:30.000";
        QTest::newRow("a unit") << "1 min" << QString();
        QTest::newRow("a sign alone") << "-" << QString();
        QTest::newRow("nothing") << "" << QString();
    }

    void shift_dialog_reads_the_amount()
    {
        QFETCH(QString, typed);
        QFETCH(QString, reading);
        std::unique_ptr<ShiftDialog> dialog(tab->time_tools().shift_dialog());
        dialog->amount_field()->setText(typed);
        // An empty reading in the data stands for an amount that does not read, so OK has to be
        // off exactly for those rows.
        QCOMPARE(dialog->ok_button()->isEnabled(), !reading.isEmpty());
        const auto *shown = dialog->findChild<QLabel *>(QStringLiteral("shift_reading"));
        QVERIFY(shown);
        // For an amount that does not read only the OK button is checked; the label's text is left
        // open.
        if (!reading.isEmpty())
            QCOMPARE(shown->text(), reading);
    }

    void fix_drift_data()
    {
        // The offered columns are the chapters the dialog proposes by itself from the selection;
        // first and second are those the test then chooses. With fewer than two rows selected, the
        // proposal is the first and last of the list.
        QTest::addColumn<QList<int>>("selection");
        QTest::addColumn<int>("first_offered");
        QTest::addColumn<int>("second_offered");
        QTest::addColumn<int>("first");
        QTest::addColumn<QString>("first_target");
        QTest::addColumn<int>("second");
        QTest::addColumn<QString>("second_target");
        QTest::addColumn<QStringList>("after"); // empty: refused
        QTest::addColumn<QString>("refusal");

        // Offset 2 s, stretch 610/600.
        QTest::newRow("first and last of the list")
            << QList<int>() << 0 << 3 << 0 << "0:00:02" << 3 << "0:10:12"
            << QStringList{"00:00:02.000|Intro", "00:01:03.000|Early", "00:05:07.000|Middle",
                           "00:10:12.000|End"}
            << QString();
        // Stretch 549/540 about chapter 2: the first chapter stays at 0.
        QTest::newRow("first and last selected")
            << QList<int>{1, 2, 3} << 1 << 3 << 1 << "1:01" << 3 << "10:10"
            << QStringList{"00:00:00.000|Intro", "00:01:01.000|Early", "00:05:05.000|Middle",
                           "00:10:10.000|End"}
            << QString();
        // The stretch is 301000 / 300000 from row 2 on, and chapters before the first chosen one
        // follow the same line: Early goes to 301000 - 240000 * 301 / 300 = 60200, and Intro to
        // 301000 - 301000 = 0.
        QTest::newRow("one selected: first and last of the list")
            << QList<int>{2} << 0 << 3 << 2 << "0:05:01" << 3 << "0:10:02"
            << QStringList{"00:00:00.000|Intro", "00:01:00.200|Early", "00:05:01.000|Middle",
                           "00:10:02.000|End"}
            << QString();
        // One chapter gives an old span of 0, from which no stretch can be worked out.
        QTest::newRow("refused: the same chapter twice")
            << QList<int>() << 0 << 3 << 1 << "0:01:01" << 1 << "0:01:02" << QStringList()
            << "two different chapters";
        // Targets of 600000 and 0 would give a negative stretch and put the last chapter first.
        QTest::newRow("refused: the order turned round")
            << QList<int>() << 0 << 3 << 0 << "0:10:00" << 3 << "0:00:00" << QStringList()
            << "keep the order";
        // The chosen chapters have fitting targets, but the line carries Intro below 0: the
        // stretch is 570 / 540, and 30000 - 60000 * 570 / 540 is about -33333.
        QTest::newRow("refused: a chapter before the start")
            << QList<int>() << 0 << 3 << 1 << "0:00:30" << 3 << "0:10:00" << QStringList()
            << "before";
    }

    void fix_drift()
    {
        QFETCH(QList<int>, selection);
        QFETCH(int, first_offered);
        QFETCH(int, second_offered);
        QFETCH(int, first);
        QFETCH(QString, first_target);
        QFETCH(int, second);
        QFETCH(QString, second_target);
        QFETCH(QStringList, after);
        QFETCH(QString, refusal);
        select(selection);

        std::unique_ptr<DriftDialog> dialog(tab->time_tools().drift_dialog());
        QCOMPARE(dialog->first_box()->currentIndex(), first_offered);
        QCOMPARE(dialog->second_box()->currentIndex(), second_offered);
        // Each starts from the chapter's own time, and follows the choice.
        QCOMPARE(dialog->first_target_field()->text(), START[first_offered].time);
        QCOMPARE(dialog->second_target_field()->text(), START[second_offered].time);
        // Both chapters are chosen before the targets are typed, because choosing one writes its
        // own time into the target field and would overwrite what was typed.
        dialog->first_box()->setCurrentIndex(first);
        dialog->second_box()->setCurrentIndex(second);
        QCOMPARE(dialog->second_target_field()->text(), START[second].time);
        // A target that does not read as a time is enough to disable OK, whatever the other field
        // holds.
        dialog->first_target_field()->setText(QStringLiteral("soon"));
        QVERIFY(!dialog->ok_button()->isEnabled());
        dialog->first_target_field()->setText(first_target);
        dialog->second_target_field()->setText(second_target);
        // The dialog checks only that the targets read. The refused rows pass here too, and their
        // reason comes from the edit after the click.
        QVERIFY(dialog->ok_button()->isEnabled());
        dialog->ok_button()->click();

        if (after.isEmpty()) {
            check_refused(START, refusal);
            return;
        }
        QVERIFY(dialogs->calls().isEmpty());
        // Unlike a shift, an accepted correction keeps the chapters in their order, so the same
        // rows are selected before and after.
        QCOMPARE(selected_rows(tree()), selection);
        check_one_step(START, after);
    }

    void chapters_every_data()
    {
        // Chapters are made from 0 in steps of the interval, up to but not including the length.
        // Every 4 minutes to 0:12:00 gives 0, 4 and 8 minutes; with START loaded, 0 is taken, so
        // "Chapter 1" falls on 4 minutes and "Chapter 2" on 8.
        QTest::addColumn<bool>("with_chapters");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("length");
        QTest::addColumn<QString>("name_template");
        QTest::addColumn<int>("answer"); // to "Chapters Exist"; -1: not asked
        QTest::addColumn<QStringList>("after"); // empty: unchanged
        QTest::addColumn<QString>("refusal");

        // The length itself gets no chapter.
        QTest::newRow("into an empty list")
            << false << 5 << 0 << "0:20:00" << "Chapter {n}" << -1 << numbered(4, 300000)
            << QString();
        // Where a chapter stands already, none is made; the new ones count from 1.
        QTest::newRow("added to the list")
            << true << 4 << 0 << "0:12:00" << "Chapter {n}" << int(YesNoCancel::No)
            << QStringList{"00:00:00.000|Intro", "00:01:00.000|Early", "00:04:00.000|Chapter 1",
                           "00:05:00.000|Middle", "00:08:00.000|Chapter 2", "00:10:00.000|End"}
            << QString();
        // The last one at 90000 is still made because the length is 90500. {nn} pads the number to
        // two digits, and {time} is the time of the chapter being named.
        QTest::newRow("replacing the list")
            << true << 0 << 30 << "0:01:30.5" << "Scene {nn} ({time})" << int(YesNoCancel::Yes)
            << QStringList{"00:00:00.000|Scene 01 (00:00:00.000)",
                           "00:00:30.000|Scene 02 (00:00:30.000)",
                           "00:01:00.000|Scene 03 (00:01:00.000)",
                           "00:01:30.000|Scene 04 (00:01:30.000)"}
            << QString();
        QTest::newRow("cancelled") << true << 5 << 0 << "0:20:00" << "Chapter {n}"
                                   << int(YesNoCancel::Cancel) << QStringList() << QString();
        // Every second for 600 seconds would make 600 chapters, well over the limit.
        QTest::newRow("refused: more than an MP4 file holds")
            << false << 0 << 1 << "0:10:00" << "Chapter {n}" << -1 << QStringList()
            << "at most 255";
        // The limit counts the list as it would become. Every 2 s up to 510 s gives 255 times,
        // which would fit alone; 0, 60 and 300 s are taken by START, so 252 new ones join the 4
        // present and make 256.
        QTest::newRow("refused: more with the present ones")
            << true << 0 << 2 << "0:08:30" << "Chapter {n}" << int(YesNoCancel::No)
            << QStringList() << "at most 255";
    }

    void chapters_every()
    {
        QFETCH(bool, with_chapters);
        QFETCH(int, minutes);
        QFETCH(int, seconds);
        QFETCH(QString, length);
        QFETCH(QString, name_template);
        QFETCH(int, answer);
        QFETCH(QStringList, after);
        QFETCH(QString, refusal);
        const ChapterList before = with_chapters ? START : ChapterList();
        // Replaces the list from init(), again without an undo step, so a count of 0 or 1 below
        // still belongs to the tool alone.
        tab->set_chapters(before);
        // The answer is queued before OK is clicked, because the question is asked while the click
        // is being handled.
        if (answer >= 0)
            dialogs->answer_yes_no_cancel(YesNoCancel(answer));

        std::unique_ptr<EveryDialog> dialog(tab->time_tools().every_dialog());
        // The template and the typed length are what the dialog starts with; the rows are written
        // against these defaults.
        QCOMPARE(dialog->template_field()->text(), QStringLiteral("Chapter {n}"));
        QVERIFY(dialog->typed_length_choice()->isChecked());
        dialog->minutes_box()->setValue(minutes);
        dialog->seconds_box()->setValue(seconds);
        dialog->length_field()->setText(length);
        dialog->template_field()->setText(name_template);
        QVERIFY(dialog->ok_button()->isEnabled());
        dialog->ok_button()->click();

        // The question about the present chapters is the first call, before an error, because
        // whether the new ones join the list or replace it decides how many there would be.
        if (answer >= 0) {
            QVERIFY(!dialogs->calls().isEmpty());
            QCOMPARE(dialogs->calls()[0].kind, QStringLiteral("yes_no_cancel"));
            QCOMPARE(dialogs->calls()[0].title, QStringLiteral("Chapters Exist"));
        }
        // With a question asked, the error box is the second call; without one it is the only
        // call.
        if (!refusal.isEmpty()) {
            QCOMPARE(dialogs->calls().size(), answer >= 0 ? 2 : 1);
            QCOMPARE(dialogs->calls().last().kind, QStringLiteral("error"));
            QVERIFY2(dialogs->calls().last().text.contains(refusal),
                     qPrintable(dialogs->calls().last().text));
        }
        // Takes in both the refusals and a cancelled question, which differ only in the calls
        // checked above.
        if (after.isEmpty()) {
            QCOMPARE(tab->chapters(), before);
            QCOMPARE(tab->undo_stack()->count(), 0);
            return;
        }
        // A successful run shows no box beyond the question, and no question at all for an empty
        // list.
        QCOMPARE(dialogs->calls().size(), answer >= 0 ? 1 : 0);
        check_one_step(before, after);
    }

    // OK only with an interval, a length and a template that reads; the
    // template's refusal is shown as it is typed.
    void chapters_every_dialog_refuses_what_does_not_read()
    {
        std::unique_ptr<EveryDialog> dialog(tab->time_tools().every_dialog());
        dialog->length_field()->setText(QStringLiteral("0:20:00"));
        // Only the length was missing: the interval and the template the dialog starts with
        // already read.
        QVERIFY(dialog->ok_button()->isEnabled());
        // The seconds box is still at 0, so the interval becomes 0, which would never reach the
        // length. Ten seconds alone, set next, are enough.
        dialog->minutes_box()->setValue(0);
        QVERIFY(!dialog->ok_button()->isEnabled());
        dialog->seconds_box()->setValue(10);
        QVERIFY(dialog->ok_button()->isEnabled());
        dialog->length_field()->setText(QStringLiteral("twenty minutes"));
        QVERIFY(!dialog->ok_button()->isEnabled());
        // The length is put back first, so the template alone disables OK in the step after it.
        dialog->length_field()->setText(QStringLiteral("0:20:00"));
        dialog->template_field()->setText(QStringLiteral("Scene {x}"));
        QVERIFY(!dialog->ok_button()->isEnabled());
        // The note is the very text of name_template_refusal(), so the dialog and the tool give
        // the same reason.
        QCOMPARE(dialog->template_note()->text(), name_template_refusal(QStringLiteral("Scene {x}")));
        QVERIFY(dialog->template_note()->text().contains(QStringLiteral("{x}")));
        dialog->template_field()->setText(QStringLiteral("Scene {n}"));
        QVERIFY(dialog->template_note()->text().isEmpty());
        // The file's length is chosen, with no file yet.
        dialog->file_length_choice()->setChecked(true);
        QVERIFY(!dialog->ok_button()->isEnabled());
        // The typed length counts only while its choice is checked: the field still holds 0:20:00,
        // yet there is no typed length to use.
        QVERIFY(!dialog->typed_length_ms());
    }

    // Up to the length of an MP4 file, the file chosen with "Browse…": read
    // in process, without MP4Box.
    void chapters_every_up_to_a_files_length()
    {
        // Stands in for MP4Box and records each call, which lets the end of the test show that
        // there was none.
        Mp4BoxStandIn standin;
        QTemporaryDir media;
        QVERIFY(media.isValid());
        const QString movie = media.filePath(QStringLiteral("movie.mp4"));
        // The length is 1500400 ms, that is 00:25:00.400; the odd 400 ms show up in the status
        // text, so a rounded length would be noticed.
        QVERIFY(write_bytes(movie, make_test_mp4({}, {}, {}, 25 * 60 * 1000 + 400)));
        // With an empty list no "Chapters Exist" question comes up, and the file dialog stays the
        // only call.
        tab->set_chapters({});

        std::unique_ptr<EveryDialog> dialog(tab->time_tools().every_dialog());
        // Queued before the click for the same reason as the other answers: the file dialog is
        // asked for during the click.
        dialogs->answer_file(movie);
        dialog->findChild<QPushButton *>(QStringLiteral("every_browse"))->click();
        QCOMPARE(dialogs->calls().size(), 1);
        QCOMPARE(dialogs->calls()[0].kind, QStringLiteral("open"));
        // Picking a file also switches the choice from the typed length to the file's, so the user
        // need not do both.
        QVERIFY(dialog->file_length_choice()->isChecked());
        QCOMPARE(dialog->file_field()->text(), movie);
        dialog->minutes_box()->setValue(10);
        QVERIFY(dialog->ok_button()->isEnabled());
        dialog->ok_button()->click();

        // The length is read after the click returns, so the result is waited for. Every 10
        // minutes up to 25:00.4 gives 0, 10 and 20 minutes, three chapters.
        QTRY_COMPARE(tree_rows(tree()), numbered(3, 600000));
        QCOMPARE(standin.invocations(), QList<QStringList>());
        QCOMPARE(status(), QStringLiteral("Made 3 chapters every 00:10:00.000 up to 00:25:00.400"));
        QCOMPARE(tab->undo_stack()->count(), 1);
        // Still the one file dialog: neither an error nor a question followed it.
        QCOMPARE(dialogs->calls().size(), 1);
    }

    // A file the reader cannot read, or one without a length: an error box
    // naming the file, and the list as it was.
    void chapters_every_without_a_length_to_read_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("says");
        // The two rows fail at different points and have different messages: these bytes hold no
        // MP4 structure at all, while the other file is built as an MP4 with a length of 0.
        QTest::newRow("no movie") << QByteArray("no movie in here") << "Cannot read the length of";
        QTest::newRow("no length") << make_test_mp4({}, {}, {}, 0) << "No length can be read from";
    }
    void chapters_every_without_a_length_to_read()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, says);
        Mp4BoxStandIn standin;
        QTemporaryDir media;
        QVERIFY(media.isValid());
        const QString file = media.filePath(QStringLiteral("notes.mp4"));
        QVERIFY(write_bytes(file, bytes));

        // Goes straight to the tool, past the dialog, as only the reading of the file matters
        // here.
        tab->time_tools().add_chapters_every_in_file(60000, file, QStringLiteral("Chapter {n}"));
        // START is loaded, yet the error is the only call: the length is read before the question
        // about the present chapters is put.
        QTRY_COMPARE(dialogs->calls().size(), 1);
        QCOMPARE(dialogs->calls()[0].kind, QStringLiteral("error"));
        QVERIFY2(dialogs->calls()[0].text.startsWith(says), qPrintable(dialogs->calls()[0].text));
        // The message shows the path with the platform's own separators, so the path is converted
        // before it is looked for.
        QVERIFY2(dialogs->calls()[0].text.contains(QDir::toNativeSeparators(file)),
                 qPrintable(dialogs->calls()[0].text));
        QCOMPARE(tab->chapters(), START);
        QCOMPARE(tab->undo_stack()->count(), 0);
        QVERIFY(standin.invocations().isEmpty());
    }

    // Reading a length needs no MP4 command: it goes on while another one
    // holds the lock.
    void chapters_every_while_another_command_runs()
    {
        Mp4BoxStandIn standin;
        // Declared before the tab that is given its address, so it is destroyed after that tab.
        Mp4CommandLock lock;
        // A second tab, separate from the fixture's, because this one has to share the lock. Its
        // list is empty, so no question is asked.
        ChapterCreatorTab shared(nullptr, &lock);
        QObject other_tab;
        // Another object takes the lock and the command is kept in a local, so the lock is held
        // while the length is read.
        const Mp4Command running = lock.begin(&other_tab);
        QVERIFY(running);
        QTemporaryDir media;
        QVERIFY(media.isValid());
        const QString movie = media.filePath(QStringLiteral("movie.mp4"));
        QVERIFY(write_bytes(movie, make_test_mp4({}, {}, {}, 3 * 60 * 1000)));
        shared.time_tools().add_chapters_every_in_file(60000, movie, QStringLiteral("Chapter {n}"));
        // Every minute up to 3 minutes gives 0, 1 and 2 minutes; the length itself is left out.
        QTRY_COMPARE(shared.chapters().size(), 3);
        QVERIFY(standin.invocations().isEmpty());
        // Checked last: the lock was still held when the chapters appeared, so they did not merely
        // wait for it.
        QVERIFY(lock.busy());
    }

    void rename_data()
    {
        QTest::addColumn<QList<int>>("selection");
        QTest::addColumn<QString>("name_template");
        QTest::addColumn<int>("scope");
        QTest::addColumn<QString>("example");
        QTest::addColumn<QStringList>("names");

        // The example is the name the first chapter of the scope would get, here number 1 padded
        // to two digits.
        QTest::newRow("all, numbered") << QList<int>() << "Chapter {nn}" << int(ToolScope::All)
                                       << "For example: Chapter 01"
                                       << QStringList{"Chapter 01", "Chapter 02", "Chapter 03",
                                                      "Chapter 04"};
        // Numbered among the chapters named.
        QTest::newRow("selected, with their names and times")
            << QList<int>{1, 3} << "{n}. {name} ({time})" << int(ToolScope::Selected)
            << "For example: 1. Early (00:01:00.000)"
            << QStringList{"Intro", "1. Early (00:01:00.000)", "Middle", "2. End (00:10:00.000)"};
        // The chosen scope outweighs the selection: all four are renamed and the example counts
        // from the first chapter, not from row 2. Doubled braces stand for single ones in the
        // name, so {{Act}} is plain text and not a field.
        QTest::newRow("all, with a chapter selected")
            << QList<int>{2} << "{{Act}} {n}" << int(ToolScope::All) << "For example: {Act} 1"
            << QStringList{"{Act} 1", "{Act} 2", "{Act} 3", "{Act} 4"};
    }

    void rename()
    {
        QFETCH(QList<int>, selection);
        QFETCH(QString, name_template);
        QFETCH(int, scope);
        QFETCH(QString, example);
        QFETCH(QStringList, names);
        select(selection);

        std::unique_ptr<RenameDialog> dialog(tab->time_tools().rename_dialog());
        QCOMPARE(dialog->scope(), selection.isEmpty() ? ToolScope::All : ToolScope::Selected);
        // The scope is set before the note is read, because the example depends on it: with rows 1
        // and 3 selected it is made from Early.
        choose_data(dialog->scope_box(), scope);
        dialog->template_field()->setText(name_template);
        QCOMPARE(dialog->template_note()->text(), example);
        QVERIFY(dialog->ok_button()->isEnabled());
        dialog->ok_button()->click();

        QVERIFY(dialogs->calls().isEmpty());
        QStringList after;
        // The expected rows take their times from START, so a rename that changed a time would
        // fail as well.
        for (int i = 0; i < START.size(); ++i)
            after << START[i].time + QLatin1Char('|') + names[i];
        // Renaming moves no row, so the selection is the one made at the start.
        QCOMPARE(selected_rows(tree()), selection);
        check_one_step(START, after);
    }

    // The template's refusal is shown while it is typed, with OK disabled;
    // given to the tool all the same, it is refused and renames nothing.
    void rename_refuses_a_template_that_does_not_read_data()
    {
        QTest::addColumn<QString>("name_template");
        QTest::newRow("unknown field") << "Scene {x}";
        QTest::newRow("brace left open") << "Scene {n";
        QTest::newRow("lone closing brace") << "Scene }";
    }

    void rename_refuses_a_template_that_does_not_read()
    {
        QFETCH(QString, name_template);
        const QString refusal = name_template_refusal(name_template);
        // An empty refusal would empty the later checks of meaning, since contains() is true for
        // an empty text.
        QVERIFY(!refusal.isEmpty());
        std::unique_ptr<RenameDialog> dialog(tab->time_tools().rename_dialog());
        dialog->template_field()->setText(name_template);
        QCOMPARE(dialog->template_note()->text(), refusal);
        QVERIFY(!dialog->ok_button()->isEnabled());
        // The dialog recovers once the template reads; the earlier refusal does not stick.
        dialog->template_field()->setText(QStringLiteral("Scene {n}"));
        QVERIFY(dialog->ok_button()->isEnabled());

        // The bad template is given directly, without the dialog's disabled OK in between, so the
        // tool's own check is what refuses it.
        tab->time_tools().rename_from_template(name_template, ToolScope::All);
        check_refused(START, refusal);
    }

    // Alt+Left and Alt+Right move the chosen chapter by 0.1 s, with Shift by
    // 1 s: kept sorted and selected, one undo step each press.
    void nudge_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QList<int>>("presses"); // Qt::Key_Left or Key_Right, negative with Shift
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<int>("row_after");
        // Fewer steps than presses means that a press changed nothing. In the last row the first
        // press takes 50 ms to 0 instead of -50, and the second finds the chapter at 0 already and
        // adds no step.
        QTest::addColumn<int>("steps");

        QTest::newRow("later") << 1 << QList<int>{Qt::Key_Right}
                               << QStringList{"00:00:00.050|Start", "00:00:10.100|A",
                                              "00:00:10.500|B", "00:00:11.000|C"}
                               << 1 << 1;
        // 10500 - 1000 = 9500 is earlier than A at 10000, so B moves up from row 2 to row 1.
        QTest::newRow("earlier by 1 s, past the one before")
            << 2 << QList<int>{-Qt::Key_Left}
            << QStringList{"00:00:00.050|Start", "00:00:09.500|B", "00:00:10.000|A",
                           "00:00:11.000|C"}
            << 1 << 1;
        // Onto a later chapter's time: it stays on the side it came from.
        QTest::newRow("onto the time of a later one")
            << 1 << QList<int>{-Qt::Key_Right}
            << QStringList{"00:00:00.050|Start", "00:00:10.500|B", "00:00:11.000|A",
                           "00:00:11.000|C"}
            << 2 << 1;
        // Each press takes off 100 ms, 11000 to 10700 in all, and the presses are not merged into
        // one undo step.
        QTest::newRow("three presses, three steps")
            << 3 << QList<int>{Qt::Key_Left, Qt::Key_Left, Qt::Key_Left}
            << QStringList{"00:00:00.050|Start", "00:00:10.000|A", "00:00:10.500|B",
                           "00:00:10.700|C"}
            << 3 << 3;
        // The start is as early as a nudge goes; a press there changes nothing.
        QTest::newRow("not before the start")
            << 0 << QList<int>{Qt::Key_Left, Qt::Key_Left}
            << QStringList{"00:00:00.000|Start", "00:00:10.000|A", "00:00:10.500|B",
                           "00:00:11.000|C"}
            << 0 << 1;
    }

    void nudge()
    {
        QFETCH(int, row);
        QFETCH(QList<int>, presses);
        QFETCH(QStringList, after);
        QFETCH(int, row_after);
        QFETCH(int, steps);
        // Closer together than START: B is 500 ms after A, so a 1 s nudge passes a neighbour, and
        // Start at 50 ms is nearer to 0 than one 100 ms nudge.
        const ChapterList before{{"00:00:00.050", "Start"},
                                 {"00:00:10.000", "A"},
                                 {"00:00:10.500", "B"},
                                 {"00:00:11.000", "C"}};
        tab->set_chapters(before);
        tree()->setFocus();
        testing::select_row(tree(), row);

        // The sign only carries Shift, so abs() gives the key itself back. Several presses in a
        // row work only if the moved chapter stays the chosen one after each.
        for (int key : presses)
            QTest::keyClick(tree(), Qt::Key(std::abs(key)),
                            key < 0 ? Qt::AltModifier | Qt::ShiftModifier : Qt::AltModifier);
        QCOMPARE(tree_rows(tree()), after);
        QCOMPARE(selected_rows(tree()), QList<int>{row_after});
        // The current row has to follow the chapter along with the selection; the two are separate
        // in Qt.
        QCOMPARE(tree()->currentIndex().row(), row_after);
        // Turns the expected row "time|name" into the status text, for example "A at 00:00:10.100"
        // from "00:00:10.100|A".
        QCOMPARE(status(), after[row_after].section(QLatin1Char('|'), 1) + QStringLiteral(" at ")
                               + after[row_after].section(QLatin1Char('|'), 0, 0));
        QCOMPARE(tab->undo_stack()->count(), steps);
        // Undoing everything has to give the exact old times: the chapter stopped at 0 goes back
        // to 50 ms, not to 100.
        while (tab->undo_stack()->canUndo())
            tab->undo_stack()->undo();
        QCOMPARE(tab->chapters(), before);
    }

    // The keys are the edit's while a time is typed in place, and nothing is
    // nudged without a chosen chapter.
    void nudge_leaves_edits_and_empty_selections_alone()
    {
        // Opens the time of row 1 for typing in place. The key then goes to that editor, where the
        // list must not react to it.
        tab->start_edit(1, QStringLiteral("time"));
        QVERIFY(tab->cell_editor());
        QTest::keyClick(tab->cell_editor(), Qt::Key_Right, Qt::AltModifier);
        QCOMPARE(tab->chapters(), START);
        // Leaves the edit without taking over a value, so the second half starts with START
        // unchanged.
        QTest::keyClick(tab->cell_editor(), Qt::Key_Escape);

        tree()->setFocus();
        // Clears the selection only, as a chapter counts as chosen for the nudge when it is
        // selected.
        tree()->clearSelection();
        QTest::keyClick(tree(), Qt::Key_Right, Qt::AltModifier);
        QCOMPARE(tab->chapters(), START);
        QCOMPARE(status(), QStringLiteral("Select the chapter to nudge"));
        // One count for both halves: neither the abandoned edit nor the nudge without a chapter
        // left a step.
        QCOMPARE(tab->undo_stack()->count(), 0);
    }

    // The tools of the context menu (test_undo checks its entries) that need
    // chapters are enabled while the list has them; each opens its dialog.
    void context_menu_tools_need_chapters()
    {
        // Finds an entry by its visible text, so the texts here have to match the menu's exactly,
        // down to the single ellipsis character.
        const auto action = [this](const QString &text) -> QAction * {
            for (QAction *candidate : tab->context_menu()->actions())
                if (candidate->text() == text)
                    return candidate;
            return nullptr;
        };
        tab->context_menu();
        for (const char *text : {"Shift…", "Fix Drift…", "Rename…", "Chapters Every…"})
            QVERIFY(action(QString::fromUtf8(text))->isEnabled());

        // One chapter is enough to shift but not to fix drift, which needs two different chapters.
        tab->set_chapters({{"00:00:00.000", "Only"}});
        // The menu is asked for again after each change of the list, before its entries are read.
        tab->context_menu();
        QVERIFY(action(QStringLiteral("Shift…"))->isEnabled());
        QVERIFY(!action(QStringLiteral("Fix Drift…"))->isEnabled());
        tab->set_chapters({});
        tab->context_menu();
        QVERIFY(!action(QStringLiteral("Shift…"))->isEnabled());
        QVERIFY(!action(QStringLiteral("Rename…"))->isEnabled());
        // This tool makes chapters instead of changing them, so an empty list does not disable it.
        QVERIFY(action(QStringLiteral("Chapters Every…"))->isEnabled());

        action(QStringLiteral("Chapters Every…"))->trigger();
        // The dialog opened from the menu is a child of the tab, which is how it is found here and
        // how its end is noticed below.
        auto *dialog = tab->findChild<EveryDialog *>();
        QVERIFY(dialog);
        QTRY_VERIFY(dialog->isVisible());
        // Nothing in this test owns the dialog, so it has to delete itself when closed; otherwise
        // each use of the menu would leave one behind in the tab.
        QVERIFY(dialog->testAttribute(Qt::WA_DeleteOnClose));
        dialog->reject();
        // The deletion is carried out by the event loop after reject() returns, so it is waited
        // for.
        QTRY_VERIFY(!tab->findChild<EveryDialog *>());
    }
};

// Makes the application object the widgets need and runs the slots. The moc file is included
// because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestCreatorTimeTools)
#include "test_creator_time_tools.moc"
