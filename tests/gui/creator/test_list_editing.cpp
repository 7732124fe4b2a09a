/*
 * Edits cells of the chapter list in place with simulated clicks and keys, and checks what each
 * way of ending an edit does to the chapters, the shown rows, the status, the focus and the
 * selection. Before each test a new tab gets the same three chapters and a known status text, so a
 * test can tell "no message" from a new one. A test usually opens the editor with a double-click,
 * replaces its text and ends the edit by Return, Escape or some other action. It then compares the
 * tab's chapters with the rows in the tree, because the two must not drift apart.
 */
#include "widget_helpers.h"
#include "gui/creator/chapter_creator_tab.h"
#include "scripted_dialogs.h"
#include "tab_fixture.h"
#include "core/chapters/chapter_time.h"

#include <QApplication>
#include <QFile>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <memory>

using sorvane::Chapter;
using sorvane::ChapterCreatorTab;
using sorvane::ChapterList;
using sorvane::testing::ScriptedDialogs;

using namespace sorvane::testing;

namespace {

// The columns of the tree's model, used for the header's sections too.
constexpr int TIME = 0;
constexpr int NAME = 1;

// The last two chapters are out of time order, and the list must stay so: renaming a chapter may
// not sort it. The time edits use a sorted list of their own.
const ChapterList START{{"00:00:00.000", "Intro"},
                        {"00:05:00.000", "Middle part"},
                        {"00:01:00.000", "Out of order"}};

} // namespace

// The helpers stand outside the private slots, since Qt Test would run them as tests if they were
// among them.
class TestListEditing : public QObject, sorvane::testing::TabFixture<ChapterCreatorTab> {
    Q_OBJECT

    QRect cell(int row, int column) const
    {
        // In coordinates of the viewport, not of the tree, so clicks made from it must go to the
        // viewport. It changes with the scroll position and has to be asked for again after
        // scrolling.
        return tree()->visualRect(tree()->model()->index(row, column));
    }

