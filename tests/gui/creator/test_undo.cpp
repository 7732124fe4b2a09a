// Undo and redo of every kind of change to the Creator's list, through the
// tab's own commands, keys and context menu.

#include "widget_helpers.h"
#include "gui/creator/chapter_creator_tab.h"
#include "gui/creator/creator_file_commands.h"
#include "scripted_dialogs.h"
#include "tab_fixture.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

using sorvane::ChapterCreatorTab;
using sorvane::ChapterList;
using sorvane::YesNoCancel;
using namespace sorvane::testing;

namespace {

// The tests address these chapters by row: row 1 is Early, row 2 Middle and row 3 End. The times
// rise and leave gaps, so an added or moved chapter has one clear place. A change here also
// changes the expected lists below.
const ChapterList START{{"00:00:00.000", "Intro"},
                        {"00:01:00.000", "Early"},
                        {"00:05:00.000", "Middle"},
                        {"00:10:00.000", "End"}};

} // namespace

// Init gives each test a newly opened tab holding START, so the undo stack counts below begin at
// zero. make_change drives one change through the interface. The tests then compare the tab's
// chapters and, in the table-driven test, the rows drawn in the tree.
class TestUndo : public QObject, TabFixture<ChapterCreatorTab> {
    Q_OBJECT
    QTemporaryDir dir;

    // Matches the beginning of the text, since the undo entry carries the name of its step, as in
    // "Undo Add". The first match in menu order wins, so "Copy" finds Copy and not Copy As.
    // Returns null when nothing matches.
    QAction *menu_action(const QString &text_start)
    {
        for (QAction *action : tab->context_menu()->actions())
            if (action->text().startsWith(text_start))
                return action;
        return nullptr;
    }

