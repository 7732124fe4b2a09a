/*
 * Drives the creator tab's "Load from TXT", "Save to TXT" and "Overwrite" with scripted answers in
 * place of real dialogs. A test puts the tab into a known state, hands ScriptedDialogs its
 * answers, runs the command by its button or through file_commands(), and then compares the
 * recorded dialogs, the chapter list, the tree, the current file, the status line and the bytes on
 * disk. Answers have to be given before the command runs, because the checks follow it at once,
 * without waiting. A fresh folder and tab are made for each test, so no file or current path
 * carries over from one to the next.
 */
#include "widget_helpers.h"
#include "core/text/text_codec.h"
#include "gui/creator/chapter_creator_tab.h"
#include "gui/creator/creator_file_commands.h"
#include "scripted_dialogs.h"
#include "tab_fixture.h"
#include "gui/widgets/chapter_file_filters.h"
#include "system_conditions.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif
#include <QTreeView>

#include <memory>

using sorvane::Chapter;
using sorvane::ChapterCreatorTab;
using sorvane::ChapterList;
using sorvane::TEXT_FILTERS;
using sorvane::YesNoCancel;
using sorvane::testing::PermissionsRestorer;
using sorvane::testing::ScopedFileSizeLimit;
using sorvane::testing::ScriptedDialogs;

using namespace sorvane::testing;

namespace {

// The file content for lines, each ended by this platform's line end.
QByteArray lines_on_platform(const QStringList &lines)
{
    QByteArray result;
    // The last line gets its line end too, so a single entry gives "00:02:00.000 New" plus the
    // line end. Files are compared as raw bytes, and a missing final line end would show as a
    // difference.
    for (const QString &line : lines)
        result += (line + sorvane::platform_line_end()).toUtf8();
    return result;
}

// The count is that of the list already in the tab, not of the file to load. It fits the tests
// that start from the two chapters A and B, whatever the file holds.
const QString QUESTION_TWO = QStringLiteral(
    "Current list has 2 chapters.\n\nYes: Replace with new chapters\nNo: Append new "
    "chapters\nCancel: Don't load");

} // namespace

class TestCreatorTextCommands : public QObject, sorvane::testing::TabFixture<ChapterCreatorTab> {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;

    // Finds the button by its exact visible text, so a renamed button fails here. The first match
    // takes a real mouse click, which runs the connected command before this returns.
    void click(const QString &text)
    {
        for (auto *button : tab->findChildren<QPushButton *>()) {
            if (button->text() == text) {
                QTest::mouseClick(button, Qt::LeftButton);
                return;
            }
        }
        // QFAIL marks the running test as failed and leaves this helper; the caller goes on with
        // its next line, so further failures may follow from this one.
        QFAIL(qPrintable(QStringLiteral("no button ") + text));
    }

    QString path(const QString &name) const { return dir->filePath(name); }

    void set_list(const ChapterList &chapters)
    {
        tab->set_chapters(chapters);
    }

    // A list, a current file and a status line that the failing commands must keep.
    void set_state_to_keep()
    {
        // The status is set last, so that whatever the two calls before it may write there is gone
        // and "before" is what a failing command finds.
        set_list({{"00:01:00.000", "A"}, {"00:03:00.000", "B"}});
        tab->set_current_file(path(QStringLiteral("previous.txt")));
        set_status(QStringLiteral("before"));
    }

    // Counterpart of set_state_to_keep(), valid only after it in the same test, as both build the
    // path of previous.txt from the current folder. The tab's list and the tree's rows are
    // compared separately, so a view out of step with the data fails as well.
    void verify_state_kept()
    {
        const QStringList expected{"00:01:00.000|A", "00:03:00.000|B"};
        QCOMPARE(chapter_rows(tab->chapters()), expected);
        QCOMPARE(tree_rows(tree()), expected);
        QCOMPARE(tab->current_file(), std::optional<QString>(path(QStringLiteral("previous.txt"))));
        QCOMPARE(status(), QStringLiteral("before"));
    }

private slots:
    void init()
    {
        // QTemporaryDir deletes its folder when destroyed; holding it by pointer lets init() give
        // the next test a new one.
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        QVERIFY(open_tab(false));
    }

