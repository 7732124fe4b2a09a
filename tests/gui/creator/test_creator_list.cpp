/*
 * Drives the chapter tab through simulated typing, key presses and mouse clicks, then checks the
 * stored chapters, the displayed rows and the status text. Qt Test calls init() to open the tab
 * and cleanup() to close it around each test function and each data row. Entries mostly go in
 * through type_and_add() and are read back as "time|name" strings, with chapter_rows() reading the
 * tab's list and tree_rows() the view. Tests that may raise a message box create a ScriptedDialogs
 * first, since it must be in place before the action whose calls it records.
 */
#include "widget_helpers.h"
#include "gui/creator/chapter_creator_tab.h"
#include "scripted_dialogs.h"
#include "tab_fixture.h"
#include <QUndoStack>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#include <memory>

using sorvane::Chapter;
using sorvane::ChapterCreatorTab;
using sorvane::testing::ScriptedDialogs;

using namespace sorvane::testing;

namespace {

} // namespace

// QObject has to stay the first base, as moc requires. The fixture is inherited privately, so its
// helpers, such as tree() and status(), serve the tests without becoming part of the public
// interface.
class TestCreatorList : public QObject, sorvane::testing::TabFixture<ChapterCreatorTab> {
    Q_OBJECT

    // Types into both fields and presses Return in the name field.
    void type_and_add(const QString &time, const QString &name)
    {
        // setText() replaces whatever a field holds, so text left by a rejected entry does not mix
        // with the new one.
        entry_time()->setText(time);
        entry_name()->setText(name);
        // The key event goes straight to the named widget, so this works whichever field has the
        // focus.
        QTest::keyClick(entry_name(), Qt::Key_Return);
    }

private slots:
    void init()
    {
        // If this check fails, Qt Test skips the test function itself, so the tests can use the
        // tab without checking it again.
        QVERIFY(open_tab());
    }

    void cleanup()
    {
        // Runs even when a failed check made the test return early.
        close_tab();
    }

