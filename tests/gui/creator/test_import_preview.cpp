// The import preview: the dialog on its own (its lines, its choice of
// format, OK), and the Creator's loads and pastes through it.

#include "core/formats/chapter_reading.h"
#include "core/document/chapter_document.h"
#include "core/formats/chapter_writing.h"
#include "gui/creator/chapter_creator_tab.h"
#include "gui/creator/creator_paste_commands.h"
#include "gui/creator/creator_file_commands.h"
#include "gui/creator/import_preview_dialog.h"
#include "scripted_dialogs.h"
#include "tab_fixture.h"
#include "test_helpers.h"

#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>
#include <QUrl>

using namespace sorvane;
using namespace sorvane::testing;

namespace {

// A description as people write it: prose around the chapters, a line that
// only looks like a time.
const QString DESCRIPTION = QStringLiteral("In this episode:\n"
                                           "0:00 - Intro\n"
                                           "16:9 version on the website\n"
                                           "5:30 - Interview\n"
                                           "42:10 - Listener mail\n"
                                           "\n"
                                           "Thanks for listening!");
// What chapter_rows gives for DESCRIPTION, each row as "time|name": "5:30 - Interview" becomes
// "00:05:30.000|Interview", with the time padded and the separator dropped. The 16:9 line and the
// prose leave no row. The dialog test and the paste test both compare with this list.
const QStringList DESCRIPTION_ROWS{"00:00:00.000|Intro", "00:05:30.000|Interview",
                                   "00:42:10.000|Listener mail"};

// Sorvane's own reader keeps "- Part" as a name, YouTube's a separator: two
// lists, the user chooses.
const QString AMBIGUOUS = QStringLiteral("0:00 Intro\n1:00 - Part\n2:00 End");

// Asks the model for its display data, so the tests see what a view would show. A cell without
// data turns into an empty string, which is why comparing with QString() checks that a cell is
// blank.
QString cell(const ImportPreviewModel *model, int row, int column)
{
    return model->data(model->index(row, column)).toString();
}

// The outcome column, row by row.
QStringList outcomes(const ImportPreviewModel *model)
{
    QStringList shown;
    for (int row = 0; row < model->rowCount(); ++row)
        shown << cell(model, row, ImportPreviewModel::OutcomeColumn);
    return shown;
}

// Strips the outcomes down to their kinds, so the paste test can check how the lines were
// classified without depending on the wording.
QList<ChapterLineOutcome::Kind> kinds(const QList<ChapterLineOutcome> &lines)
{
    QList<ChapterLineOutcome::Kind> result;
    for (const ChapterLineOutcome &line : lines)
        result << line.kind;
    return result;
}

} // namespace

// The dialog tests need no tab and leave the fixture's tab null; the paste and drop tests open one
// themselves. The temporary directory belongs to the test object, so it outlives the single tests
// and goes with the dropped files at the end.
class TestImportPreview : public QObject, TabFixture<ChapterCreatorTab> {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    // Runs after each test and each data row, also when a failed check has left the test early.
    // The dialog tests have no tab to close, hence the condition.
    void cleanup()
    {
        if (tab)
            close_tab();
    }