    void cleanup()
    {
        // The tab is closed before the folder is deleted, so the files a tab refers to outlive it.
        close_tab();
        dir.reset();
    }

    void load_into_empty_list_keeps_file_order()
    {
        const QString file = path(QStringLiteral("list.txt"));
        // The content mixes line ends, a blank line and times out of order. 5:30.250 is read as
        // minutes and seconds and becomes 00:05:30.250, and 0:00 stays second although it is the
        // earliest. The spaces between 1:02:03 and its name go, while the two inside "Scene  two"
        // stay.
        QVERIFY(write_bytes(file, "5:30.250 Intro\r\n\r\n0:00 Start\r\n1:02:03   Scene  two\r\n"));
        ScriptedDialogs dialogs;
        dialogs.answer_file(file);
        // Sorvane's own text, read as such without a question (a YouTube
        // reading would skip the line with milliseconds).
        click(QStringLiteral("Load from TXT"));

        // One dialog only: with an empty list there is nothing to replace or append to, so the
        // question about existing chapters is left out.
        QCOMPARE(dialogs.calls().size(), 1);
        QCOMPARE(dialogs.calls()[0].kind, QStringLiteral("open"));
        QCOMPARE(dialogs.calls()[0].title, QStringLiteral("Select chapter text file"));
        // Every chapter format Sorvane reads, and text files as before.
        QCOMPARE(dialogs.calls()[0].filters, sorvane::chapter_load_filters());
        QCOMPARE(sorvane::chapter_load_filters()[1], TEXT_FILTERS[0]);
        const QStringList expected{"00:05:30.250|Intro", "00:00:00.000|Start",
                                   "01:02:03.000|Scene  two"};
        QCOMPARE(chapter_rows(tab->chapters()), expected);
        QCOMPARE(tree_rows(tree()), expected);
        // Loading makes the file the current one, which is the file "Overwrite" later writes to.
        QCOMPARE(tab->current_file(), std::optional<QString>(file));
        QCOMPARE(status(), QStringLiteral("Loaded 3 chapters from list.txt"));
    }