    // As the window system sends it: a click, then the double-click.
    void double_click(int row, int column)
    {
        // Taken once, before the first click, so the cell must be in view already and must not
        // move between the clicks.
        const QPoint center = cell(row, column).center();
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, center);
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, center);
        QTest::mouseRelease(tree()->viewport(), Qt::LeftButton, Qt::NoModifier, center);
    }

    // Editors not yet destroyed, open or closed.
    QList<QLineEdit *> visible_editors() const
    {
        // A closed editor can remain a child of the tree until its deferred deletion runs, so
        // being found is not enough: just the visible ones count.
        QList<QLineEdit *> result;
        for (auto *editor : tree()->findChildren<QLineEdit *>())
            if (editor->isVisible())
                result << editor;
        return result;
    }

    // Checks the tab's own state and the widgets separately, since either could be cleared without
    // the other. By default a failed check in a helper leaves the helper only; the calling test is
    // marked as failed but runs on.
    void verify_idle()
    {
        QVERIFY(!tab->cell_editor());
        QVERIFY(!tab->edited_row());
        QVERIFY(visible_editors().isEmpty());
    }

    // After the edit: the focus is on the list view (unless the user put it
    // elsewhere) and the row still selected.
    void verify_back_on_row(int row, bool focus_on_list = true)
    {
        verify_idle();
        // A comparison and not a mere check for focus: with false, the list must not have taken
        // the focus back from where the user put it.
        QCOMPARE(tree()->hasFocus(), focus_on_list);
        QCOMPARE(selected_rows(tree()), QList<int>{row});
    }

    // Goes through real key events instead of setText(), and clears the text first, so it does not
    // matter what was selected when the editor opened.
    void type_into_editor(const QString &text)
    {
        QVERIFY(tab->cell_editor());
        QTest::keyClick(tab->cell_editor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(tab->cell_editor(), Qt::Key_Delete);
        QCOMPARE(tab->cell_editor()->text(), QString());
        QTest::keyClicks(tab->cell_editor(), text);
        // Every character must arrive. The 256-byte name relies on this: the editor takes it
        // whole, and the refusal comes with the commit.
        QCOMPARE(tab->cell_editor()->text(), text);
    }

private slots:
    void init()
    {
        // The size matters to tests that click by position: one of them needs free space in the
        // viewport below the three rows.
        QVERIFY(open_tab(true, QSize(800, 650)));
        tab->set_chapters(START);
        // A marker: a test that finds it unchanged at the end knows that no message was written in
        // between.
        set_status(QStringLiteral("before"));
    }

    void cleanup()
    {
        close_tab();
    }

    void double_click_on_name_opens_editor_over_cell()
    {
        double_click(1, NAME);
        QLineEdit *editor = tab->cell_editor();
        QVERIFY(editor);
        QCOMPARE(visible_editors(), QList<QLineEdit *>{editor});
        // Either parent is accepted, and the geometry check below maps positions so that it holds
        // for both.
        QVERIFY(editor->parentWidget() == tree() || editor->parentWidget() == tree()->viewport());
        QCOMPARE(editor->text(), QStringLiteral("Middle part"));
        QCOMPARE(editor->selectedText(), QStringLiteral("Middle part"));
        QVERIFY(editor->hasFocus());
        const QRect over = cell(1, NAME);
        // The cell is in the viewport's coordinates and the editor in its parent's. Both are
        // brought into the tree's, because the header moves the viewport down and the raw numbers
        // would not match.
        const QPoint corner = tree()->viewport()->mapTo(tree(), over.topLeft());
        QCOMPARE(QRect(editor->parentWidget()->mapTo(tree(), editor->pos()), editor->size()),
                 QRect(corner, over.size()));
        QCOMPARE(tab->edited_row(), std::optional<int>(1));

        // Typing replaces the whole name.
        QTest::keyClicks(editor, QStringLiteral("Renamed"));
        QCOMPARE(editor->text(), QStringLiteral("Renamed"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(tab->chapters()[1].name, QStringLiteral("Renamed"));
        verify_back_on_row(1);
    }

    void double_click_elsewhere_opens_nothing_data()
    {
        QTest::addColumn<QString>("place");
        QTest::newRow("below the last row") << "below";
        QTest::newRow("name heading") << "heading";
        QTest::newRow("column separator") << "separator";
        QTest::newRow("right button on a name") << "right button";
    }

    void double_click_elsewhere_opens_nothing()
    {
        QFETCH(QString, place);
        QWidget *target = tree()->viewport();
        QPoint point;
        Qt::MouseButton button = Qt::LeftButton;
        QHeaderView *header = tree()->header();
        if (place == QStringLiteral("below")) {
            // 20 pixels under row 2, the last of the three. The next check makes sure that this
            // point is still inside the viewport.
            point = QPoint(cell(2, NAME).center().x(), cell(2, NAME).bottom() + 20);
            QVERIFY(point.y() < target->height());
        } else if (place == QStringLiteral("heading")) {
            target = header->viewport();
            point = QPoint(header->sectionViewportPosition(NAME) + 50, header->height() / 2);
        } else if (place == QStringLiteral("separator")) {
            target = header->viewport();
            // Exactly on the edge where the name section begins, the place to drag or double-click
            // for the column width; the heading case above aims 50 pixels further in.
            point = QPoint(header->sectionViewportPosition(NAME), header->height() / 2);
        } else {
            point = cell(0, NAME).center();
            button = Qt::RightButton;
        }
        QTest::mouseDClick(target, button, Qt::NoModifier, point);
        verify_idle();
        QCOMPARE(chapter_rows(tab->chapters()), tree_rows(tree()));
        QCOMPARE(status(), QStringLiteral("before"));
    }

    void return_on_list_view_edits_selected_row()
    {
        tree()->setFocus();
        QTest::keyClick(tree(), Qt::Key_Return);
        verify_idle(); // no row selected

        select_row(tree(), 2);
        QTest::keyClick(tree(), Qt::Key_Return);
        QVERIFY(tab->cell_editor());
        QCOMPARE(tab->edited_row(), std::optional<int>(2));
        // The selected text shows which column was opened: Return edits the name, not the time.
        QCOMPARE(tab->cell_editor()->selectedText(), QStringLiteral("Out of order"));
    }

    void commit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");   // the name afterwards
        QTest::addColumn<QString>("status"); // the status afterwards
        // A no-break space at the edge is trimmed like an ordinary one, while the two spaces
        // inside the name are kept.
        QTest::newRow("trimmed") << QStringLiteral(" \u00A0New  name  ") << "New  name"
                                 << "Updated: New  name";
        // Committing the same text is still reported as an update, so the status does not show
        // whether the name differs.
        QTest::newRow("unchanged name") << "Middle part" << "Middle part"
                                        << "Updated: Middle part";
        // A refused name leaves the chapter as it was and says why.
        const QString empty = QStringLiteral("A chapter name cannot be empty (the name is unchanged)");
        QTest::newRow("spaces only") << "   " << "Middle part" << empty;
        QTest::newRow("empty") << "" << "Middle part" << empty;
        // The last length that fits and the first that does not. The letter takes one byte in
        // UTF-8, so here characters and bytes are the same number.
        QTest::newRow("255 bytes") << QString(255, QLatin1Char('n')) << QString(255, QLatin1Char('n'))
                                   << "Updated: " + QString(255, QLatin1Char('n'));
        QTest::newRow("256 bytes")
            << QString(256, QLatin1Char('n')) << "Middle part"
            << "Chapter name too long: 256 bytes in UTF-8; an MP4 file holds at most 255 (the "
               "name is unchanged)";
    }

    void commit()
    {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        QFETCH(QString, status);
        double_click(1, NAME);
        // A QPointer turns null when the editor is destroyed; a plain pointer could not show that
        // below.
        QPointer<QLineEdit> editor = tab->cell_editor();
        type_into_editor(typed);
        QTest::keyClick(editor, Qt::Key_Return);

        QCOMPARE(chapter_rows(tab->chapters()), (QStringList{"00:00:00.000|Intro", "00:05:00.000|" + name,
                                             "00:01:00.000|Out of order"}));
        QCOMPARE(tree_rows(tree()), chapter_rows(tab->chapters()));
        // this-> is needed because the fetched column of the same name hides the fixture's method.
        QCOMPARE(this->status(), status);
        // Holds for refused names too: a refusal closes the editor instead of keeping it open for
        // another try.
        verify_back_on_row(1);
        // Deferred deletions wait for the event loop, which the test does not return to, so they
        // are carried out here by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!editor); // destroyed

        // Return opens the same row again.
        QTest::keyClick(tree(), Qt::Key_Return);
        QVERIFY(tab->cell_editor());
        QCOMPARE(tab->edited_row(), std::optional<int>(1));
        // After a refusal the new editor starts from the stored name, not from the text that was
        // refused.
        QCOMPARE(tab->cell_editor()->text(), name);
    }

    void escape_cancels()
    {
        double_click(1, NAME);
        type_into_editor(QStringLiteral("Discarded"));
        QTest::keyClick(tab->cell_editor(), Qt::Key_Escape);
        // Closing the editor takes the focus from it, and losing the focus normally commits. The
        // unchanged list and status show that Escape does not end up there.
        QCOMPARE(tab->chapters(), START);
        QCOMPARE(tree_rows(tree()), chapter_rows(tab->chapters()));
        QCOMPARE(status(), QStringLiteral("before"));
        verify_back_on_row(1);
    }

    void focus_out_commits_and_late_focus_out_does_nothing()
    {
        double_click(0, NAME);
        QPointer<QLineEdit> first = tab->cell_editor();
        type_into_editor(QStringLiteral("Opening"));
        // Moving the focus is the only thing that ends this edit; no key is pressed in the editor.
        entry_name()->setFocus(Qt::MouseFocusReason);
        QCOMPARE(tab->chapters()[0].name, QStringLiteral("Opening"));
        QCOMPARE(cell_text(tree(), 0, NAME), QStringLiteral("Opening"));
        QCOMPARE(status(), QStringLiteral("Updated: Opening"));
        verify_back_on_row(0, false);
        QVERIFY(entry_name()->hasFocus());

        // The old editor is not destroyed yet; a focus-out that reaches it now,
        // with another edit open, changes nothing.
        QVERIFY(first);
        double_click(2, NAME);
        QLineEdit *second = tab->cell_editor();
        // The first editor must still exist at this point, otherwise the event sent below would
        // have no target and the test would show nothing.
        QVERIFY(second && second != first);
        type_into_editor(QStringLiteral("Typed"));
        // Replaces the message of the first commit, so a second commit set off by the late event
        // could not go unnoticed.
        set_status(QStringLiteral("marker"));
        QFocusEvent late(QEvent::FocusOut, Qt::OtherFocusReason);
        // Delivered at once and straight to the old editor, past the normal handling of focus, so
        // the new editor keeps the focus.
        QCoreApplication::sendEvent(first, &late);
        QCOMPARE(tab->cell_editor(), second);
        QCOMPARE(tab->chapters()[2].name, QStringLiteral("Out of order"));
        QCOMPARE(status(), QStringLiteral("marker"));
        QVERIFY(second->hasFocus());
    }

    void button_press_commits_before_its_command()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("out.txt"));
        ScriptedDialogs dialogs;
        // Queued before the click, because the save asks for its file while the click is being
        // handled.
        dialogs.answer_file(file);
        double_click(2, NAME);
        type_into_editor(QStringLiteral("Saved name"));
        for (auto *button : tab->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Save to TXT"))
                QTest::mouseClick(button, Qt::LeftButton);
        // Also proves that the button was found: if no button had this text, the loop would click
        // nothing and the count would be 0.
        QCOMPARE(dialogs.calls().size(), 1);
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        // The new name in the file shows the order: the edit was committed before the chapters
        // were written, not after.
        QVERIFY(saved.readAll().contains("00:01:00.000 Saved name"));
        verify_idle();
    }

    void second_edit_commits_the_first()
    {
        double_click(0, NAME);
        type_into_editor(QStringLiteral("First"));
        double_click(2, NAME);
        // The first edit must be stored before the second editor opens, and in its own row: the
        // text typed for row 0 may not reach row 2.
        QCOMPARE(tab->chapters()[0].name, QStringLiteral("First"));
        QCOMPARE(cell_text(tree(), 0, NAME), QStringLiteral("First"));
        QCOMPARE(status(), QStringLiteral("Updated: First"));
        QVERIFY(tab->cell_editor());
        QCOMPARE(visible_editors(), QList<QLineEdit *>{tab->cell_editor()});
        QCOMPARE(tab->edited_row(), std::optional<int>(2));
        QCOMPARE(tab->cell_editor()->text(), QStringLiteral("Out of order"));
        QVERIFY(tab->cell_editor()->hasFocus());
    }

    void rows_out_of_view_and_scrolling()
    {
        ChapterList many;
        // The minutes start again after row 59, so row 60 has the same time as row 0. Names
        // identify the rows here, times do not.
        for (int i = 0; i < 80; ++i)
            many.append({QStringLiteral("00:%1:00.000").arg(i % 60, 2, 10, QLatin1Char('0')),
                         QStringLiteral("Chapter %1").arg(i)});
        tab->set_chapters(many);
        tree()->scrollToTop();
        // A precondition: if row 79 were in view already, the scrolling checked below would prove
        // nothing.
        QVERIFY(!tree()->viewport()->rect().intersects(cell(79, NAME)));

        // An edit of a row out of view scrolls to it; a commit made first stands.
        double_click(0, NAME);
        type_into_editor(QStringLiteral("Committed"));
        // Called directly, since a row outside the viewport cannot be double-clicked. Row 0 is
        // still being edited at this moment.
        tab->start_edit(79, QStringLiteral("name"));
        QCOMPARE(tab->chapters()[0].name, QStringLiteral("Committed"));
        QVERIFY(tab->cell_editor());
        QCOMPARE(tab->edited_row(), std::optional<int>(79));
        QVERIFY(tree()->viewport()->rect().intersects(cell(79, NAME)));
        QTest::keyClick(tab->cell_editor(), Qt::Key_Escape);

        // Scrolling moves the editor with its cell, and the commit goes to
        // the row the edit began on.
        tree()->scrollToTop();
        double_click(1, NAME);
        QLineEdit *editor = tab->cell_editor();
        // The editor pointer was taken before this scroll and gets the Return after it, so
        // scrolling may neither close the editor nor replace it.
        tree()->verticalScrollBar()->setValue(tree()->verticalScrollBar()->value() + 1);
        type_into_editor(QStringLiteral("Second"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(tab->chapters()[1].name, QStringLiteral("Second"));
        QCOMPARE(cell_text(tree(), 1, NAME), QStringLiteral("Second"));
        QCOMPARE(tab->chapters().size(), 80);
        // Starts at 2 because rows 0 and 1 were renamed above. Row 79 is included: its edit ended
        // with Escape and must have left no trace.
        for (int i = 2; i < 80; ++i)
            QCOMPARE(tab->chapters()[i], many[i]);
    }

    void keys_in_editor_stay_out_of_the_list()
    {
        double_click(1, NAME);
        // A key that the editor left unhandled would go on to its parent and move the list's
        // selection; the selection below must still be on row 1.
        QTest::keyClick(tab->cell_editor(), Qt::Key_Down);
        QTest::keyClick(tab->cell_editor(), Qt::Key_PageDown);
        QCOMPARE(selected_rows(tree()), QList<int>{1});
        QVERIFY(tab->cell_editor());
    }

    void list_changed_under_open_edit()
    {
        double_click(2, NAME);
        type_into_editor(QStringLiteral("Gone"));
        // The list is replaced while the editor is open: the edit goes
        // with the rows it was on.
        tab->set_chapters(START.mid(0, 2));
        // The edited row 2 no longer exists. "Gone" must not land in one of the two rows that
        // remain.
        QCOMPARE(tab->chapters(), START.mid(0, 2));
        QCOMPARE(tree_rows(tree()), chapter_rows(tab->chapters()));
        // Neither an update nor a refusal is reported: the edit is dropped, not committed.
        QCOMPARE(status(), QStringLiteral("before"));
        QVERIFY(!tab->cell_editor());
        QVERIFY(!tab->edited_row());
    }

    void time_edit_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("rows");    // the list afterwards
        QTest::addColumn<int>("selected");        // the edited chapter's row afterwards
        QTest::addColumn<QString>("status");
        // The same four chapters that time_edit() sets; the two lists must be changed together.
        // They are in time order, as each expected list below is.
        const QStringList before{"00:00:00.000|Intro", "00:01:00.000|Early",
                                 "00:05:00.000|Middle", "00:10:00.000|End"};
        QTest::newRow("stays in place")
            << 1 << "0:02:00" << QStringList{before[0], "00:02:00.000|Early", before[2], before[3]}
            << 1 << "Updated: Early at 00:02:00.000";
        // Two parts are minutes and seconds, and .5 is 500 ms. 00:07:30.500 lies between 00:05:00
        // and 00:10:00, so the chapter goes from row 1 to row 2.
        QTest::newRow("moves down")
            << 1 << "7:30.5"
            << QStringList{before[0], before[2], "00:07:30.500|Early", before[3]} << 2
            << "Updated: Early at 00:07:30.500";
        QTest::newRow("moves to the end")
            << 0 << "1:00:00"
            << QStringList{before[1], before[2], before[3], "01:00:00.000|Intro"} << 3
            << "Updated: Intro at 01:00:00.000";
        QTest::newRow("moves up")
            << 3 << " 0:30 " << QStringList{before[0], "00:00:30.000|End", before[1], before[2]}
            << 1 << "Updated: End at 00:00:30.000";
        // Among equal times the edited chapter goes last: "Intro" lands behind "Middle", which had
        // 00:05:00 already.
        QTest::newRow("after another of the same time")
            << 0 << "00:05:00" << QStringList{before[1], before[2], "00:05:00.000|Intro", before[3]}
            << 2 << "Updated: Intro at 00:05:00.000";
        // The digits after the comma are a fraction, not a count of milliseconds: ,25 gives 250
        // ms.
        QTest::newRow("decimal comma")
            << 2 << "00:05:00,25"
            << QStringList{before[0], before[1], "00:05:00.250|Middle", before[3]} << 2
            << "Updated: Middle at 00:05:00.250";
        QTest::newRow("trailing text refused")
            << 1 << "1:2:3abc" << before << 1
            << "Invalid time format: 1:2:3abc (the time is unchanged)";
        // The two spaces in the message are right: the refused text stands between them, and it is
        // empty.
        QTest::newRow("empty refused") << 1 << "" << before << 1
                                       << "Invalid time format:  (the time is unchanged)";
    }

    void time_edit()
    {
        QFETCH(int, row);
        QFETCH(QString, typed);
        QFETCH(QStringList, rows);
        QFETCH(int, selected);
        QFETCH(QString, status);
        tab->set_chapters({{"00:00:00.000", "Intro"},
                           {"00:01:00.000", "Early"},
                           {"00:05:00.000", "Middle"},
                           {"00:10:00.000", "End"}});
        double_click(row, TIME);
        QLineEdit *editor = tab->cell_editor();
        QVERIFY(editor);
        QCOMPARE(tab->edited_row(), std::optional<int>(row));
        // The editor opens with the full stored time selected, milliseconds included, though
        // shorter forms may be typed.
        QCOMPARE(editor->selectedText(), tab->chapters()[row].time);
        type_into_editor(typed);
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(chapter_rows(tab->chapters()), rows);
        QCOMPARE(tree_rows(tree()), rows);
        QCOMPARE(this->status(), status);
        // The selection has to follow the chapter to its new row and not stay at the old row
        // number.
        verify_back_on_row(selected);
    }

    void moved_chapter_stays_in_view()
    {
        ChapterList many;
        // One chapter per second, from 00:00:00 to 00:04:59. A time of 2:00:00 is later than all
        // of them and sends row 0 to row 299.
        for (int i = 0; i < 300; ++i)
            many.append({sorvane::ms_to_time(i * 1000), QStringLiteral("Chapter %1").arg(i)});
        tab->set_chapters(many);
        tree()->scrollToTop();
        // F2 edits the current cell: the time of the first chapter.
        tree()->setFocus();
        // The column matters here: F2 opens the current cell, whereas Return on the list opens the
        // name.
        tree()->setCurrentIndex(tree()->model()->index(0, TIME));
        QTest::keyClick(tree(), Qt::Key_F2);
        QVERIFY(tab->cell_editor());
        type_into_editor(QStringLiteral("2:00:00"));
        QTest::keyClick(tab->cell_editor(), Qt::Key_Return);
        QCOMPARE(tab->chapters().last(), (Chapter{"02:00:00.000", "Chapter 0"}));
        QCOMPARE(selected_rows(tree()), QList<int>{299});
        // The view was at the top, so it must have scrolled after the move. The whole cell has to
        // be inside the viewport, not just a part of it.
        QVERIFY(tree()->viewport()->rect().contains(cell(299, NAME)));
    }

    // A name longer than an MP4 file holds is refused in place and says why
    // (setText: keyClicks types ASCII only); one that is in the list already
    // (a list kept from an earlier version) is flagged where it shows.
    void too_long_name_is_refused_or_flagged()
    {
        // The character takes two bytes, so the name has 130 characters but 260 bytes. A limit
        // that counted characters would let it through.
        const QString long_name(130, QChar(0x00E9)); // 260 bytes in UTF-8
        double_click(1, NAME);
        tab->cell_editor()->setText(long_name);
        QTest::keyClick(tab->cell_editor(), Qt::Key_Return);
        QCOMPARE(tab->chapters(), START);
        QCOMPARE(status(), QStringLiteral("Chapter name too long: 260 bytes in UTF-8; an MP4 file "
                                          "holds at most 255 (the name is unchanged)"));

        ChapterList kept = START;
        // Setting the list goes past the check made on edits: the long name is kept as it is and
        // flagged, not cut or refused.
        kept[1].name = long_name;
        tab->set_chapters(kept);
        QCOMPARE(tree()->model()->index(1, NAME).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Longer than an MP4 file holds: 260 bytes in UTF-8, at most 255."));
        // A name that fits has no tooltip data at all, not an empty text.
        QVERIFY(!tree()->model()->index(0, NAME).data(Qt::ToolTipRole).isValid());
    }

    void tab_goes_with_an_edit_open()
    {
        double_click(1, NAME);
        QVERIFY(tab->cell_editor());
        // cleanup() destroys the tab with the editor open.
    }

    void window_hidden_with_an_edit_open()
    {
        double_click(1, NAME);
        type_into_editor(QStringLiteral("Kept"));
        // Hiding the window counts as leaving the editor, not as cancelling: the typed name is
        // stored, as when the focus moves elsewhere.
        window->hide();
        QCOMPARE(tab->chapters()[1].name, QStringLiteral("Kept"));
        verify_idle();
    }
};

QTEST_MAIN(TestListEditing)
#include "test_list_editing.moc"