    void dialog_shows_each_line()
    {
        ImportPreviewDialog dialog;
        dialog.set_text(DESCRIPTION);
        const ImportPreviewModel *model = dialog.model();
        // One row per line of the text, the blank one included, whether or not it gives a chapter.
        QCOMPARE(model->rowCount(), 7);
        QCOMPARE(outcomes(model),
                 (QStringList{"Prose (skipped)", "Chapter 1",
                              "Not read: 16:9 is no time such as 1:23 or 1:02:03", "Chapter 2",
                              "Chapter 3", "", "Prose (skipped)"}));
        QCOMPARE(cell(model, 2, ImportPreviewModel::LineColumn), QStringLiteral("3"));
        QCOMPARE(cell(model, 2, ImportPreviewModel::TextColumn),
                 QStringLiteral("16:9 version on the website"));
        // Row 3 is the second chapter: the lines above it take rows, but only "0:00 - Intro" takes
        // a chapter number.
        QCOMPARE(cell(model, 3, ImportPreviewModel::TimeColumn), QStringLiteral("00:05:30.000"));
        QCOMPARE(cell(model, 3, ImportPreviewModel::NameColumn), QStringLiteral("Interview"));
        QCOMPARE(cell(model, 2, ImportPreviewModel::TimeColumn), QString());
        // The counts add up to six for seven rows, because the blank line is in none of them.
        QCOMPARE(dialog.summary(), QStringLiteral("3 chapters, 1 line not read, 2 lines skipped"));
        // Only YouTube's reader reads the prose: nothing to choose.
        QCOMPARE(dialog.format_box()->count(), 1);
        QCOMPARE(dialog.format_box()->currentText(), QStringLiteral("YouTube description"));
        QVERIFY(!dialog.format_box()->isEnabled());
        // The dialog is never run with exec(): accept() is called directly, and the reading must
        // still be there afterwards.
        dialog.accept();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(chapter_rows(dialog.read().chapters), DESCRIPTION_ROWS);
    }

    // Choosing another format in the box reads the text again; OK takes
    // that reading.
    void dialog_reads_again_as_the_format_chosen()
    {
        ImportPreviewDialog dialog;
        dialog.set_text(AMBIGUOUS);
        QLabel *note = dialog.findChild<QLabel *>(QStringLiteral("note"));
        // The dialog is never shown, so isVisible() would be false whatever the note's state.
        // isHidden() tells whether the note itself was hidden explicitly.
        QVERIFY(note && !note->isHidden());
        QVERIFY(note->text().endsWith(QStringLiteral("Choose the format to read it as.")));
        QComboBox *box = dialog.format_box();
        QCOMPARE(box->count(), 2);
        QVERIFY(box->isEnabled());
        // Sorvane's reading is the one in force before any choice, and in it the second line keeps
        // its dash.
        QCOMPARE(box->currentText(), QStringLiteral("Sorvane chapter text"));
        QCOMPARE(cell(dialog.model(), 1, ImportPreviewModel::NameColumn), QStringLiteral("- Part"));

        const int youtube = box->findText(QStringLiteral("YouTube description"));
        QVERIFY(youtube >= 0);
        box->setCurrentIndex(youtube);
        // Qt emits activated only when a user picks an entry, not for setCurrentIndex(), so the
        // test emits it by hand to stand for the pick.
        emit box->activated(youtube);
        QCOMPARE(dialog.read().format, std::optional(ChapterFormat::YouTube));
        // The same line as before, "1:00 - Part", now gives "Part" because the dash is read as a
        // separator. The model must show the new reading, not just the result of read().
        QCOMPARE(cell(dialog.model(), 1, ImportPreviewModel::NameColumn), QStringLiteral("Part"));
        QCOMPARE(outcomes(dialog.model()), (QStringList{"Chapter 1", "Chapter 2", "Chapter 3"}));
        dialog.accept();
        QCOMPARE(chapter_rows(dialog.read().chapters),
                 (QStringList{"00:00:00.000|Intro", "00:01:00.000|Part", "00:02:00.000|End"}));
        // The chosen format must also be recorded in the reading's source, separately from the
        // format field checked above.
        QCOMPARE(dialog.read().source.format, std::optional(ChapterFormat::YouTube));
    }