    // The answer travels as an int and is cast back to YesNoCancel in the test. The rows start
    // from A at 1:00 and B at 3:00 and load B2 at 3:00, Z at 0:30 and A2 at 1:00.
    void load_into_list_asks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("yes replaces in file order")
            << int(YesNoCancel::Yes)
            << QStringList{"00:03:00.000|B2", "00:00:30.000|Z", "00:01:00.000|A2"};
        // Equal times show that the sort is stable: A was in the list before A2 was appended, so
        // it stays ahead of it at 00:01:00.000, and likewise B ahead of B2 at 00:03:00.000. Z,
        // appended between them, moves to the front.
        QTest::newRow("no appends and sorts stably")
            << int(YesNoCancel::No)
            << QStringList{"00:00:30.000|Z", "00:01:00.000|A", "00:01:00.000|A2",
                           "00:03:00.000|B", "00:03:00.000|B2"};
        QTest::newRow("cancel keeps everything")
            << int(YesNoCancel::Cancel) << QStringList{"00:01:00.000|A", "00:03:00.000|B"};
    }

    void load_into_list_asks()
    {
        QFETCH(int, answer);
        QFETCH(QStringList, expected);
        set_state_to_keep();
        const QString file = path(QStringLiteral("new.txt"));
        QVERIFY(write_bytes(file, "3:00 B2\n0:30 Z\n1:00 A2\n"));
        ScriptedDialogs dialogs;
        dialogs.answer_file(file);
        // Both answers are given before the click, since one click runs through the file dialog
        // and the question.
        dialogs.answer_yes_no_cancel(YesNoCancel(answer));
        click(QStringLiteral("Load from TXT"));

        QCOMPARE(dialogs.calls().size(), 2);
        QCOMPARE(dialogs.calls()[1].kind, QStringLiteral("yes_no_cancel"));
        QCOMPARE(dialogs.calls()[1].title, QStringLiteral("Chapters Exist"));
        QCOMPARE(dialogs.calls()[1].text, QUESTION_TWO);
        // The file was already chosen when the question came, yet Cancel must leave the current
        // file and the status as they were too, not just the list.
        if (YesNoCancel(answer) == YesNoCancel::Cancel) {
            verify_state_kept();
            return;
        }
        QCOMPARE(chapter_rows(tab->chapters()), expected);
        QCOMPARE(tree_rows(tree()), expected);
        // A replaced list is the file's; an appended one is neither file's
        // and counts as modified.
        const bool replaced = YesNoCancel(answer) == YesNoCancel::Yes;
        QCOMPARE(tab->current_file(), replaced ? std::optional<QString>(file) : std::nullopt);
        QCOMPARE(tab->is_modified(), !replaced);
        // The count is that of the file, also when appending.
        QCOMPARE(status(), QStringLiteral("Loaded 3 chapters from new.txt"));
    }

    // A file holding only blank lines is no error: it loads as zero chapters, becomes the current
    // file and is reported with the count 0.
    void load_file_without_entries()
    {
        const QString file = path(QStringLiteral("blank.txt"));
        QVERIFY(write_bytes(file, "\n \r\n"));
        {
            ScriptedDialogs dialogs;
            dialogs.answer_file(file);
            tab->file_commands().load_from_txt();
            QCOMPARE(dialogs.calls().size(), 1);
            QVERIFY(tab->chapters().isEmpty());
            QCOMPARE(tab->current_file(), std::optional<QString>(file));
            QCOMPARE(status(), QStringLiteral("Loaded 0 chapters from blank.txt"));
        }
        // With chapters in the list the question comes even though the file has none to offer, and
        // Yes then empties the list.
        set_list({{"00:01:00.000", "A"}, {"00:03:00.000", "B"}});
        // A new object, so its calls are counted from 0 again; the one before it ended with the
        // block above.
        ScriptedDialogs dialogs;
        dialogs.answer_file(file);
        dialogs.answer_yes_no_cancel(YesNoCancel::Yes);
        tab->file_commands().load_from_txt();
        QCOMPARE(dialogs.calls().size(), 2);
        QCOMPARE(dialogs.calls()[1].text, QUESTION_TWO);
        QVERIFY(tab->chapters().isEmpty());
        QCOMPARE(row_count(tree()), 0);
        QCOMPARE(status(), QStringLiteral("Loaded 0 chapters from blank.txt"));
    }

    void load_refused_or_failing_changes_nothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // null: no file is made
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text"); // {path}: the chosen path
        QTest::newRow("single field") << "a.txt" << QByteArray("1:00 A\n\nAlone\n") << "warning"
                                      << "Warning" << "Invalid format on line 3:\nAlone";
        QTest::newRow("bad time") << "a.txt" << QByteArray("1:00 A\n  xx:10 B\n") << "error"
                                  << "Error" << "Invalid time format on line 2:\nxx:10";
        QTest::newRow("missing file") << "missing.txt" << QByteArray() << "error" << "Error"
                                      << "File not found:\n{path}";
        QTest::newRow("a folder") << "folder.txt" << QByteArray() << "error" << "Error"
                                  << "Failed to load file:\nIs a directory";
#ifdef Q_OS_UNIX
        // A FIFO is refused at once: nothing waits for a writer.
        QTest::newRow("a FIFO") << "x.txt" << QByteArray() << "error" << "Error"
                                << "Failed to load file:\nNot a regular file";
