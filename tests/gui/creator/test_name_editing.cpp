/*
 * Renames chapters in place in the creator tab through simulated mouse and key events, then checks
 * the chapter list, the tree, the status text and the focus. Before each test function and each
 * data row, init() opens a tab with the START chapters and the status "before", so an unchanged
 * status shows that no commit took place. A test opens an editor, replaces its text with
 * type_into_editor() and ends the edit by a key, a focus change or another action. Row numbers
 * index both the tree and tab->chapters(), so the two must keep the same order.
 */
#include "widget_helpers.h"
#include "gui/creator/chapter_creator_tab.h"
#include "scripted_dialogs.h"
#include "tab_fixture.h"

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

// Logical column numbers, used both for model indexes and for header sections.
constexpr int TIME = 0;
constexpr int NAME = 1;

// The third time is earlier than the second, so a commit that sorted by time would move "Out of
// order" to row 1 and fail the row comparisons.
const ChapterList START{{"00:00:00.000", "Intro"},
                        {"00:05:00.000", "Middle part"},
                        {"00:01:00.000", "Out of order"}};

} // namespace

// QObject has to be the first base for moc. Qt Test runs the private slots as tests, and a slot
// named with _data supplies the rows for its namesake.
class TestNameEditing : public QObject, sorvane::testing::TabFixture<ChapterCreatorTab> {
    Q_OBJECT

    QRect cell(int row, int column) const
    {
        // The rectangle is in viewport coordinates and may lie outside the viewport: its top is
        // negative for a row scrolled off upwards.
        return tree()->visualRect(tree()->model()->index(row, column));
    }

    void double_click(int row, int column)
    {
        // An item view gets its mouse events through the viewport, which is also the widget that
        // cell() measures from.
        QTest::mouseDClick(tree()->viewport(), Qt::LeftButton, Qt::NoModifier,
                           cell(row, column).center());
    }

    // Editors not yet destroyed, open or closed.
    QList<QLineEdit *> visible_editors() const
    {
        QList<QLineEdit *> result;
        // The search covers all depths, so the editor may be a child of the tree or of its
        // viewport. A closed editor can live on until its deferred deletion; the visibility test
        // leaves it out.
        for (auto *editor : tree()->findChildren<QLineEdit *>())
            if (editor->isVisible())
                result << editor;
        return result;
    }

    void verify_idle()
    {
        QVERIFY(!tab->name_editor());
        QVERIFY(!tab->edited_row());
        QVERIFY(visible_editors().isEmpty());
    }

    // After the edit: the focus is on the list view and the row still selected.
    void verify_back_on_row(int row)
    {
        verify_idle();
        QVERIFY(tree()->hasFocus());
        QCOMPARE(selected_rows(tree()), QList<int>{row});
    }