    void layout_and_initial_state()
    {
        QCOMPARE(status(), QStringLiteral("Ready"));
        // Time and name; the optional columns stay hidden until used.
        QCOMPARE(tree()->model()->columnCount(), 6);
        QCOMPARE(tree()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Time"));
        QCOMPARE(tree()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Chapter Name"));
        // Columns 2 to 5 exist in the model from the start; they are hidden in the view, not
        // absent.
        for (int column = 2; column < 6; ++column)
            QVERIFY(tree()->isColumnHidden(column));
        QCOMPARE(tree()->columnWidth(0), 150);
        // The name column takes the rest of the width: nothing to scroll sideways.
        QCOMPARE(tree()->columnWidth(0) + tree()->columnWidth(1), tree()->viewport()->width());
        QVERIFY(!tree()->horizontalScrollBar()->isVisible());
        QCOMPARE(tree()->selectionMode(), QAbstractItemView::ExtendedSelection);
        QVERIFY(!tree()->rootIsDecorated());
        // Names are shown as typed, never as markup.
        QCOMPARE(label_time()->textFormat(), Qt::PlainText);
        QLabel *status = nullptr;
        // Keeps the last label among the tab's direct children, so the status label must come
        // after its sibling labels. Labels inside nested containers are not searched.
        for (QLabel *label : tab->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
            status = label;
        // Without a direct child label the pointer is still null; the check returns before it is
        // dereferenced.
        QVERIFY(status);
        QCOMPARE(status->text(), QStringLiteral("Ready"));
        QCOMPARE(status->textFormat(), Qt::PlainText);
        QVERIFY(!tab->current_file());
        const QStringList expected{"Get Time",      "Add Chapter", "Delete Selected",
                                   "Clear All",     "Load from TXT", "Overwrite",
                                   "Save to TXT",   "Add to MP4"};
        // The caption is passed as the failure message, so a failed run names the button that was
        // not found.
        for (const QString &text : expected)
            QVERIFY2(find_button(tab, text), qPrintable(text));
    }

    void add_normalises_and_sorts_stably()
    {
        // Two parts mean minutes and seconds, so "5:00" is stored as 00:05:00.000. The entries
        // come out of time order, and the last one equals this one in time: it must land after
        // "Middle", because equal times keep their order of entry.
        type_and_add(QStringLiteral("5:00"), QStringLiteral("Middle"));
        type_and_add(QStringLiteral(" 12:34 "), QStringLiteral("  Late  "));
        type_and_add(QStringLiteral("0:0"), QStringLiteral("Start"));
        type_and_add(QStringLiteral("0:05:00.000"), QStringLiteral("Middle again"));
        const QStringList expected{"00:00:00.000|Start", "00:05:00.000|Middle",
                                   "00:05:00.000|Middle again", "00:12:34.000|Late"};
        QCOMPARE(chapter_rows(tab->chapters()), expected);
        QCOMPARE(tree_rows(tree()), expected);
    }

    void add_through_button_empties_fields_and_focuses_time()
    {
        ScriptedDialogs dialogs;
        entry_time()->setText(QStringLiteral("1:02:03.5"));
        entry_name()->setText(QStringLiteral("Scene  two"));
        // The focus starts in the name field, so finding it in the time field later proves that
        // adding moved it.
        entry_name()->setFocus();
        QTest::mouseClick(find_button(tab, QStringLiteral("Add Chapter")), Qt::LeftButton);
        // The fraction is filled up on the right, ".5" becoming ".500", and the double space
        // inside the name is kept.
        QCOMPARE(chapter_rows(tab->chapters()), QStringList{"01:02:03.500|Scene  two"});
        QCOMPARE(status(), QStringLiteral("Added: Scene  two"));
        QVERIFY(entry_time()->text().isEmpty());
        QVERIFY(entry_name()->text().isEmpty());
        // Ready for the next chapter's time.
        QVERIFY(entry_time()->hasFocus());
        QCOMPARE(dialogs.calls().size(), 0);
    }

    void return_in_time_field()
    {
        // Without a name: on to the name field.
        entry_time()->setFocus();
        entry_time()->setText(QStringLiteral("1:00"));
        QTest::keyClick(entry_time(), Qt::Key_Return);
        QVERIFY(entry_name()->hasFocus());
        QVERIFY(tab->chapters().isEmpty());
        QCOMPARE(entry_time()->text(), QStringLiteral("1:00"));
        // With one: the chapter is added.
        entry_name()->setText(QStringLiteral("Named"));
        entry_time()->setFocus();
        QTest::keyClick(entry_time(), Qt::Key_Return);
        QCOMPARE(chapter_rows(tab->chapters()), QStringList{"00:01:00.000|Named"});
        QVERIFY(entry_time()->hasFocus());
    }

    void keyboard_only_entry_of_three_chapters()
    {
        // Typed as a user does, one chapter after another, never touching the mouse.
        entry_time()->setFocus();
        // Covers minutes and seconds, a point as decimal mark, and a comma: "1:02:03,25" becomes
        // 01:02:03.250.
        const QList<std::pair<QString, QString>> typed{
            {"0:00", "Opening"}, {"12:30.5", "Middle"}, {"1:02:03,25", "Credits"}};
        for (const auto &[time, name] : typed) {
            QVERIFY(entry_time()->hasFocus());
            // Keys go to whichever widget has the focus, not to a named field, so a wrong focus
            // move would put the text in the wrong place and fail the test.
            QTest::keyClicks(QApplication::focusWidget(), time);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QVERIFY(entry_name()->hasFocus());
            QTest::keyClicks(QApplication::focusWidget(), name);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        }
        // The extra parentheses stop the macro from splitting its arguments at the commas inside
        // the braces.
        QCOMPARE(chapter_rows(tab->chapters()),
                 (QStringList{"00:00:00.000|Opening", "00:12:30.500|Middle",
                              "01:02:03.250|Credits"}));
        QVERIFY(entry_time()->hasFocus());
    }

    void missing_field_asks_for_both_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("name");
        // A name of spaces counts as missing, the same as an empty one.
        QTest::newRow("spaces-only name") << "1:00" << "   ";
        QTest::newRow("empty time") << "" << "Intro";
        QTest::newRow("both empty") << "" << "";
    }

    void missing_field_asks_for_both()
    {
        QFETCH(QString, time);
        QFETCH(QString, name);
        ScriptedDialogs dialogs;
        type_and_add(time, name);
        QVERIFY(tab->chapters().isEmpty());
        QCOMPARE(row_count(tree()), 0);
        QCOMPARE(status(), QStringLiteral("Please enter both time and chapter name"));
        QCOMPARE(dialogs.calls().size(), 0);
    }

    void invalid_time_shows_error_and_keeps_everything()
    {
        type_and_add(QStringLiteral("1:00"), QStringLiteral("First"));
        // A marker text: finding it unchanged later shows that the failed entry wrote no status.
        set_status(QStringLiteral("before"));
        ScriptedDialogs dialogs;
        type_and_add(QStringLiteral("  1h20m "), QStringLiteral("Second"));
        // The count is checked first, so that a missing dialog ends the test before calls()[0] is
        // read.
        QCOMPARE(dialogs.calls().size(), 1);
        QCOMPARE(dialogs.calls()[0].kind, QStringLiteral("error"));
        QCOMPARE(dialogs.calls()[0].title, QStringLiteral("Error"));
        // The message quotes the time without its outer spaces, while the field below must still
        // hold them.
        QCOMPARE(dialogs.calls()[0].text, QStringLiteral("Invalid time format: 1h20m"));
        QCOMPARE(chapter_rows(tab->chapters()), QStringList{"00:01:00.000|First"});
        QCOMPARE(entry_time()->text(), QStringLiteral("  1h20m "));
        QCOMPARE(entry_name()->text(), QStringLiteral("Second"));
        QCOMPARE(status(), QStringLiteral("before"));
        // Back in the time field, its text selected for typing it again.
        QVERIFY(entry_time()->hasFocus());
        QCOMPARE(entry_time()->selectedText(), QStringLiteral("  1h20m "));
    }

    void adding_sorts_a_list_in_file_order()
    {
        // C at nine minutes stands before A at one minute, so placing B correctly is not enough:
        // the whole list has to be sorted.
        tab->set_chapters({{"00:09:00.000", "C"}, {"00:01:00.000", "A"}});
        type_and_add(QStringLiteral("5:00"), QStringLiteral("B"));
        QCOMPARE(chapter_rows(tab->chapters()),
                 (QStringList{"00:01:00.000|A", "00:05:00.000|B", "00:09:00.000|C"}));
    }

    void delete_removes_exactly_the_selected_row()
    {
        for (const char *name : {"Same", "Same", "Same"})
            type_and_add(QStringLiteral("1:00"), QString::fromUtf8(name));
        type_and_add(QStringLiteral("0:30"), QStringLiteral("Other"));
        // Tell the duplicates apart by renaming them in the list itself.
        sorvane::ChapterList renamed = tab->chapters();
        // Index 0 is "Other", since 0:30 sorts before 1:00; the three duplicates take indexes 1 to
        // 3.
        renamed[1].name = QStringLiteral("Same 1");
        renamed[2].name = QStringLiteral("Same 2");
        renamed[3].name = QStringLiteral("Same 3");
        tab->set_chapters(renamed);
        // Row 2 is "Same 2", the middle duplicate. Removal by matching time alone could take "Same
        // 1" instead.
        select_row(tree(), 2);
        QTest::mouseClick(find_button(tab, QStringLiteral("Delete Selected")), Qt::LeftButton);
        const QStringList expected{"00:00:30.000|Other", "00:01:00.000|Same 1",
                                   "00:01:00.000|Same 3"};
        QCOMPARE(chapter_rows(tab->chapters()), expected);
        QCOMPARE(tree_rows(tree()), expected);
        QCOMPARE(status(), QStringLiteral("Chapter deleted"));
        QVERIFY(selected_rows(tree()).isEmpty());
    }

    void delete_among_rows_sharing_a_name()
    {
        for (const char *time : {"3:00", "1:00", "2:00"})
            type_and_add(QString::fromUtf8(time), QStringLiteral("Same"));
        // After sorting, row 1 is the chapter at 2:00, although it was entered last. A lookup by
        // name would hit row 0.
        select_row(tree(), 1);
        tab->delete_chapter();
        const QStringList expected{"00:01:00.000|Same", "00:03:00.000|Same"};
        QCOMPARE(chapter_rows(tab->chapters()), expected);
        QCOMPARE(tree_rows(tree()), expected);
    }

    void delete_key_removes_every_selected_row()
    {
        for (const char *time : {"1:00", "2:00", "3:00", "4:00"})
            type_and_add(QString::fromUtf8(time), QStringLiteral("At %1").arg(QString::fromUtf8(time)));
        tree()->setFocus();
        select_row(tree(), 0);
        // Ctrl+click adds rows to the selection.
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          tree()->visualRect(tree()->model()->index(2, 1)).center());
        // visualRect() gives viewport coordinates, which is why the click is sent to the viewport
        // and not to the tree.
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          tree()->visualRect(tree()->model()->index(3, 1)).center());
        QCOMPARE(selected_rows(tree()).size(), 3);
        // Rows 0, 2 and 3 are selected, with a gap at row 1. Once row 0 is gone the others move up
        // by one, so removal by outdated indexes would leave the wrong chapter.
        QTest::keyClick(tree(), Qt::Key_Delete);
        QCOMPARE(chapter_rows(tab->chapters()), QStringList{"00:02:00.000|At 2:00"});
        // Several deletions are reported with their number, whereas a single one reads "Chapter
        // deleted".
        QCOMPARE(status(), QStringLiteral("3 chapters deleted"));
        // One step brings all three back.
        tab->undo_stack()->undo();
        QCOMPARE(tab->chapters().size(), 4);
    }

