#include "core/mp4/mp4box_locator.h"
#include "core/settings/settings.h"
#include "gui/app/main_window.h"
#include "gui/creator/chapter_creator_tab.h"
#include "gui/creator/creator_mp4_commands.h"
#include "gui/extractor/chapter_extractor_tab.h"
#include "gui/remover/chapter_remover_tab.h"
#include "gui/settings/settings_dialog.h"
#include "scripted_dialogs.h"
#include "standin.h"
#include "widget_helpers.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <optional>

using namespace sorvane;
using sorvane::testing::Mp4BoxStandIn;
using sorvane::testing::ScriptedDialogs;

namespace {

// The longest wait for a program to answer. It must stay well above the dialog's own time limit,
// 300 ms in the test that sets one, so that the dialog gives up first.
constexpr int RUN_TIMEOUT_MS = 20000;

// A program that is no MP4Box: a shell script.
bool write_script(const QString &path, const QByteArray &body)
{
    // The file has to exist before its permissions can be set, and without the execute permission
    // it could not be started at all.
    return testing::write_bytes(path, "#!/bin/sh\n" + body)
           && QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Clicks "Test" and waits until the answer is there.
bool run_test(SettingsDialog &dialog)
{
    QPushButton *test = testing::find_button(&dialog, QStringLiteral("Test"));
    if (!test)
        return false;
    test->click();
    // Relies on the button being disabled while the program runs and enabled again with the
    // answer. If a click left it enabled, this would return at once and the caller would read an
    // old result. A timeout gives false.
    return QTest::qWaitFor([test] { return test->isEnabled(); }, RUN_TIMEOUT_MS);
}

} // namespace

// Only the stored settings carry over from one test to the next, which is why init() clears them.
class TestSettingsDialog : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        // Must come before clear(), which wipes the store. If the path lacks the marker of Qt's
        // test mode, init() ends here and the settings it found are left alone.
        QVERIFY2(QSettings().fileName().contains(QStringLiteral(".qttest")),
                 qPrintable(QSettings().fileName()));
        QSettings().clear();
    }

    void browse_sets_the_field()
    {
        ScriptedDialogs dialogs;
        SettingsDialog dialog;
        // A value that differs from the answer, so the check after the first click proves that
        // Browse replaced it.
        dialog.mp4box_field()->setText(QStringLiteral("/before/mp4box"));
        QPushButton *browse = testing::find_button(&dialog, QStringLiteral("Browse…"));
        QVERIFY(browse);
        dialogs.answer_file(QStringLiteral("/opt/gpac/bin/MP4Box"));
        dialogs.answer_file(QString()); // cancelled
        browse->click();
        QCOMPARE(dialog.mp4box_field()->text(), QDir::toNativeSeparators("/opt/gpac/bin/MP4Box"));
        // This click gets the cancelled answer, and the path from the first one has to stay.
        browse->click();
        QCOMPARE(dialog.mp4box_field()->text(), QDir::toNativeSeparators("/opt/gpac/bin/MP4Box"));
        QCOMPARE(dialogs.calls().size(), 2);
        QCOMPARE(dialogs.calls()[0].kind, QStringLiteral("open"));
        QCOMPARE(dialogs.calls()[0].title, QStringLiteral("Choose MP4Box"));
        // Every file shows: MP4Box has no extension outside Windows.
        QCOMPARE(dialogs.calls()[0].filters.last().name, QStringLiteral("All files"));
#ifndef Q_OS_WIN
        QCOMPARE(dialogs.calls()[0].filters.last().pattern, QStringLiteral("*"));
#endif
        QCOMPARE(dialogs.unexpected(), 0);
    }

    void test_shows_the_version_data()
    {
        QTest::addColumn<QString>("source");
        QTest::newRow("the stand-in in the field") << "stand-in path";
        QTest::newRow("the stand-in found (empty field)") << "stand-in found";
        QTest::newRow("the real MP4Box found (empty field)") << "real found";
    }

    void test_shows_the_version()
    {
        QFETCH(QString, source);
        std::optional<Mp4BoxStandIn> standin;
        QString program;
        QString expected = QStringLiteral("MP4Box - GPAC version 2.4-revstandin");
        if (source == QLatin1String("real found")) {
            const Result<QString> real = locate_mp4box(default_mp4box_search());
            if (!real)
                QSKIP("no real MP4Box on the search path");
            program = real.value();
            // What the program itself says first.
            QProcess process;
            process.start(program, {QStringLiteral("-version")});
            QVERIFY(process.waitForFinished(RUN_TIMEOUT_MS));
            // The version is read from standard error, and section() with 0, 0 keeps the first
            // line only. This line, taken from the program directly, is what the dialog has to
            // show.
            expected = QString::fromLocal8Bit(process.readAllStandardError()).section(QLatin1Char('\n'), 0, 0);
            QVERIFY2(expected.startsWith(QStringLiteral("MP4Box - GPAC version ")), qPrintable(expected));
        } else {
            standin.emplace(QStringLiteral("MP4Box"));
            program = standin->program();
        }
        SettingsDialog dialog;
        if (source == QLatin1String("stand-in path"))
            dialog.mp4box_field()->setText(program);
        else
            QCOMPARE(dialog.mp4box_field()->placeholderText(),
                     QStringLiteral("Automatic: ") + QDir::toNativeSeparators(program));
        QVERIFY(run_test(dialog));
        QCOMPARE(dialog.test_result()->text(), expected);
        // Exactly one run, with "-version" as its only argument: filling or showing the field must
        // not start the program.
        if (standin)
            QCOMPARE(standin->invocations(), QList<QStringList>{{QStringLiteral("-version")}});
    }

    void unusable_program_shows_why_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("script"); // empty: none made
        QTest::addColumn<QString>("expected");  // {path}: the program's path
        // Nothing is created in this row. It is the only one without a script, so it also runs
        // where shell scripts do not.
        QTest::newRow("missing")
            << "gone/MP4Box" << QByteArray()
            << "MP4Box was not found.\nLooked for:\n  {path}\n";
        QTest::newRow("not a program")
            << "MP4Box" << QByteArray("plain")
            << "MP4Box cannot be started: Permission denied: '{path}'";
        QTest::newRow("another program failing")
            << "ls" << QByteArray("echo \"ls: invalid option -- 'e'\" >&2\nexit 2\n")
            << "Not MP4Box, or it failed (-version: exit status 2).\nls: invalid option -- 'e'";
        QTest::newRow("another program without a version")
            << "true" << QByteArray("echo hello\n")
            << "Not MP4Box, or it failed (-version: no version line).\nhello";
        // exec replaces the shell with sleep, so the process the dialog stops is the sleeping one
        // and no child is left behind. The 0.3 seconds are the 300 ms set in the test.
        QTest::newRow("a program that never answers")
            << "hangs" << QByteArray("exec sleep 60\n")
            << "No answer within 0.3 seconds: stopped. Is this MP4Box?";
    }

    void unusable_program_shows_why()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, script);
        QFETCH(QString, expected);