    void type_into_editor(const QString &text)
    {
        // An editor must be open already. Empty text types nothing and leaves the field cleared,
        // as the "empty" row of commit_data() needs. The last check shows that the field holds the
        // text untrimmed, so any trimming seen later comes from the commit.
        QVERIFY(tab->name_editor());
        QTest::keyClick(tab->name_editor(), Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(tab->name_editor(), Qt::Key_Delete);
        QCOMPARE(tab->name_editor()->text(), QString());
        QTest::keyClicks(tab->name_editor(), text);
        QCOMPARE(tab->name_editor()->text(), text);
    }

private slots:
    void init()
    {
        // The size has to leave free space below three rows and right of the columns, yet be too
        // small for 80 rows; the tests that depend on this check it.
        QVERIFY(open_tab(true, QSize(800, 650)));
        tab->set_chapters(START);
        // Set after the chapters, so that no status text from the setup remains.
        set_status(QStringLiteral("before"));
    }

    void cleanup()
    {
        close_tab();
    }

    void double_click_on_name_opens_editor_over_cell()
    {
        double_click(1, NAME);
        QLineEdit *editor = tab->name_editor();
        QVERIFY(editor);
        QCOMPARE(visible_editors(), QList<QLineEdit *>{editor});
        QVERIFY(editor->parentWidget() == tree() || editor->parentWidget() == tree()->viewport());
        QCOMPARE(editor->text(), QStringLiteral("Middle part"));
        QCOMPARE(editor->selectedText(), QStringLiteral("Middle part"));
        QVERIFY(editor->hasFocus());
        const QRect over = cell(1, NAME);
        const QPoint corner = tree()->viewport()->mapTo(tree(), over.topLeft());
        // The editor's position is relative to its parent and the cell's to the viewport, so both
        // are mapped to the tree. With a viewport at (1, 25), for example, a cell corner at (60,
        // 24) becomes (61, 49).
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
        QTest::newRow("time cell") << "time cell";
        QTest::newRow("below the last row") << "below";
        QTest::newRow("right of the columns") << "right";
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
        if (place == QStringLiteral("time cell")) {
            point = cell(0, TIME).center();
        } else if (place == QStringLiteral("below")) {
            // Row 2 is the last one, so 20 pixels under it is empty space, provided that the point
            // is still inside the viewport.
            point = QPoint(cell(2, NAME).center().x(), cell(2, NAME).bottom() + 20);
            QVERIFY(point.y() < target->height());
        } else if (place == QStringLiteral("right")) {
            point = QPoint(cell(2, NAME).right() + 10, cell(2, NAME).center().y());
            QVERIFY(point.x() < target->width());
        } else if (place == QStringLiteral("heading")) {
            target = header->viewport();
            point = QPoint(header->sectionViewportPosition(NAME) + 50, header->height() / 2);
        } else if (place == QStringLiteral("separator")) {
            target = header->viewport();
            // The left edge of the name section is its border with the time section; the heading
            // case above keeps 50 pixels away from it.
            point = QPoint(header->sectionViewportPosition(NAME), header->height() / 2);
        } else {
            // Any place without a branch of its own ends up here, so a new data row needs a new
            // branch.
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
        QVERIFY(tab->name_editor());
        QCOMPARE(tab->edited_row(), std::optional<int>(2));
        QCOMPARE(tab->name_editor()->selectedText(), QStringLiteral("Out of order"));
    }

    void commit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("name");   // the name afterwards
        QTest::addColumn<QString>("status"); // the status afterwards
        // The outer spaces, the no-break space among them, are cut, while the double space inside
        // the name stays.
        QTest::newRow("trimmed") << QStringLiteral(" \u00A0New  name  ") << "New  name"
                                 << "Updated: New  name";
        // Committing the same name still counts as an update and writes the status.
        QTest::newRow("unchanged name") << "Middle part" << "Middle part"
                                        << "Updated: Middle part";
        // A name that is empty once trimmed is dropped: the old name and the old status stay.
        QTest::newRow("spaces only") << "   " << "Middle part" << "before";
        QTest::newRow("empty") << "" << "Middle part" << "before";
    }

    void commit()
    {
        QFETCH(QString, typed);
        QFETCH(QString, name);
        QFETCH(QString, status);
        double_click(1, NAME);
        // Becomes null when the editor is destroyed, which the check further down relies on.
        QPointer<QLineEdit> editor = tab->name_editor();
        type_into_editor(typed);
        QTest::keyClick(editor, Qt::Key_Return);

        // The extra parentheses keep the macro from splitting its arguments at the commas inside
        // the braces.
        QCOMPARE(chapter_rows(tab->chapters()), (QStringList{"00:00:00.000|Intro", "00:05:00.000|" + name,
                                             "00:01:00.000|Out of order"}));
        QCOMPARE(tree_rows(tree()), chapter_rows(tab->chapters()));
        // The fetched status hides the method of the same name, hence this->.
        QCOMPARE(this->status(), status);
        verify_back_on_row(1);
        // Deferred deletions normally wait for the event loop, which does not run here, so they
        // are delivered by hand.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!editor); // destroyed

        // Return opens the same row again.
        QTest::keyClick(tree(), Qt::Key_Return);
        QVERIFY(tab->name_editor());
        QCOMPARE(tab->edited_row(), std::optional<int>(1));
        QCOMPARE(tab->name_editor()->text(), name);
    }

    void escape_cancels()
    {
        double_click(1, NAME);
        type_into_editor(QStringLiteral("Discarded"));
        QTest::keyClick(tab->name_editor(), Qt::Key_Escape);
        QCOMPARE(tab->chapters(), START);
        QCOMPARE(tree_rows(tree()), chapter_rows(tab->chapters()));
        QCOMPARE(status(), QStringLiteral("before"));
        verify_back_on_row(1);
    }

    void focus_out_commits_and_late_focus_out_does_nothing()
    {
        double_click(0, NAME);
        QPointer<QLineEdit> first = tab->name_editor();
        type_into_editor(QStringLiteral("Opening"));
        // The entry field is given the focus, but the commit is expected to hand it back to the
        // list view.
        entry_name()->setFocus(Qt::MouseFocusReason);
        QCOMPARE(tab->chapters()[0].name, QStringLiteral("Opening"));
        QCOMPARE(cell_text(tree(), 0, NAME), QStringLiteral("Opening"));
        QCOMPARE(status(), QStringLiteral("Updated: Opening"));
        verify_back_on_row(0);

        // The old editor is not destroyed yet; a focus-out that reaches it now,
        // with another edit open, changes nothing.
        QVERIFY(first);
        double_click(2, NAME);
        QLineEdit *second = tab->name_editor();
        QVERIFY(second && second != first);
        type_into_editor(QStringLiteral("Typed"));
        // Replaces "Updated: Opening", so that a second commit of the old editor would show.
        set_status(QStringLiteral("marker"));
        QFocusEvent late(QEvent::FocusOut, Qt::OtherFocusReason);
        QCoreApplication::sendEvent(first, &late);
        QCOMPARE(tab->name_editor(), second);
        QCOMPARE(tab->chapters()[2].name, QStringLiteral("Out of order"));
        QCOMPARE(status(), QStringLiteral("marker"));
        QVERIFY(second->hasFocus());
    }

    void button_press_commits_before_its_command()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("out.txt"));
        ScriptedDialogs dialogs;
        dialogs.answer_file(file);
        double_click(2, NAME);
        type_into_editor(QStringLiteral("Saved name"));
        // The file must contain the new name, so the edit has to be committed before the save
        // command reads the chapters.
        for (auto *button : tab->findChildren<QPushButton *>())
            if (button->text() == QStringLiteral("Save to TXT"))
                QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(dialogs.calls().size(), 1);
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        QVERIFY(saved.readAll().contains("00:01:00.000 Saved name"));
        verify_idle();
    }

    void second_edit_commits_the_first()
    {
        double_click(0, NAME);
        type_into_editor(QStringLiteral("First"));
        double_click(2, NAME);
        QCOMPARE(tab->chapters()[0].name, QStringLiteral("First"));
        QCOMPARE(cell_text(tree(), 0, NAME), QStringLiteral("First"));
        // The status of the first commit is still there, so opening the second editor must not
        // write one.
        QCOMPARE(status(), QStringLiteral("Updated: First"));
        QVERIFY(tab->name_editor());
        QCOMPARE(visible_editors(), QList<QLineEdit *>{tab->name_editor()});
        QCOMPARE(tab->edited_row(), std::optional<int>(2));
        QCOMPARE(tab->name_editor()->text(), QStringLiteral("Out of order"));
        QVERIFY(tab->name_editor()->hasFocus());
    }

    void rows_out_of_view_and_scrolling()
    {
        ChapterList many;
        // Minutes wrap at 60, so rows 1 and 61 share 00:01:00.000; only the names are unique.
        for (int i = 0; i < 80; ++i)
            many.append({QStringLiteral("00:%1:00.000").arg(i % 60, 2, 10, QLatin1Char('0')),
                         QStringLiteral("Chapter %1").arg(i)});
        tab->set_chapters(many);
        tree()->scrollToTop();
        QVERIFY(!tree()->viewport()->rect().intersects(cell(79, NAME)));

        // No editor for a row out of view; a commit made first stands.
        double_click(0, NAME);
        type_into_editor(QStringLiteral("Committed"));
        // Called directly, since a row out of view cannot be double-clicked. The open edit is
        // committed even though no new editor appears.
        tab->start_edit(79, QStringLiteral("name"));
        QCOMPARE(tab->chapters()[0].name, QStringLiteral("Committed"));
        verify_idle();

        // Scrolling leaves the editor where it was placed, and the commit
        // goes to the row the edit began on.
        double_click(1, NAME);
        QLineEdit *editor = tab->name_editor();
        const QRect placed = editor->geometry();
        tree()->verticalScrollBar()->setValue(tree()->verticalScrollBar()->value() + 10);
        // Row 1 is now above the viewport while its editor has not moved, so the commit cannot
        // take its row from the editor's place on screen.
        QVERIFY(cell(1, NAME).top() < 0);
        QCOMPARE(editor->geometry(), placed);
        type_into_editor(QStringLiteral("Second"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(tab->chapters()[1].name, QStringLiteral("Second"));
        QCOMPARE(cell_text(tree(), 1, NAME), QStringLiteral("Second"));
        QCOMPARE(tab->chapters().size(), 80);
        // Rows 0 and 1 were renamed above; the rest must be untouched.
        for (int i = 2; i < 80; ++i)
            QCOMPARE(tab->chapters()[i], many[i]);
    }

    void keys_in_editor_stay_out_of_the_list()
    {
        double_click(1, NAME);
        // QLineEdit ignores these keys, and an ignored key event passes to the parent, where the
        // tree would move its selection.
        QTest::keyClick(tab->name_editor(), Qt::Key_Down);
        QTest::keyClick(tab->name_editor(), Qt::Key_PageDown);
        QCOMPARE(selected_rows(tree()), QList<int>{1});
        QVERIFY(tab->name_editor());
    }

    void list_changed_under_open_edit()
    {
        double_click(2, NAME);
        type_into_editor(QStringLiteral("Gone"));
        // The entry goes away while the editor is open: the change is dropped.
        tab->set_chapters(START.mid(0, 2));
        QTest::keyClick(tab->name_editor(), Qt::Key_Return);
        QCOMPARE(tab->chapters(), START.mid(0, 2));
        QCOMPARE(tree_rows(tree()), chapter_rows(tab->chapters()));
        QCOMPARE(status(), QStringLiteral("before"));
        // Row 2 no longer exists to be selected, so only the idle state and the focus are checked.
        verify_idle();
        QVERIFY(tree()->hasFocus());
    }

    void tab_goes_with_an_edit_open()
    {
        double_click(1, NAME);
        QVERIFY(tab->name_editor());
        // cleanup() destroys the tab with the editor open.
    }

    void window_hidden_with_an_edit_open()
    {
        double_click(1, NAME);
        type_into_editor(QStringLiteral("Kept"));
        // No event loop runs between this call and the check, so the commit has to happen while
        // the window is being hidden.
        window->hide();
        QCOMPARE(tab->chapters()[1].name, QStringLiteral("Kept"));
        verify_idle();
    }
};

// Creates the application object and runs the slots. The moc output is included below because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestNameEditing)
#include "test_name_editing.moc"