#endif
    }

    void load_refused_or_failing_changes_nothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(QString, kind);
        QFETCH(QString, title);
        QFETCH(QString, text);
        const QString file = path(name);
        // Null content leaves the path free, which the folder and FIFO rows need: mkdir and mkfifo
        // both fail on a name that is taken.
        if (!content.isNull())
            QVERIFY(write_bytes(file, content));
        if (name == QStringLiteral("folder.txt"))
            QVERIFY(QDir(dir->path()).mkdir(name));
#ifdef Q_OS_UNIX
        if (name == QStringLiteral("x.txt"))
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
#endif
        // The list must not be empty here. Otherwise no question could come up, and the check that
        // a refusal precedes it would prove nothing.
        set_state_to_keep();
        ScriptedDialogs dialogs;
        dialogs.answer_file(file);
        tab->file_commands().load_from_txt();

        QCOMPARE(dialogs.calls().size(), 2); // no question before a refusal
        // Call 0 is the open dialog. Call 1 would be the question about existing chapters if the
        // tab asked before reading the file.
        QCOMPARE(dialogs.calls()[1].kind, kind);
        QCOMPARE(dialogs.calls()[1].title, title);
        QCOMPARE(dialogs.calls()[1].text, text.replace(QStringLiteral("{path}"), file));
        verify_state_kept();
    }

    void cancelled_dialogs_change_nothing()
    {
        set_state_to_keep();
        ScriptedDialogs dialogs;
        dialogs.answer_file(QString());
        tab->file_commands().load_from_txt();
        dialogs.answer_file(QString());
        tab->file_commands().save_to_txt();
        // Two calls for two commands: each stopped at its file dialog, with no question or message
        // after it.
        QCOMPARE(dialogs.calls().size(), 2);
        QCOMPARE(dialogs.unexpected(), 0);
        verify_state_kept();
        // The cancelled save must not have created a file, not even an empty one.
        QVERIFY(QDir(dir->path()).isEmpty());
    }

    void save_writes_list_and_round_trips()
    {
        // The times are deliberately not in order: saving writes the list as it stands, so the
        // chapter at 10 seconds comes last in the file.
        set_list({{"00:00:30.000", "Z"}, {"01:02:03.004", "Two  words"}, {"00:00:10.000", "Late"}});
        const QString file = path(QStringLiteral("out.txt"));
        QVERIFY(write_bytes(file, "something much longer that was there before\n"));
        ScriptedDialogs dialogs;
        dialogs.answer_file(file);
        click(QStringLiteral("Save to TXT"));

        QCOMPARE(dialogs.calls().size(), 1); // nothing asked before replacing
        const auto &call = dialogs.calls()[0];
        QCOMPARE(call.kind, QStringLiteral("save"));
        QCOMPARE(call.title, QString());
        QCOMPARE(call.initial_dir, QString());
        QCOMPARE(call.initial_name, QString());
        QCOMPARE(call.default_extension, QStringLiteral(".txt"));
        // Text files first (Sorvane's own text), then the other formats.
        QCOMPARE(call.filters, sorvane::chapter_save_filters());
        QCOMPARE(call.filters.first(), TEXT_FILTERS.first());
        QCOMPARE(call.filters.last(), TEXT_FILTERS.last());
        QCOMPARE(read_bytes(file), lines_on_platform({"00:00:30.000 Z", "01:02:03.004 Two  words",
                                                    "00:00:10.000 Late"}));
        QCOMPARE(tab->current_file(), std::optional<QString>(file));
        QCOMPARE(status(), QStringLiteral("Saved 3 chapters to out.txt"));

        const QStringList saved = chapter_rows(tab->chapters());
        // The list is emptied before reading back; with chapters in it the load would ask a
        // question for which no answer was given.
        set_list({});
        dialogs.answer_file(file);
        click(QStringLiteral("Load from TXT"));
        QCOMPARE(chapter_rows(tab->chapters()), saved);
    }

    void empty_list_saves_nothing()
    {
        // A current file is set, so "Overwrite" has a target and the empty list alone must stop
        // it. The old content, compared at the end, shows that nothing was written.
        tab->set_current_file(path(QStringLiteral("kept.txt")));
        QVERIFY(write_bytes(*tab->current_file(), "00:00:01.000 Old\n"));
        ScriptedDialogs dialogs;
        click(QStringLiteral("Save to TXT"));
        QCOMPARE(status(), QStringLiteral("No chapters to save"));
        // Both commands give the same message, so the status is reset in between; otherwise the
        // second check would pass on the text left by the first.
        set_status(QStringLiteral("before"));
        click(QStringLiteral("Overwrite"));
        QCOMPARE(status(), QStringLiteral("No chapters to save"));
        QCOMPARE(dialogs.calls().size(), 0);
        QCOMPARE(read_bytes(*tab->current_file()), QByteArray("00:00:01.000 Old\n"));
    }

    void overwrite_needs_a_file()
    {
        // One chapter is needed to get past the "No chapters to save" answer and reach the missing
        // current file.
        set_list({{"00:01:00.000", "A"}});
        ScriptedDialogs dialogs;
        click(QStringLiteral("Overwrite"));
        QCOMPARE(status(),
                 QStringLiteral("No file loaded or saved yet - Please use 'Save to TXT' first"));
        QCOMPARE(dialogs.calls().size(), 0);
        QVERIFY(QDir(dir->path()).isEmpty());
    }

    void overwrite_writes_last_file_after_clear_all()
    {
        const QString file = path(QStringLiteral("list.txt"));
        QVERIFY(write_bytes(file, "0:10 Ten\n0:20 Twenty\n"));
        ScriptedDialogs dialogs;
        dialogs.answer_file(file);
        tab->file_commands().load_from_txt();
        // Answers the confirmation of "Clear All". Clearing empties the list but keeps the current
        // file, which is why "Overwrite" can still write to list.txt below.
        dialogs.answer_yes_no(true);
        click(QStringLiteral("Clear All"));
        QVERIFY(tab->chapters().isEmpty());
        entry_time()->setText(QStringLiteral("2:00"));
        entry_name()->setText(QStringLiteral("New"));
        click(QStringLiteral("Add Chapter"));
        click(QStringLiteral("Overwrite"));

        QCOMPARE(dialogs.calls().size(), 2); // the open dialog and "Confirm" only
        QCOMPARE(read_bytes(file), lines_on_platform({"00:02:00.000 New"}));
        QCOMPARE(status(), QStringLiteral("Overwritten: list.txt"));
        QCOMPARE(tab->current_file(), std::optional<QString>(file));

        // A file deleted meanwhile is made anew.
        QVERIFY(QFile::remove(file));
        // The folder still exists, so the file can be made again. With the folder gone too, the
        // same command reports an error, as write_failures_keep_everything() shows.
        tab->file_commands().overwrite_txt();
        QCOMPARE(read_bytes(file), lines_on_platform({"00:02:00.000 New"}));
        QCOMPARE(dialogs.calls().size(), 2);
    }

    // The two commands word the same failure differently: saving adds "(disk full?)", overwriting
    // does not. For a missing folder, saving passes on the system's message, while overwriting
    // says that the file may have been moved or deleted and names the path.
    void write_failures_keep_everything_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("situation");
        QTest::addColumn<QString>("text"); // {path}: the path written to
        QTest::newRow("save, missing folder")
            << "save" << "missing folder" << "File system error (disk full?):\nNo such file or directory";
        QTest::newRow("save, folder at the path")
            << "save" << "folder" << "File system error (disk full?):\nIs a directory";
        QTest::newRow("save, fails part-way")
            << "save" << "part-way" << "File system error (disk full?):\nFile too large";
        QTest::newRow("overwrite, folder gone")
            << "overwrite" << "missing folder"
            << "File not found. It may have been moved or deleted:\n{path}";
        QTest::newRow("overwrite, folder at the path")
            << "overwrite" << "folder" << "File system error:\nIs a directory";
        QTest::newRow("overwrite, fails part-way")
            << "overwrite" << "part-way" << "File system error:\nFile too large";
    }

    void write_failures_keep_everything()
    {
        QFETCH(QString, command);
        QFETCH(QString, situation);
        QFETCH(QString, text);
#ifndef Q_OS_UNIX
        if (situation == QStringLiteral("part-way"))
            QSKIP("needs a file size limit");
#endif
        // Twenty lines of about 30 bytes make some 610 bytes, well above the limit of 100 set
        // below, so the write begins and then fails. The number is padded to two digits: 7 gives
        // 00:00:07.000.
        ChapterList many;
        for (int i = 0; i < 20; ++i)
            many.append({QStringLiteral("00:00:%1.000").arg(i, 2, 10, QLatin1Char('0')),
                         QStringLiteral("Chapter number %1").arg(i)});
        set_list(many);
        const QStringList list_before = chapter_rows(tab->chapters());
        tab->set_current_file(path(QStringLiteral("previous.txt")));
        set_status(QStringLiteral("before"));

        QString target = path(QStringLiteral("target.txt"));
        if (situation == QStringLiteral("missing folder")) {
            // The folder is made and removed again, so the target's path points into a folder that
            // does not exist.
            QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("gone")));
            target = path(QStringLiteral("gone/target.txt"));
            QVERIFY(QDir(dir->path()).rmdir(QStringLiteral("gone")));
        } else if (situation == QStringLiteral("folder")) {
            QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("target.txt")));
        } else {
            QVERIFY(write_bytes(target, "00:00:00.000 Previous\n"));
        }
        // For "overwrite" the target has to be the current file. For "save" the current file stays
        // previous.txt, and the comparison at the end shows that a failed save does not switch to
        // the target.
        if (command == QStringLiteral("overwrite"))
            tab->set_current_file(target);
        const auto current_before = tab->current_file();

        ScriptedDialogs dialogs;
        {
            // The limit would also hit other files this process writes, so it ends with this
            // block, before the results are checked. The pointer stays null in the other
            // situations.
            std::unique_ptr<ScopedFileSizeLimit> limit;
            if (situation == QStringLiteral("part-way")) {
                limit = std::make_unique<ScopedFileSizeLimit>(100);
                // Without a limit in force the write would succeed, and the row would fail for a
                // reason that has nothing to do with the tab.
                QVERIFY(limit->active());
            }
            if (command == QStringLiteral("save")) {
                dialogs.answer_file(target);
                tab->file_commands().save_to_txt();
            } else {
                tab->file_commands().overwrite_txt();
            }
        }

        // Index of the error box among the calls: saving opens the file dialog first, so the box
        // is call 1; overwriting opens none, so it is call 0. Either way the box is the last call.
        const int box = command == QStringLiteral("save") ? 1 : 0;
        QCOMPARE(dialogs.calls().size(), box + 1);
        QCOMPARE(dialogs.calls()[box].kind, QStringLiteral("error"));
        QCOMPARE(dialogs.calls()[box].title, QStringLiteral("Error"));
        QCOMPARE(dialogs.calls()[box].text, text.replace(QStringLiteral("{path}"), target));
        QCOMPARE(chapter_rows(tab->chapters()), list_before);
        QCOMPARE(tab->current_file(), current_before);
        QCOMPARE(status(), QStringLiteral("before"));
        // The earlier content must survive whole: a failed write may leave neither a shortened
        // file nor a mix of old and new lines.
        if (situation == QStringLiteral("part-way"))
            QCOMPARE(read_bytes(target), QByteArray("00:00:00.000 Previous\n"));
    }

    void permission_failures()
    {
        // Permission bits do not bind root on Unix, so the refusals below can be seen only without
        // its privileges.
        SORVANE_RUN_WITHOUT_PRIVILEGES();
        set_list({{"00:01:00.000", "A"}, {"00:03:00.000", "B"}});
        set_status(QStringLiteral("before"));
        ScriptedDialogs dialogs;

        // Loading an unreadable file.
        const QString secret = path(QStringLiteral("secret.txt"));
        QVERIFY(write_bytes(secret, "0:10 Ten\n"));
        QVERIFY(QFile::setPermissions(secret, QFileDevice::WriteOwner));
        dialogs.answer_file(secret);
        tab->file_commands().load_from_txt();
        // The calls add up over the whole test: 2 after this load (dialog and error), 3 after the
        // overwrite (error only), 5 after the refused save (dialog and error) and 6 after the last
        // save (dialog only).
        QCOMPARE(dialogs.calls().size(), 2);
        QCOMPARE(dialogs.calls()[1].text, QStringLiteral("Permission denied:\n") + secret);

        // Overwriting a read-only file.
        const QString locked = path(QStringLiteral("locked.txt"));
        QVERIFY(write_bytes(locked, "00:00:00.000 Old\n"));
        QVERIFY(QFile::setPermissions(locked, QFileDevice::ReadOwner));
        tab->set_current_file(locked);
        tab->file_commands().overwrite_txt();
        QCOMPARE(dialogs.calls().size(), 3);
        QCOMPARE(dialogs.calls()[2].text, QStringLiteral("Permission denied. Cannot write to:\n") + locked);
        QCOMPARE(read_bytes(locked), QByteArray("00:00:00.000 Old\n"));

        // Saving into a folder that takes no new files.
        const QString closed = path(QStringLiteral("closed"));
        QVERIFY(QDir(dir->path()).mkdir(QStringLiteral("closed")));
        const QString writable = closed + QStringLiteral("/writable.txt");
        // This file has to exist before the folder is closed, as afterwards no new one can be made
        // there.
        QVERIFY(write_bytes(writable, "a longer content that was there before\n"));
        // Set up before the permissions change and kept to the end of the test: entries of a
        // folder without write permission cannot be removed, which would hinder deleting the
        // temporary folder.
        PermissionsRestorer restore_closed(closed);
        // Read and execute without write: files in the folder can still be reached and opened, but
        // none can be added.
        QVERIFY(QFile::setPermissions(closed, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        // Proves the setup itself: if this write went through, the refusal expected next would not
        // come from the folder.
        QVERIFY2(!write_bytes(closed + QStringLiteral("/probe"), "x"), "the folder still takes new files");
        const QString refused = closed + QStringLiteral("/new.txt");
        dialogs.answer_file(refused);
        tab->file_commands().save_to_txt();
        QCOMPARE(dialogs.calls().size(), 5);
        QCOMPARE(dialogs.calls()[4].text, QStringLiteral("Permission denied. Cannot write to:\n") + refused);
        // Still the file of the overwrite step: the refused save has not made new.txt the current
        // one.
        QCOMPARE(tab->current_file(), std::optional<QString>(locked));
        QCOMPARE(status(), QStringLiteral("before"));

        // A writable file in that folder is written in place.
        dialogs.answer_file(writable);
        tab->file_commands().save_to_txt();
        QCOMPARE(dialogs.calls().size(), 6);
        // The old content is 39 bytes, longer than the two new lines of 14 characters plus line
        // end. Writing in place must therefore cut the rest off, or the tail of the old text would
        // remain after chapter B.
        QCOMPARE(read_bytes(writable), lines_on_platform({"00:01:00.000 A", "00:03:00.000 B"}));
        QCOMPARE(status(), QStringLiteral("Saved 2 chapters to writable.txt"));
    }
};

QTEST_MAIN(TestCreatorTextCommands)
#include "test_creator_text_commands.moc"
