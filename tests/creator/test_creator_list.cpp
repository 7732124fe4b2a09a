/*
 * Drives a Creator tab in an active window through its fields, list and buttons, and checks the
 * chapters the user ends up with. Most tests type through type_and_add() and then compare
 * tab->chapters, the data, with the rows of the tree, both written as "time|name". Where a message
 * box is expected or forbidden, a ScriptedDialogs is set up before the action and its recorded
 * calls are read afterwards. Tests that change tab->chapters directly call refresh_tree() before
 * they go on, so that rows and data agree.
 */
#include "test_helpers.h"
#include "creator/chapter_creator_tab.h"
#include "scripted_dialogs.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>

#include <memory>

using sorvane::Chapter;
using sorvane::ChapterCreatorTab;
using sorvane::testing::ScriptedDialogs;

using namespace sorvane::testing;

namespace {

} // namespace

// Qt Test runs each private slot as a test, with init() and cleanup() around every data row; a
// slot ending in _data supplies the rows for the slot it is named after. Helpers stay outside
// "private slots", or they would be run as tests.
class TestCreatorList : public QObject {
    Q_OBJECT

    std::unique_ptr<QTabWidget> window;
    // Borrowed from tab_owner: valid only between init() and cleanup().
    ChapterCreatorTab *tab = nullptr;
    // Declared after the window, so that it is also destroyed before it, the order cleanup()
    // follows.
    std::unique_ptr<ChapterCreatorTab> tab_owner;

    // Types into both fields and presses Return in the name field.
    void type_and_add(const QString &time, const QString &name)
    {
        // setText() replaces what a rejected entry left behind, so calls can follow each other
        // without clearing the fields.
        tab->entry_time->setText(time);
        tab->entry_name->setText(name);
        QTest::keyClick(tab->entry_name, Qt::Key_Return);
    }

private slots:
    void init()
    {
        window = std::make_unique<QTabWidget>();
        tab_owner = std::make_unique<ChapterCreatorTab>(window.get());
        tab = tab_owner.get();
        // addTab() makes the frame a child of the window's pages, while the tab object itself
        // stays with tab_owner.
        window->addTab(tab->frame, QStringLiteral("  Creator  "));
        window->show();
        window->activateWindow();
        // Without an active window no widget has the keyboard focus, and the hasFocus() checks
        // would fail.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
    }

    void cleanup()
    {
        // The tab goes first, while the window it was given is still there.
        tab_owner.reset();
        window.reset();
    }

    void layout_and_initial_state()
    {
        QCOMPARE(tab->status_var.get(), QStringLiteral("Ready"));
        QCOMPARE(tab->tree->columnCount(), 2);
        QCOMPARE(tab->tree->headerItem()->text(0), QStringLiteral("Time"));
        QCOMPARE(tab->tree->headerItem()->text(1), QStringLiteral("Chapter Name"));
        QCOMPARE(tab->tree->columnWidth(0), 150);
        QCOMPARE(tab->tree->columnWidth(1), 400);
        QCOMPARE(tab->tree->selectionMode(), QAbstractItemView::SingleSelection);
        QVERIFY(!tab->tree->rootIsDecorated());
        // Names are shown as typed, never as markup.
        QCOMPARE(tab->label_time->textFormat(), Qt::PlainText);
        QLabel *status = nullptr;
        // Keeps the last match: of the labels directly in the frame, the status line is the last.
        // Labels inside nested widgets are not looked at.
        for (QLabel *label : tab->frame->findChildren<QLabel *>(Qt::FindDirectChildrenOnly))
            status = label;
        QVERIFY(status);
        QCOMPARE(status->text(), QStringLiteral("Ready"));
        QCOMPARE(status->textFormat(), Qt::PlainText);
        QCOMPARE(tab->mp4box_path, QStringLiteral("mp4box"));
        QCOMPARE(tab->mpc_port, 13579);
        QVERIFY(!tab->current_file);
        const QStringList expected{"Get Time",      "Add Chapter", "Delete Selected",
                                   "Clear All",     "Load from TXT", "Overwrite",
                                   "Save to TXT",   "Add to MP4"};
        for (const QString &text : expected)
            QVERIFY2(find_button(tab->frame, text), qPrintable(text));
    }

