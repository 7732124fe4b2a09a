// The chapter list's unsaved changes: the window title, the question when
// the window closes, Save and Save As keys, and the append that belongs to
// no file.

#include "gui/app/main_window.h"
#include "gui/creator/chapter_creator_tab.h"
#include "gui/creator/creator_file_commands.h"
#include "scripted_dialogs.h"
#include "widget_helpers.h"

#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <QWindow>

using namespace sorvane;
using namespace sorvane::testing;

// Each test drives a real MainWindow with key presses and direct calls. Dialog answers are queued
// in a ScriptedDialogs before the action that opens the dialog, and the calls it records are
// checked afterwards.
class TestUnsavedChanges : public QObject {
    Q_OBJECT
    QPointer<MainWindow> window;
    // Made anew by init() for each test, so no file written by one test is there in the next.
    std::unique_ptr<QTemporaryDir> dir;

    // Dereferences window, so it may be called only while the window exists. After a close that
    // goes through, a test must not use it any more.
    ChapterCreatorTab *tab() const { return window->creator_tab(); }
    // The title as the window system shows it.
    QString shown_title() const { return window->windowHandle()->title(); }
    QString path(const char *name) const { return dir->filePath(QString::fromLatin1(name)); }

    // Enters a chapter as a user does: both fields are filled and Return in the name field commits
    // them. The time may be short: "0:10" ends up in the list as 00:00:10.000.
    void add(const char *time, const char *name)
    {
        auto *time_field = tab()->findChild<QLineEdit *>(QStringLiteral("time_entry"));
        auto *name_field = tab()->findChild<QLineEdit *>(QStringLiteral("name_entry"));
        time_field->setText(QString::fromLatin1(time));
        name_field->setText(QString::fromLatin1(name));
        QTest::keyClick(name_field, Qt::Key_Return);
    }