#ifndef Q_OS_UNIX
        if (!script.isEmpty())
            QSKIP("the programs here are shell scripts");
#endif
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString program = dir.filePath(name);
        // "plain" is a marker and not a script body: the file is written without execute
        // permission, which leads to the "Permission denied" row.
        if (script == "plain")
            QVERIFY(testing::write_bytes(program, "#!/bin/sh\n"));
        else if (!script.isEmpty())
            QVERIFY(write_script(program, script));
        // The temporary folder is known only now, so the rows hold a placeholder for the path.
        expected.replace(QStringLiteral("{path}"), QDir::toNativeSeparators(program));

        SettingsDialog dialog;
        dialog.set_test_time_limit_ms(300);
        dialog.mp4box_field()->setText(program);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(run_test(dialog));
        // Only the beginning is compared, so a message may go on, for instance with further places
        // that were searched.
        QVERIFY2(dialog.test_result()->text().startsWith(expected),
                 qPrintable(dialog.test_result()->text()));
        // The script would sleep for 60 seconds, so an answer in under 10 shows that the dialog
        // did not wait for its end.
        QVERIFY2(clock.elapsed() < 10000, "the program was not stopped");
        // Another program in the field: the answer goes.
        dialog.mp4box_field()->setText(program + QLatin1Char('x'));
        QCOMPARE(dialog.test_result()->text(), QString());
    }

    // Chosen with OK (never with Cancel), kept, shown again, and started by
    // every tab whose program is not set otherwise.
    void chosen_program_is_remembered_and_used_by_the_tabs()
    {
        Mp4BoxStandIn standin;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The space in the folder name checks that the path survives being saved and started as
        // one piece.
        const QString chosen = dir.filePath(QStringLiteral("GPAC 2/MP4Box"));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("GPAC 2")));
        QVERIFY(QFile::copy(standin.program(), chosen));
        // Only the chosen copy can answer and log now; another MP4Box that
        // the tabs might find logs nothing.
        QVERIFY(QFile::remove(standin.program()));

        MainWindow window;
        QToolButton *button = window.settings_button();
        QVERIFY(button);
        QCOMPARE(button->text(), QStringLiteral("Settings…"));
        QCOMPARE(window.tabs()->cornerWidget(Qt::TopRightCorner), button);
        // A closed dialog is destroyed, and QPointer then turns null by itself. Wait for that
        // before opening the next one, or findChild() could return the old dialog.
        const auto open = [&]() -> QPointer<SettingsDialog> {
            button->click();
            return window.findChild<SettingsDialog *>();
        };
        const auto press = [](SettingsDialog *dialog, QDialogButtonBox::StandardButton which) {
            dialog->findChild<QDialogButtonBox *>()->button(which)->click();
        };

        QPointer<SettingsDialog> dialog = open();
        QVERIFY(dialog);
        QVERIFY(dialog->isVisible());
        QCOMPARE(dialog->mp4box_field()->text(), QString());
        dialog->mp4box_field()->setText(chosen);
        press(dialog, QDialogButtonBox::Cancel);
        QTRY_VERIFY(dialog.isNull());
        // The field held the path when Cancel was pressed, and none of it may reach the settings.
        QCOMPARE(Settings::mp4box_program(), QString());

        dialog = open();
        QVERIFY(dialog);
        // Two spaces before the path and one after it: the stored value has to be the bare path.
        dialog->mp4box_field()->setText(QStringLiteral("  ") + chosen + QStringLiteral(" "));
        press(dialog, QDialogButtonBox::Ok);
        QTRY_VERIFY(dialog.isNull());
        QCOMPARE(Settings::mp4box_program(), chosen);
        // A new dialog starts from the stored value, not from what an earlier one had in its
        // field.
        dialog = open();
        QVERIFY(dialog);
        QCOMPARE(dialog->mp4box_field()->text(), chosen);
        press(dialog, QDialogButtonBox::Cancel);
        QTRY_VERIFY(dialog.isNull());

        const QString input = dir.filePath(QStringLiteral("movie.mp4"));
        QVERIFY(testing::write_bytes(input, testing::make_test_mp4({{0, "Old"}})));
        ScriptedDialogs dialogs;
        // One new run, the write from the input.
        const auto wrote_from_input = [&](qsizetype runs_before) {
            const QList<QStringList> runs = standin.invocations();
            // The log only grows, so the new run sits at index runs_before: with 3 runs before
            // there must now be 4, and runs[3] has to name the input. The size is checked first,
            // which keeps the index in range.
            return runs.size() == runs_before + 1 && runs[runs_before].contains(input);
        };
        qsizetype runs = standin.invocations().size();
        dialogs.answer_file(input);
        dialogs.answer_yes_no(true); // "Existing Chapters Found"
        window.creator_tab()->set_chapters({{QStringLiteral("00:00:01.000"), QStringLiteral("Intro")}});
        QCoro::waitFor(window.creator_tab()->mp4_commands().add_chapters_to_mp4());
        QVERIFY2(wrote_from_input(runs), qPrintable(dialogs.summary()));
        // The Extractor reads the file itself: MP4Box does not run.
        runs = standin.invocations().size();
        dialogs.answer_file(input);
        dialogs.answer_file(QString()); // no text file saved
        QCoro::waitFor(window.extractor_tab()->extract_chapters());
        // The count is unchanged after the Extractor, so it still serves as the starting point for
        // the Remover's check below.
        QCOMPARE(standin.invocations().size(), runs);
        dialogs.answer_file(input);
        QCoro::waitFor(window.remover_tab()->remove_chapters());
        QVERIFY2(wrote_from_input(runs), qPrintable(dialogs.summary()));
        QCOMPARE(dialogs.unexpected(), 0);
        // An error box would not change the number of runs, so the dialogs are looked through for
        // one as well.
        for (const testing::DialogCall &call : dialogs.calls())
            QVERIFY2(call.kind != QLatin1String("error"), qPrintable(dialogs.summary()));
    }
};

// Written out because the test mode and the organization name have to be set before the first
// QSettings object, which derives its file from them. The result of qExec() becomes the exit
// status, so failed tests make the program fail.
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The settings of a test program, never the user's.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setOrganizationName(QStringLiteral("SorvaneTests"));
    TestSettingsDialog test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_settings_dialog.moc"