    // Missing fields are filled with zeros, so "5:00" is five minutes, and the text after "12:34"
    // is dropped. "0:05:00.000" is the same time as "5:00" and was added later, so it stays behind
    // it: equal times keep the order of adding.
    void add_normalises_and_sorts_stably()
    {
        type_and_add(QStringLiteral("5:00"), QStringLiteral("Middle"));
        type_and_add(QStringLiteral(" 12:34 intro "), QStringLiteral("  Late  "));
        type_and_add(QStringLiteral("0:0"), QStringLiteral("Start"));
        type_and_add(QStringLiteral("0:05:00.000"), QStringLiteral("Middle again"));
        const QStringList expected{"00:00:00.000|Start", "00:05:00.000|Middle",
                                   "00:05:00.000|Middle again", "00:12:34.000|Late"};
        QCOMPARE(chapter_rows(tab->chapters), expected);
        QCOMPARE(tree_rows(tab->tree), expected);
    }

    void add_through_button_empties_fields_and_focuses_name()
    {
        ScriptedDialogs dialogs;
        tab->entry_time->setText(QStringLiteral("1:02:03.5"));
        tab->entry_name->setText(QStringLiteral("Scene  two"));
        tab->entry_time->setFocus();
        QTest::mouseClick(find_button(tab->frame, QStringLiteral("Add Chapter")), Qt::LeftButton);
        // The digits after the point count as whole milliseconds, so ".5" gives ".005". Spaces
        // inside a name are kept; only those around it are cut.
        QCOMPARE(chapter_rows(tab->chapters), QStringList{"01:02:03.005|Scene  two"});
        QCOMPARE(tab->status_var.get(), QStringLiteral("Added: Scene  two"));
        QVERIFY(tab->entry_time->text().isEmpty());
        QVERIFY(tab->entry_name->text().isEmpty());
        QVERIFY(tab->entry_name->hasFocus());
        QCOMPARE(dialogs.calls().size(), 0);
    }

    // Return here only moves on to the name: nothing is added and the typed time stays.
    void return_in_time_field_moves_to_name()
    {
        tab->entry_time->setFocus();
        tab->entry_time->setText(QStringLiteral("1:00"));
        QTest::keyClick(tab->entry_time, Qt::Key_Return);
        QVERIFY(tab->entry_name->hasFocus());
        QVERIFY(tab->chapters.isEmpty());
        QCOMPARE(tab->entry_time->text(), QStringLiteral("1:00"));
    }