    // Marker files: a bookmark's line shown without its thumbnail's data;
    // what the EDL reader assumed (frame rate, the timeline's first hour)
    // said above the lines.
    void dialog_shows_what_marker_readers_assume_and_keep()
    {
        ImportPreviewDialog dialog;
        // 20 characters repeated 20 times make 400 hex digits, two to a byte: the 200 bytes named
        // in the shortened line below.
        const QString thumbnail = QStringLiteral("28000000480000003600").repeated(20);
        // Here the reading is made outside and handed over; set_text() further down makes the
        // dialog read a text itself. Both must fill the same model.
        dialog.set_read(read_chapters(
            QStringLiteral("[Bookmark]\r\n0=1500*Intro*%1\r\n1=60000*Main*\r\n").arg(thumbnail).toUtf8()));
        QLabel *note = dialog.findChild<QLabel *>(QStringLiteral("note"));
        QVERIFY(note && note->isHidden());
        const ImportPreviewModel *model = dialog.model();
        // The section heading has a row with an empty outcome, so the first chapter is on row 1
        // and not on row 0.
        QCOMPARE(outcomes(model), (QStringList{"", "Chapter 1", "Chapter 2"}));
        QCOMPARE(cell(model, 1, ImportPreviewModel::TextColumn),
                 QString::fromUtf8("0=1500*Intro*… (thumbnail, 200 bytes)"));
        QCOMPARE(cell(model, 2, ImportPreviewModel::TextColumn), QStringLiteral("1=60000*Main*"));
        // Kept with the chapter all the same.
        QCOMPARE(dialog.read().chapters[0].origin.fields.value(QLatin1String("thumbnail")).toString(),
                 thumbnail);

        // A second text in the same dialog replaces the first. The note and model pointers taken
        // above are used again, so the dialog must keep both objects when it reads anew.
        dialog.set_text(QStringLiteral("TITLE: Show\nFCM: NON-DROP FRAME\n"
                                       "* LOC: 01:00:01:12 RED Intro\n* LOC: 01:05:00:00 BLUE Talk\n"));
        QVERIFY(!note->isHidden());
        QCOMPARE(note->text(),
                 QStringLiteral("Timecodes read at 25 frames a second: the EDL does not say its frame "
                                "rate (no frame number above 24).\nTimes counted from 01:00:00:00, "
                                "where the timeline starts."));
        QCOMPARE(outcomes(model), (QStringList{"", "", "Chapter 1", "Chapter 2"}));
        // 01:00:01:12 less the start at 01:00:00:00 leaves 1 second and 12 frames; at 25 frames a
        // second, 12 / 25 is 0.480 s.
        QCOMPARE(cell(model, 2, ImportPreviewModel::TimeColumn), QStringLiteral("00:00:01.480"));
        QCOMPARE(dialog.summary(), QStringLiteral("2 chapters"));
    }

    // A format that says no lines (JSON): one row per chapter.
    void dialog_sums_up_chapters_without_lines()
    {
        const ChapterList list{{"00:00:00.000", "One"}, {"00:02:00.000", "Two"}};
        ImportPreviewDialog dialog;
        // The JSON comes from the program's own writer, so the test follows any change in how it
        // is laid out.
        dialog.set_text(QString::fromUtf8(write_chapters_as(ChapterFormat::PodcastJson, list)));
        QCOMPARE(dialog.read().format, std::optional(ChapterFormat::PodcastJson));
        QCOMPARE(dialog.model()->rowCount(), 2);
        QCOMPARE(outcomes(dialog.model()), (QStringList{"Chapter 1", "Chapter 2"}));
        // With no line known for the chapter, the line column stays blank instead of showing a
        // made-up number.
        QCOMPARE(cell(dialog.model(), 1, ImportPreviewModel::LineColumn), QString());
        QCOMPARE(cell(dialog.model(), 1, ImportPreviewModel::NameColumn), QStringLiteral("Two"));
    }