    void delete_without_selection_does_nothing()
    {
        type_and_add(QStringLiteral("1:00"), QStringLiteral("Keep"));
        set_status(QStringLiteral("before"));
        tab->delete_chapter();
        QCOMPARE(tab->chapters().size(), 1);
        QCOMPARE(status(), QStringLiteral("before"));
    }

    void clear_all_asks_first_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("yes") << true;
        QTest::newRow("no") << false;
    }

    void clear_all_asks_first()
    {
        QFETCH(bool, answer);
        type_and_add(QStringLiteral("1:00"), QStringLiteral("One"));
        type_and_add(QStringLiteral("2:00"), QStringLiteral("Two"));
        tab->set_current_file(QStringLiteral("/tmp/list.txt"));
        set_status(QStringLiteral("before"));
        ScriptedDialogs dialogs;
        // The answer is set before the click, because the question is asked and answered while the
        // click is being handled.
        dialogs.answer_yes_no(answer);
        QTest::mouseClick(find_button(tab, QStringLiteral("Clear All")), Qt::LeftButton);
        QCOMPARE(dialogs.calls().size(), 1);
        QCOMPARE(dialogs.calls()[0].kind, QStringLiteral("yes_no"));
        QCOMPARE(dialogs.calls()[0].title, QStringLiteral("Confirm"));
        QCOMPARE(dialogs.calls()[0].text, QStringLiteral("Clear all chapters?"));
        // Yes empties both the list and the view; no leaves the two chapters and the old status in
        // place.
        QCOMPARE(tab->chapters().size(), answer ? 0 : 2);
        QCOMPARE(row_count(tree()), answer ? 0 : 2);
        QCOMPARE(status(),
                 answer ? QStringLiteral("All chapters cleared") : QStringLiteral("before"));
        // The current file stays set after either answer: clearing affects the chapters, not the
        // file they are tied to.
        QCOMPARE(tab->current_file(), std::optional<QString>(QStringLiteral("/tmp/list.txt")));
    }

    void clear_empty_list_asks_nothing()
    {
        ScriptedDialogs dialogs;
        // With no chapters there is nothing to confirm, so no question appears and the status
        // keeps its initial text.
        tab->clear_all();
        QCOMPARE(dialogs.calls().size(), 0);
        QCOMPARE(status(), QStringLiteral("Ready"));
    }
};

// Supplies main() with the application object that widgets need. The moc output is included below
// because the Q_OBJECT class is defined in a source file, not a header.
QTEST_MAIN(TestCreatorList)
#include "test_creator_list.moc"