    void missing_field_asks_for_both_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("name");
        // A name is trimmed before it is tested, so three spaces count as no name.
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
        QVERIFY(tab->chapters.isEmpty());
        QCOMPARE(tab->tree->topLevelItemCount(), 0);
        // The hint goes to the status line; no dialog opens.
        QCOMPARE(tab->status_var.get(), QStringLiteral("Please enter both time and chapter name"));
        QCOMPARE(dialogs.calls().size(), 0);
    }

    void invalid_time_shows_error_and_keeps_everything()
    {
        type_and_add(QStringLiteral("1:00"), QStringLiteral("First"));
        // The first add has already written a status. A marker of its own shows whether the failed
        // add writes another.
        tab->status_var.set(QStringLiteral("before"));
        ScriptedDialogs dialogs;
        type_and_add(QStringLiteral("  1h20m "), QStringLiteral("Second"));
        QCOMPARE(dialogs.calls().size(), 1);
        QCOMPARE(dialogs.calls()[0].kind, QStringLiteral("error"));
        QCOMPARE(dialogs.calls()[0].title, QStringLiteral("Error"));
        // The message quotes the time trimmed, while the field below keeps its spaces for the user
        // to correct.
        QCOMPARE(dialogs.calls()[0].text, QStringLiteral("Invalid time format: 1h20m"));
        QCOMPARE(chapter_rows(tab->chapters), QStringList{"00:01:00.000|First"});
        QCOMPARE(tab->entry_time->text(), QStringLiteral("  1h20m "));
        QCOMPARE(tab->entry_name->text(), QStringLiteral("Second"));
        QCOMPARE(tab->status_var.get(), QStringLiteral("before"));
    }

    void adding_sorts_a_list_in_file_order()
    {
        // Set directly and out of order, since adding would sort it. One add must then sort the
        // whole list, not just find a place for the new row.
        tab->chapters = {{"00:09:00.000", "C"}, {"00:01:00.000", "A"}};
        tab->refresh_tree();
        type_and_add(QStringLiteral("5:00"), QStringLiteral("B"));
        QCOMPARE(chapter_rows(tab->chapters),
                 (QStringList{"00:01:00.000|A", "00:05:00.000|B", "00:09:00.000|C"}));
    }

    void delete_removes_exactly_the_selected_row()
    {
        for (const char *name : {"Same", "Same", "Same"})
            type_and_add(QStringLiteral("1:00"), QString::fromUtf8(name));
        // The earliest time takes index 0, so the three duplicates are at 1 to 3, as the lines
        // below assume.
        type_and_add(QStringLiteral("0:30"), QStringLiteral("Other"));
        // Tell the duplicates apart by renaming them in the list itself.
        tab->chapters[1].name = QStringLiteral("Same 1");
        tab->chapters[2].name = QStringLiteral("Same 2");
        tab->chapters[3].name = QStringLiteral("Same 3");
        tab->refresh_tree();
        // Row 2 is "Same 2". Its time equals its neighbours', so only its position can pick it
        // out.
        tab->tree->setCurrentItem(tab->tree->topLevelItem(2));
        QTest::mouseClick(find_button(tab->frame, QStringLiteral("Delete Selected")), Qt::LeftButton);
        const QStringList expected{"00:00:30.000|Other", "00:01:00.000|Same 1",
                                   "00:01:00.000|Same 3"};
        QCOMPARE(chapter_rows(tab->chapters), expected);
        QCOMPARE(tree_rows(tab->tree), expected);
        QCOMPARE(tab->status_var.get(), QStringLiteral("Chapter deleted"));
        // No neighbour becomes selected, so pressing the button again deletes nothing.
        QVERIFY(tab->tree->selectedItems().isEmpty());
    }

    void delete_among_rows_sharing_a_name()
    {
        for (const char *time : {"3:00", "1:00", "2:00"})
            type_and_add(QString::fromUtf8(time), QStringLiteral("Same"));
        // After sorting, row 1 is 2:00, though it was typed last. Deleting by name would take
        // 1:00, and by order of typing 3:00.
        tab->tree->setCurrentItem(tab->tree->topLevelItem(1));
        tab->delete_chapter();
        const QStringList expected{"00:01:00.000|Same", "00:03:00.000|Same"};
        QCOMPARE(chapter_rows(tab->chapters), expected);
        QCOMPARE(tree_rows(tab->tree), expected);
    }

    void delete_without_selection_does_nothing()
    {
        type_and_add(QStringLiteral("1:00"), QStringLiteral("Keep"));
        tab->status_var.set(QStringLiteral("before"));
        tab->delete_chapter();
        QCOMPARE(tab->chapters.size(), 1);
        QCOMPARE(tab->status_var.get(), QStringLiteral("before"));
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
        tab->current_file = QStringLiteral("/tmp/list.txt");
        tab->status_var.set(QStringLiteral("before"));
        ScriptedDialogs dialogs;
        // Set before the click, because the click runs the handler, question included, before it
        // returns.
        dialogs.answer_yes_no(answer);
        QTest::mouseClick(find_button(tab->frame, QStringLiteral("Clear All")), Qt::LeftButton);
        QCOMPARE(dialogs.calls().size(), 1);
        QCOMPARE(dialogs.calls()[0].kind, QStringLiteral("yes_no"));
        QCOMPARE(dialogs.calls()[0].title, QStringLiteral("Confirm"));
        QCOMPARE(dialogs.calls()[0].text, QStringLiteral("Clear all chapters?"));
        QCOMPARE(tab->chapters.size(), answer ? 0 : 2);
        QCOMPARE(tab->tree->topLevelItemCount(), answer ? 0 : 2);
        QCOMPARE(tab->status_var.get(),
                 answer ? QStringLiteral("All chapters cleared") : QStringLiteral("before"));
        // Either answer leaves the file name: clearing empties the list but does not forget which
        // file it belongs to.
        QCOMPARE(tab->current_file, std::optional<QString>(QStringLiteral("/tmp/list.txt")));
    }

    // With nothing to lose, the question is skipped and the status is not touched either.
    void clear_empty_list_asks_nothing()
    {
        ScriptedDialogs dialogs;
        tab->clear_all();
        QCOMPARE(dialogs.calls().size(), 0);
        QCOMPARE(tab->status_var.get(), QStringLiteral("Ready"));
    }
};

QTEST_MAIN(TestCreatorList)
#include "test_creator_list.moc"