    // Ctrl+V of a description: the preview first, with what became of each
    // line; OK puts the chapters in as one step, Cancel changes nothing.
    void paste_shows_the_preview_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<bool>("list_before");
        QTest::newRow("OK") << true << false;
        QTest::newRow("OK, appended to a list") << true << true;
        QTest::newRow("Cancel") << false << false;
        QTest::newRow("Cancel with a list") << false << true;
    }

    // The answers are queued before the paste, because the paste asks its questions while it runs.
    // Each data row combines OK or Cancel with an empty or a filled list.
    void paste_shows_the_preview()
    {
        QFETCH(bool, ok);
        QFETCH(bool, list_before);
        QVERIFY(open_tab(false));
        const ChapterList before{{"01:00:00.000", "Earlier"}};
        if (list_before)
            tab->set_chapters(before);
        // Taken after the list is set up, so the comparisons below count just the steps the paste
        // adds, whatever set_chapters() did to the stack.
        const int steps = tab->undo_stack()->count();
        ScriptedDialogs dialogs;
        if (ok)
            dialogs.answer_preview_ok();
        else
            dialogs.answer_preview_cancel();
        // The question whether to replace or append comes after OK and when there are chapters
        // already. In the other three cases no answer is queued for it, so asking would count as
        // unexpected.
        if (ok && list_before)
            dialogs.answer_yes_no_cancel(YesNoCancel::No); // append
        tab->paste_commands().paste_chapters(DESCRIPTION);
        QCOMPARE(dialogs.unexpected(), 0);
        // An answer left over would mean that a question was not asked, for example the one about
        // appending.
        QCOMPARE(dialogs.unused_answers(), 0);
        // first() must not be called on an empty list, so this check has to stay ahead of it.
        QVERIFY(!dialogs.calls().isEmpty());
        const DialogCall &preview = dialogs.calls().first();
        QCOMPARE(preview.kind, QStringLiteral("preview"));
        QCOMPARE(preview.format, QStringLiteral("YouTube description"));
        using Kind = ChapterLineOutcome::Kind;
        // The preview must also hold the lines that give no chapter. The blank line counts as
        // structure, not as prose.
        QCOMPARE(kinds(preview.lines), (QList<Kind>{Kind::Prose, Kind::Chapter, Kind::NotRead,
                                                    Kind::Chapter, Kind::Chapter, Kind::Structure,
                                                    Kind::Prose}));
        // After Cancel the preview must be the last question: no asking about a list that will not
        // change.
        if (!ok) {
            QCOMPARE(dialogs.calls().size(), 1);
            QCOMPARE(tab->chapters(), list_before ? before : ChapterList());
            QCOMPARE(tab->undo_stack()->count(), steps);
            return;
        }
        // The result is in time order, not in order of arrival: "Earlier" at 01:00:00 was there
        // first but comes after the pasted "Listener mail" at 00:42:10.
        QStringList expected = DESCRIPTION_ROWS;
        if (list_before)
            expected.append(chapter_rows(before));
        QCOMPARE(chapter_rows(tab->chapters()), expected);
        // Three chapters go in as a single step, so the one undo below must bring back the list as
        // it was.
        QCOMPARE(tab->undo_stack()->count(), steps + 1);
        tab->undo_stack()->undo();
        QCOMPARE(tab->chapters(), list_before ? before : ChapterList());
    }

    // The text two formats read differently: the preview offers both, and
    // the one chosen is what goes into the list.
    void paste_of_an_ambiguous_text_offers_the_choice()
    {
        QVERIFY(open_tab(false));
        ScriptedDialogs dialogs;
        dialogs.answer_preview_as(ChapterFormat::YouTube);
        tab->paste_commands().paste_chapters(AMBIGUOUS);
        QCOMPARE(dialogs.unexpected(), 0);
        QCOMPARE(dialogs.calls().size(), 1);
        const DialogCall &preview = dialogs.calls().first();
        QCOMPARE(preview.kind, QStringLiteral("preview"));
        // The order matters as well: the format read first comes first, though the scripted answer
        // picks the second.
        QCOMPARE(preview.choices,
                 (QStringList{"Sorvane chapter text", "YouTube description"}));
        QVERIFY(preview.text.endsWith(QStringLiteral("Choose the format to read it as.")));
        QCOMPARE(chapter_rows(tab->chapters()),
                 (QStringList{"00:00:00.000|Intro", "00:01:00.000|Part", "00:02:00.000|End"}));
    }

    // Sorvane's own text goes straight in, as a copied list does.
    void own_text_goes_straight_in()
    {
        // No answer is queued, and the count of calls must stay at zero: the text may not bring up
        // any dialog.
        QVERIFY(open_tab(false));
        ScriptedDialogs dialogs;
        tab->paste_commands().paste_chapters(QStringLiteral("00:00:00.000 Intro\n00:01:00.250 Part\n"));
        QCOMPARE(dialogs.calls().size(), 0);
        QCOMPARE(tab->chapters().size(), 2);
    }

    // A file dropped on the list: the preview first; OK loads it as a load
    // does (the list is the file's, in the format chosen), Cancel leaves
    // everything as it was.
    void dropped_file_shows_the_preview_data()
    {
        // One number carries all three kinds of answer. This works as long as no ChapterFormat has
        // the value -1 or -2.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("answer"); // -1 OK, -2 Cancel, else the format chosen
        QTest::addColumn<QString>("shown"); // the format shown first
        QTest::addColumn<QStringList>("chapters");

        // Two cues and a note: each cue's start and text make a chapter, while the end times and
        // the note do not appear in the expected rows.
        const QByteArray vtt = "WEBVTT\n\nNOTE by hand\n\n00:00:00.000 --> 00:01:00.000\nIntro\n\n"
                               "00:01:00.000 --> 00:03:00.000\nEnd\n";
        QTest::newRow("WebVTT, OK") << "episode.vtt" << vtt << -1 << "WebVTT chapters"
                                    << QStringList{"00:00:00.000|Intro", "00:01:00.000|End"};
        QTest::newRow("WebVTT, Cancel") << "episode.vtt" << vtt << -2 << "WebVTT chapters"
                                        << QStringList();
        // The format shown first and the format chosen differ here, so the row tells a load that
        // follows the choice from one that keeps the first reading.
        QTest::newRow("ambiguous, read as YouTube")
            << "episode.txt" << AMBIGUOUS.toUtf8() << int(ChapterFormat::YouTube)
            << "Sorvane chapter text"
            << QStringList{"00:00:00.000|Intro", "00:01:00.000|Part", "00:02:00.000|End"};
    }

    void dropped_file_shows_the_preview()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(int, answer);
        QFETCH(QString, shown);
        QFETCH(QStringList, chapters);
        QVERIFY(open_tab(false));
        // Written anew for each data row; both WebVTT rows use the same path.
        const QString file = dir.filePath(name);
        QVERIFY(write_bytes(file, bytes));
        ScriptedDialogs dialogs;
        if (answer == -1)
            dialogs.answer_preview_ok();
        else if (answer == -2)
            dialogs.answer_preview_cancel();
        else
            dialogs.answer_preview_as(ChapterFormat(answer));
        tab->open_dropped({QUrl::fromLocalFile(file)});
        QCOMPARE(dialogs.unexpected(), 0);
        QCOMPARE(dialogs.calls().size(), 1);
        QCOMPARE(dialogs.calls().first().kind, QStringLiteral("preview"));
        QCOMPARE(dialogs.calls().first().format, shown);
        if (answer == -2) {
            QVERIFY(tab->chapters().isEmpty());
            QCOMPARE(tab->undo_stack()->count(), 0);
            QCOMPARE(tab->current_file(), std::optional<QString>());
            // The OK row before this one loaded the same path, so the check holds only if no entry
            // for it carries over from that row's tab.
            QVERIFY(!tab->file_commands().recent_files().contains(QFileInfo(file).absoluteFilePath()));
            return;
        }
        QCOMPARE(chapter_rows(tab->chapters()), chapters);
        QCOMPARE(tab->current_file(), std::optional<QString>(file));
        // With plain OK the format is the one detected. WebVTT is fixed here because the only OK
        // row is a WebVTT file; an OK row of another format needs this line changed.
        const ChapterFormat read_as =
            answer == -1 ? ChapterFormat::WebVtt : ChapterFormat(answer);
        QCOMPARE(tab->document()->format(), std::optional(read_as));
        // The load is an undoable step and yet leaves the tab unmodified: the list is exactly what
        // the file gave in the chosen format.
        QVERIFY(!tab->is_modified());
        QCOMPARE(tab->undo_stack()->count(), 1);
    }
};

QTEST_MAIN(TestImportPreview)
#include "test_import_preview.moc"