    // Loads a file through the open dialog. With chapters already in the list a second question
    // comes up: Yes replaces them, No appends to them.
    void load(const QString &file, YesNoCancel answer = YesNoCancel::Yes)
    {
        ScriptedDialogs dialogs;
        dialogs.answer_file(file);
        // The question is scripted only when it will be asked. An answer queued for an empty list
        // would be left over and fail the check below.
        if (!tab()->chapters().isEmpty())
            dialogs.answer_yes_no_cancel(answer);
        tab()->file_commands().load_from_txt();
        QCOMPARE(dialogs.unused_answers(), 0);
        QCOMPARE(dialogs.unexpected(), 0);
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        window = new MainWindow;
        // Showing the window creates the native window whose title shown_title() reads; before
        // that windowHandle() may be null.
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Shortcuts such as Ctrl+S reach their actions only in the active window, so the tests
        // wait for activation too.
        window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(window));
        // The time in b.txt lies between the two in a.txt, so a merged list shows whether appended
        // chapters are sorted in or just put at the end.
        QVERIFY(write_bytes(path("a.txt"), "00:00:00.000 A one\n00:02:00.000 A two\n"));
        QVERIFY(write_bytes(path("b.txt"), "00:01:00.000 B one\n"));
    }

    void cleanup()
    {
        // A test that closed the window has already destroyed it, and the QPointer is then null.
        // Only a window still open has to be emptied and deleted here.
        if (window) {
            tab()->set_chapters({}); // nothing unsaved: no question
            delete window;
        }
        dir.reset();
    }

    // Walks one window through new, edited, saved, undone and loaded states. The steps build on
    // each other, so their order matters.
    void title_follows_the_saved_state()
    {
        QCOMPARE(shown_title(), QStringLiteral("MP4 Sorvane"));
        add("0:10", "First");
        QVERIFY(tab()->is_modified());
        QCOMPARE(shown_title(), QStringLiteral("MP4 Sorvane*"));

        // Saved: unmodified. An edit: modified. Its undo: the saved list again.
        {
            // The block ends this script before load() below makes one of its own.
            ScriptedDialogs dialogs;
            dialogs.answer_file(path("saved.txt"));
            QTest::keyClick(tab()->findChild<QLineEdit *>(QStringLiteral("name_entry")), Qt::Key_S,
                            Qt::ControlModifier);
            // The list belongs to no file yet, so Ctrl+S has to ask for a name.
            QCOMPARE(dialogs.calls().size(), 1);
            QCOMPARE(dialogs.calls()[0].kind, QStringLiteral("save"));
        }
        QCOMPARE(read_bytes(path("saved.txt")).trimmed(), QByteArray("00:00:10.000 First"));
        // The title names the file the list belongs to.
        const QString saved = QStringLiteral("saved.txt \u2014 MP4 Sorvane");
        QCOMPARE(shown_title(), saved);
        // Adding a chapter is one undo step, so a single undo gets back to the saved list and the
        // star goes away.
        add("0:20", "Second");
        QCOMPARE(shown_title(), saved + QLatin1Char('*'));
        tab()->undo_stack()->undo();
        QCOMPARE(shown_title(), saved);
        QVERIFY(!tab()->is_modified());

        // A load that replaces the list is one step and leaves it unmodified;
        // its undo brings back a list that is no file's content.
        load(path("a.txt"));
        QVERIFY(!tab()->is_modified());
        QCOMPARE(tab()->current_file(), std::optional<QString>(path("a.txt")));
        QCOMPARE(shown_title(), QStringLiteral("a.txt \u2014 MP4 Sorvane"));
        // One undo takes back the whole load, including the file the list belongs to: the title
        // names saved.txt again. The list counts as modified, because the saved state is now the
        // one after the load.
        tab()->undo_stack()->undo();
        QCOMPARE(chapter_rows(tab()->chapters()), QStringList{"00:00:10.000|First"});
        QVERIFY(tab()->is_modified());
        QCOMPARE(shown_title(), saved + QLatin1Char('*'));
    }

    // Ctrl+Q quits from any tab through the same question as closing.
    void ctrl_q_asks_about_unsaved_changes()
    {
        add("0:10", "First");
        ScriptedDialogs dialogs;
        // Cancel comes first because the window must survive it for the second Ctrl+Q.
        dialogs.answer_save_discard_cancel(SaveDiscardCancel::Cancel);
        QTest::keyClick(tab()->findChild<QLineEdit *>(QStringLiteral("name_entry")), Qt::Key_Q,
                        Qt::ControlModifier);
        QCOMPARE(dialogs.calls().size(), 1);
        QCOMPARE(dialogs.calls()[0].kind, QStringLiteral("save_discard_cancel"));
        // The pointer is tested first, since a window closed by mistake would leave it null.
        QVERIFY(window && window->isVisible());
        dialogs.answer_save_discard_cancel(SaveDiscardCancel::Discard);
        QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
        // The window is destroyed from the event loop, not within the key press, so this waits for
        // the pointer to become null.
        QTRY_VERIFY(window.isNull());
    }

    // A new list cleared again holds nothing to save: closing asks nothing.
    // A cleared list of a file still asks (its file holds chapters).
    void closing_after_clear_all_of_a_new_list_asks_nothing()
    {
        add("0:10", "First");
        {
            // Clearing asks its own yes/no question. The block keeps that call out of the script
            // below, which must count none.
            ScriptedDialogs dialogs;
            dialogs.answer_yes_no(true);
            tab()->clear_all();
        }
        QVERIFY(tab()->chapters().isEmpty());
        ScriptedDialogs dialogs;
        window->close();
        QTRY_VERIFY(window.isNull());
        QCOMPARE(dialogs.calls().size(), 0);
    }

    void close_question_data()
    {
        // The enum is carried as an int, which needs no metatype of its own, and is cast back in
        // the test.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("belongs_to_a_file");
        // An empty text means that no Save As dialog is expected, so a cancelled one needs another
        // mark: "-".
        QTest::addColumn<QString>("save_as"); // the Save As answer, if asked
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("written"); // the file that then holds the list
        QTest::newRow("discard") << int(SaveDiscardCancel::Discard) << true << "" << true << "";
        QTest::newRow("cancel") << int(SaveDiscardCancel::Cancel) << true << "" << false << "";
        QTest::newRow("save into its file")
            << int(SaveDiscardCancel::Save) << true << "" << true << "a.txt";
        QTest::newRow("save as")
            << int(SaveDiscardCancel::Save) << false << "new.txt" << true << "new.txt";
        QTest::newRow("save as, dialog cancelled")
            << int(SaveDiscardCancel::Save) << false << "-" << false << "";
    }

    void close_question()
    {
        QFETCH(int, answer);
        QFETCH(bool, belongs_to_a_file);
        QFETCH(QString, save_as);
        QFETCH(bool, closes);
        QFETCH(QString, written);
        // Read before anything is loaded or saved, to show later that discarding or cancelling
        // left the file alone.
        const QByteArray a_before = read_bytes(path("a.txt"));
        if (belongs_to_a_file)
            load(path("a.txt"));
        // This edit makes the list modified in every row. With a.txt loaded it becomes the second
        // of three chapters, between 0:00 and 2:00.
        add("0:30", "Typed");
        const QStringList list = chapter_rows(tab()->chapters());

        ScriptedDialogs dialogs;
        dialogs.answer_save_discard_cancel(SaveDiscardCancel(answer));
        // "-" becomes an empty path, which cancels the dialog; other texts become a path in the
        // test's folder.
        if (!save_as.isEmpty())
            dialogs.answer_file(save_as == QLatin1String("-") ? QString() : dir->filePath(save_as));
        window->close();
        QCOMPARE(dialogs.calls().first().kind, QStringLiteral("save_discard_cancel"));
        QCOMPARE(dialogs.calls().first().title, QStringLiteral("Unsaved Changes"));
        QCOMPARE(dialogs.calls().first().text,
                 QStringLiteral("The chapter list has changes that are not saved."));
        QCOMPARE(dialogs.unused_answers(), 0);
        if (closes) {
            QTRY_VERIFY(window.isNull());
        } else {
            // A close that wrongly went through would destroy the window only later, so the event
            // loop gets time to do it.
            QTest::qWait(50);
            QVERIFY(window && window->isVisible());
            QCOMPARE(chapter_rows(tab()->chapters()), list);
            QVERIFY(tab()->is_modified());
        }
        if (!written.isEmpty()) {
            QByteArray expected;
            // Turns the rows into the lines of a chapter file: "00:00:30.000|Typed" becomes
            // "00:00:30.000 Typed" and a line feed.
            for (const QString &row : list)
                expected += QString(row).replace(QLatin1Char('|'), QLatin1Char(' ')).toUtf8() + '\n';
            // Line ends are made equal first, so the comparison holds with either kind.
            QCOMPARE(read_bytes(dir->filePath(written)).replace("\r\n", "\n"), expected);
        } else {
            QCOMPARE(read_bytes(path("a.txt")), a_before);
        }
    }

    void unmodified_list_closes_without_a_question()
    {
        load(path("a.txt"));
        ScriptedDialogs dialogs;
        window->close();
        QTRY_VERIFY(window.isNull());
        QCOMPARE(dialogs.calls().size(), 0);
    }

    // Appending a file does not make the merged list that file's: Save asks
    // for a name, and neither file is written.
    void save_after_an_append_asks_for_a_name()
    {
        load(path("a.txt"));
        // The list holds a.txt by now, so the load asks, and No appends b.txt.
        load(path("b.txt"), YesNoCancel::No);
        QVERIFY(tab()->is_modified());
        QVERIFY(!tab()->current_file());
        // Both files are read before the save, so a write to either would show as a difference.
        const QByteArray a = read_bytes(path("a.txt"));
        const QByteArray b = read_bytes(path("b.txt"));
        ScriptedDialogs dialogs;
        dialogs.answer_file(path("merged.txt"));
        QVERIFY(tab()->file_commands().save());
        QCOMPARE(dialogs.calls().size(), 1);
        QCOMPARE(dialogs.calls()[0].kind, QStringLiteral("save"));
        QCOMPARE(read_bytes(path("a.txt")), a);
        QCOMPARE(read_bytes(path("b.txt")), b);
        QCOMPARE(read_bytes(path("merged.txt")).replace("\r\n", "\n"),
                 QByteArray("00:00:00.000 A one\n00:01:00.000 B one\n00:02:00.000 A two\n"));
        QCOMPARE(tab()->current_file(), std::optional<QString>(path("merged.txt")));
        QVERIFY(!tab()->is_modified());
    }

    void file_keys()
    {
        load(path("a.txt"));
        add("0:45", "Typed");
        // The keys go to the chapter list here, not to an entry field, so the shortcuts are shown
        // to work from there too.
        QWidget *list = tab()->findChild<QWidget *>(QStringLiteral("chapter_list"));
        list->setFocus();
        // Ctrl+S writes the list into its file without a dialog.
        {
            ScriptedDialogs dialogs;
            QTest::keyClick(list, Qt::Key_S, Qt::ControlModifier);
            QCOMPARE(dialogs.calls().size(), 0);
        }
        QVERIFY(read_bytes(path("a.txt")).contains("00:00:45.000 Typed"));
        QVERIFY(!tab()->is_modified());
        // Ctrl+Shift+S asks for a name; Ctrl+O for a file to load.
        ScriptedDialogs dialogs;
        // Two empty answers cancel both dialogs. After the cancelled open dialog no question about
        // replacing the list may follow, so two calls are all there are.
        dialogs.answer_file(QString());
        dialogs.answer_file(QString());
        QTest::keyClick(list, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyClick(list, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(dialogs.calls().size(), 2);
        QCOMPARE(dialogs.calls()[0].kind, QStringLiteral("save"));
        QCOMPARE(dialogs.calls()[1].kind, QStringLiteral("open"));
    }
};

// The class is declared in a .cpp file, so its moc output has to be included after it by hand.
QTEST_MAIN(TestUnsavedChanges)
#include "test_unsaved_changes.moc"