    // Makes the change that the row names, as a user does.
    void make_change(const QString &change)
    {
        // Return in the name field commits both entry fields. The short time 0:02:00 becomes
        // 00:02:00.000 and the chapter lands between Early (1:00) and Middle (5:00), not at the
        // end.
        if (change == QLatin1String("add")) {
            entry_time()->setText(QStringLiteral("0:02:00"));
            entry_name()->setText(QStringLiteral("Added"));
            QTest::keyClick(entry_name(), Qt::Key_Return);
        } else if (change == QLatin1String("delete several")) {
            tree()->setFocus();
            // Rows 1 and 3 are not neighbours, so the removal has to cope with a gap, and undo
            // must put Early and End back on either side of Middle. The Select flag adds to the
            // selection, so the second call keeps the first row selected.
            tree()->selectionModel()->select(tree()->model()->index(1, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
            tree()->selectionModel()->select(tree()->model()->index(3, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
            QTest::keyClick(tree(), Qt::Key_Delete);
        } else if (change == QLatin1String("cut")) {
            tree()->setFocus();
            tree()->selectionModel()->select(tree()->model()->index(1, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
            tree()->selectionModel()->select(tree()->model()->index(3, 0),
                                             QItemSelectionModel::Select | QItemSelectionModel::Rows);
            QTest::keyClick(tree(), Qt::Key_X, Qt::ControlModifier);
            // What was cut is on the clipboard, in Sorvane's own format.
            QCOMPARE(QApplication::clipboard()->text().replace(QStringLiteral("\r\n"),
                                                               QStringLiteral("\n")),
                     QStringLiteral("00:01:00.000 Early\n00:10:00.000 End\n"));
        } else if (change == QLatin1String("clear")) {
            // The answer has to be queued before clear_all, because the question is asked while
            // that call runs.
            ScriptedDialogs dialogs;
            dialogs.answer_yes_no(true);
            tab->clear_all();
        } else if (change == QLatin1String("edit name") || change == QLatin1String("edit time")) {
            const bool time = change == QLatin1String("edit time");
            // Both edits go to row 1, Early at 1:00. The new time of 7:00 takes it past Middle at
            // 5:00, so this edit also moves the chapter to row 2, and undo must restore its place
            // as well as its time.
            tab->start_edit(1, time ? QStringLiteral("time") : QStringLiteral("name"));
            QLineEdit *editor = tab->cell_editor();
            QVERIFY(editor);
            editor->setText(time ? QStringLiteral("0:07:00") : QStringLiteral("Renamed"));
            QTest::keyClick(editor, Qt::Key_Return);
        } else if (change == QLatin1String("load replace")
                   || change == QLatin1String("load append")) {
            const QString file = dir.filePath(QStringLiteral("other.txt"));
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            // The times are out of order on purpose. Replacing keeps the file's order, 3:00 before
            // 0:30, while appending sorts both chapters in among those already there.
            out.write("00:03:00.000 Loaded\n00:00:30.000 Loaded early\n");
            // Closed before the load, so that the buffered bytes are on disk when the tab reads
            // the file.
            out.close();
            ScriptedDialogs dialogs;
            dialogs.answer_file(file);
            // Yes to the question means replace, No means append.
            dialogs.answer_yes_no_cancel(change == QLatin1String("load replace")
                                             ? YesNoCancel::Yes
                                             : YesNoCancel::No);
            tab->file_commands().load_from_txt();
            // Shows that both the file dialog and the question really came up.
            QCOMPARE(dialogs.unused_answers(), 0);
        } else {
            // A misspelt name in the data table fails here instead of passing as a change that did
            // nothing.
            QFAIL(qPrintable("unknown change " + change));
        }
    }

private slots:
    void init()
    {
        QVERIFY(open_tab());
        // Filling the list this way is no undo step and does not mark the tab as modified. The
        // step counts and the is_modified checks below depend on that.
        tab->set_chapters(START);
    }

    void cleanup()
    {
        close_tab();
    }

    void undo_and_redo_each_change_data()
    {
        QTest::addColumn<QString>("change");
        // Rows are written as "time|name", the form chapter_rows and tree_rows give, so one list
        // serves for both the document and the view.
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("undo_text"); // as the context menu shows it
        QTest::newRow("add") << "add"
                             << QStringList{"00:00:00.000|Intro", "00:01:00.000|Early",
                                            "00:02:00.000|Added", "00:05:00.000|Middle",
                                            "00:10:00.000|End"}
                             << "Undo Add";
        QTest::newRow("delete several")
            << "delete several" << QStringList{"00:00:00.000|Intro", "00:05:00.000|Middle"}
            << "Undo Delete";
        // Cutting shares its undo text with deleting: the step takes the rows away, and the
        // clipboard is no part of it.
        QTest::newRow("cut several")
            << "cut" << QStringList{"00:00:00.000|Intro", "00:05:00.000|Middle"} << "Undo Delete";
        QTest::newRow("clear") << "clear" << QStringList{} << "Undo Clear";
        QTest::newRow("edit name") << "edit name"
                                   << QStringList{"00:00:00.000|Intro", "00:01:00.000|Renamed",
                                                  "00:05:00.000|Middle", "00:10:00.000|End"}
                                   << "Undo Rename";
        QTest::newRow("edit time that moves the chapter")
            << "edit time"
            << QStringList{"00:00:00.000|Intro", "00:05:00.000|Middle", "00:07:00.000|Early",
                           "00:10:00.000|End"}
            << "Undo Edit Time";
        QTest::newRow("load replace") << "load replace"
                                      << QStringList{"00:03:00.000|Loaded",
                                                     "00:00:30.000|Loaded early"}
                                      << "Undo Load";
        QTest::newRow("load append")
            << "load append"
            << QStringList{"00:00:00.000|Intro", "00:00:30.000|Loaded early", "00:01:00.000|Early",
                           "00:03:00.000|Loaded", "00:05:00.000|Middle", "00:10:00.000|End"}
            << "Undo Append";
    }

    void undo_and_redo_each_change()
    {
        QFETCH(QString, change);
        QFETCH(QStringList, after);
        QFETCH(QString, undo_text);
        const QStringList before = chapter_rows(START);
        make_change(change);
        QCOMPARE(chapter_rows(tab->chapters()), after);
        QCOMPARE(tab->undo_stack()->count(), 1); // one step, whatever its size

        // Undo from the context menu, redo by key, undo by key.
        QAction *undo = menu_action(QStringLiteral("Undo"));
        // The null check comes first, since the lines below use the action directly.
        QVERIFY(undo && undo->isEnabled());
        QCOMPARE(undo->text(), undo_text);
        undo->trigger();
        QCOMPARE(chapter_rows(tab->chapters()), before);
        // The chapters and the drawn rows are compared separately, so a model that fails to tell
        // the view about an undo is caught.
        QCOMPARE(tree_rows(tree()), before);
        // Back where it started, unless a file was loaded since: the list
        // then differs from what was last loaded.
        QCOMPARE(tab->is_modified(), change == QLatin1String("load replace"));

        // Ctrl+Y redoes on every platform.
        tree()->setFocus();
        QTest::keyClick(tree(), Qt::Key_Y, Qt::ControlModifier);
        QCOMPARE(chapter_rows(tab->chapters()), after);
        QCOMPARE(tree_rows(tree()), after);
        // The mirror image of the check after undo. Redoing a replacing load returns to exactly
        // what was last loaded, so the list is unmodified again; after the other changes,
        // appending included, it differs.
        QCOMPARE(tab->is_modified(), change != QLatin1String("load replace"));

        QTest::keySequence(tree(), QKeySequence::Undo);
        QCOMPARE(chapter_rows(tab->chapters()), before);
        QCOMPARE(tree_rows(tree()), before);
    }

    void steps_undo_in_reverse_order()
    {
        // The steps build on one another. Added goes to row 1's successor at 2:00, then Early
        // moves from 1:00 to 7:00, which makes Added row 1 and Early row 3, and those two are
        // deleted. Intro, Middle and End remain. Undone in another order, the row numbers would
        // point at the wrong chapters.
        make_change(QStringLiteral("add"));
        make_change(QStringLiteral("edit time"));
        make_change(QStringLiteral("delete several"));
        const QStringList last = chapter_rows(tab->chapters());
        for (int i = 0; i < 3; ++i)
            tab->undo_stack()->undo();
        QCOMPARE(chapter_rows(tab->chapters()), chapter_rows(START));
        for (int i = 0; i < 3; ++i)
            tab->undo_stack()->redo();
        QCOMPARE(chapter_rows(tab->chapters()), last);
        // A change after an undo drops the steps that were undone.
        tab->undo_stack()->undo();
        make_change(QStringLiteral("edit name"));
        QVERIFY(!tab->undo_stack()->canRedo());
    }

    void a_change_that_changes_nothing_is_no_step()
    {
        tab->start_edit(1, QStringLiteral("name"));
        QTest::keyClick(tab->cell_editor(), Qt::Key_Return); // same name
        tab->start_edit(1, QStringLiteral("time"));
        // The text differs from the cell's 00:01:00.000 but reads as the same time, so the
        // comparison has to be made on the time and not on what was typed.
        tab->cell_editor()->setText(QStringLiteral("1:00")); // same time, another form
        QTest::keyClick(tab->cell_editor(), Qt::Key_Return);
        QCOMPARE(tab->undo_stack()->count(), 0);
        QVERIFY(!tab->is_modified());
    }

    void context_menu_commands()
    {
        QMenu *menu = tab->context_menu();
        QStringList texts;
        for (QAction *action : menu->actions())
            if (!action->isSeparator())
                texts << action->text();
        // The order counts as well as the texts. With an empty stack, Undo and Redo stand without
        // the name of a step.
        QCOMPARE(texts, (QStringList{"Edit Name", "Edit Time", "Delete", "Cut", "Copy", "Copy As",
                                     "Paste Chapters", "Open Recent", "Go to Chapter", "Nudge Earlier", "Nudge Later", "Shift…",
                                     "Fix Drift…", "Chapters Every…", "Rename…", "Undo", "Redo", "Show Frames"}));
        // Without a selection there is nothing to edit or delete.
        QVERIFY(!menu_action(QStringLiteral("Edit Name"))->isEnabled());
        QVERIFY(!menu_action(QStringLiteral("Delete"))->isEnabled());

        // The row is selected before the menu is asked for, the order in which a user does it,
        // because the commands act on the selection.
        select_row(tree(), 2);
        tab->context_menu();
        menu_action(QStringLiteral("Edit Time"))->trigger();
        QVERIFY(tab->cell_editor());
        QCOMPARE(tab->edited_row(), std::optional<int>(2));
        // The editor opens with the full stored form of the time, not a shortened one.
        QCOMPARE(tab->cell_editor()->text(), QStringLiteral("00:05:00.000"));
        // Escape closes the editor without committing, so the next command starts from an
        // unchanged list.
        QTest::keyClick(tab->cell_editor(), Qt::Key_Escape);

        select_row(tree(), 2);
        tab->context_menu();
        menu_action(QStringLiteral("Edit Name"))->trigger();
        QCOMPARE(tab->cell_editor()->text(), QStringLiteral("Middle"));
        QTest::keyClick(tab->cell_editor(), Qt::Key_Escape);

        select_row(tree(), 2);
        tab->context_menu();
        menu_action(QStringLiteral("Delete"))->trigger();
        QCOMPARE(tab->chapters().size(), 3);
        QCOMPARE(menu_action(QStringLiteral("Undo"))->text(), QStringLiteral("Undo Delete"));
    }
};

// Supplies a main with a QApplication, which the widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(TestUndo)
#include "test_undo.moc"
