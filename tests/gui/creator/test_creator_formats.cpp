// The chapter formats through the Creator: load and paste each readable
// format, save as each writable one, the compatibility line and the Check
// dialog's fixes; and the Extractor's list of what it found.

#include "core/chapters/chapter_time.h"
#include "core/formats/chapter_format.h"
#include "core/formats/chapter_writing.h"
#include "core/text/text_codec.h"
#include "core/document/chapter_document.h"
#include "gui/creator/chapter_creator_tab.h"
#include "gui/creator/creator_paste_commands.h"
#include "gui/creator/creator_file_commands.h"
#include "gui/creator/chapter_list_model.h"
#include "gui/widgets/chapter_file_filters.h"
#include "scripted_dialogs.h"
#include "standin.h"
#include "tab_fixture.h"
#include "widget_helpers.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTreeView>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QTest>
#include <QUndoStack>

using namespace sorvane;
using namespace sorvane::testing;

namespace {

// Whole seconds and a first chapter at 0:00: every format carries it as it is.
const ChapterList LIST{{"00:00:00.000", "Opening"},
                       {"00:01:05.000", "Verse & chorus"},
                       {"01:02:03.000", "Grüße"}};

// Cue times are minutes:seconds:frames and the minutes do not roll over into hours, so 62:03:00
// stands for LIST's 01:02:03.000. Track 02 has a pregap at INDEX 00 (1:03) before its INDEX 01
// (1:05); LIST has 00:01:05.000, so a reader that took the first index of a track would fail here.
const QByteArray CUE_SHEET = "FILE \"album.wav\" WAVE\n"
                             "  TRACK 01 AUDIO\n    TITLE \"Opening\"\n    INDEX 01 00:00:00\n"
                             "  TRACK 02 AUDIO\n    TITLE \"Verse & chorus\"\n"
                             "    INDEX 00 01:03:00\n    INDEX 01 01:05:00\n"
                             "  TRACK 03 AUDIO\n    TITLE \"Grüße\"\n    INDEX 01 62:03:00\n";

// LIST in a format: written by Sorvane, or as the program that writes a
// format Sorvane only reads would write it.
QByteArray sample_of(ChapterFormat format)
{
    switch (format) {
    case ChapterFormat::CueSheet:
        return CUE_SHEET;
    // The End, Length and Color columns stay empty, and hours appear just in the third time, so
    // the reader meets both m:ss.mmm and h:mm:ss.mmm.
    case ChapterFormat::ReaperMarkers:
        return "#,Name,Start,End,Length,Color\nM1,Opening,0:00.000,,,\n"
               "M2,Verse & chorus,1:05.000,,,\nM3,Grüße,1:02:03.000,,,\n";
    // The timecodes count from 01:00:00:00, which must load as 0:00. With that hour taken off,
    // 02:02:03:00 gives LIST's 01:02:03.
    case ChapterFormat::CmxEdl:
        return "TITLE: List\nFCM: NON-DROP FRAME\n* LOC: 01:00:00:00 RED Opening\n"
               "* LOC: 01:01:05:00 RED Verse & chorus\n* LOC: 02:02:03:00 RED Grüße\n";
    // Times are in milliseconds: 65000 is 1:05, and 3723000 is 3600 + 120 + 3 seconds, so 1:02:03.
    case ChapterFormat::PotPlayerBookmarks:
        return "[Bookmark]\n0=0*Opening*\n1=65000*Verse & chorus*\n2=3723000*Grüße*\n";
    // Positions are frame numbers, to be divided by the profile's rate of 25/1: 1625 / 25 = 65 s
    // and 93075 / 25 = 3723 s. The JSON sits inside XML, so its ampersand is escaped once for the
    // XML and must come back as a plain one.
    case ChapterFormat::KdenliveGuides:
        return "<mlt>\n<profile frame_rate_num=\"25\" frame_rate_den=\"1\"/>\n<playlist id=\"main_bin\">"
               "<property name=\"kdenlive:docproperties.guides\">[{\"comment\":\"Opening\",\"pos\":0},"
               "{\"comment\":\"Verse &amp; chorus\",\"pos\":1625},{\"comment\":\"Grüße\",\"pos\":93075}]"
               "</property></playlist>\n</mlt>\n";
    // Each marker is a nested group with its own text and start. The times are already in LIST's
    // notation, so what this sample tries is the nesting and the unescaping of the ampersand.
    case ChapterFormat::ShotcutMarkers:
        return "<mlt>\n<tractor>\n<properties name=\"shotcut:markers\">\n"
               "<properties name=\"0\"><property name=\"text\">Opening</property>"
               "<property name=\"start\">00:00:00.000</property></properties>\n"
               "<properties name=\"1\"><property name=\"text\">Verse &amp; chorus</property>"
               "<property name=\"start\">00:01:05.000</property></properties>\n"
               "<properties name=\"2\"><property name=\"text\">Grüße</property>"
               "<property name=\"start\">01:02:03.000</property></properties>\n"
               "</properties>\n</tractor>\n</mlt>\n";
    // The formats left over go through the writer, so loading them is a round trip of writer and
    // reader. The rows of the load test come from readable_chapter_formats(): a format that gets
    // readable without being writable needs a sample of its own above.
    default:
        return write_chapters_as(format, LIST);
    }
}

// YouTube finds a chapter at 0:05 and one of 5 s (B).
const ChapterList SHORT_LIST{{"00:00:05.000", "A"}, {"00:00:30.000", "B"}, {"00:00:35.000", "C"},
                             {"00:01:00.000", "D"}};

// Finds an offered fix by the start of its label, so the rest of the label may change. The result
// is null when the dialog offers no such fix, which past_end_fix_with_the_media uses as a check in
// itself.
QPushButton *fix_button(QDialog *dialog, const QString &start)
{
    // The fix buttons share the object name "fix", so the label is what tells them apart; the
    // first match wins.
    for (auto *button : dialog->findChildren<QPushButton *>(QStringLiteral("fix")))
        if (button->text().startsWith(start))
            return button;
    return nullptr;
}

// Each row of a fix's preview: "now|after|change", with "|*" when marked changed.
QStringList table_rows(const QTableWidget *table)
{
    // Needs an item in every cell, as the texts are read without a null check.
    QStringList rows;
    for (int r = 0; r < table->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < table->columnCount(); ++c)
            cells.append(table->item(r, c)->text());
        // The changed mark is kept as user data on the first column's item. It is joined as one
        // more cell even when unset, so a row left alone ends in two bars, one for the empty
        // change and one for the empty mark: "00:00:35.000  C|00:00:35.000  C||".
        cells.append(table->item(r, 0)->data(Qt::UserRole).toBool() ? QStringLiteral("*") : QString());
        rows.append(cells.join(QLatin1Char('|')));
    }
    return rows;
}

} // namespace

// The format is a column type of the data-driven tests, and QTest stores column values by their
// meta type. The macro has to stand outside any namespace, hence the qualified name here.
Q_DECLARE_METATYPE(sorvane::ChapterFormat)

class TestCreatorFormats : public QObject, TabFixture<ChapterCreatorTab> {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    // QTest runs this before each test function and each data row, so a row starts with a tab of
    // its own. The temporary directory is a member and outlives the rows: tests that expect a file
    // to be absent must pick names no other row uses.
    void init()
    {
        QVERIFY(open_tab());
    }

    // Runs after a failed row too, so a failure does not leave its tab open for the next one.
    void cleanup()
    {
        close_tab();
    }

    void load_each_format_data()
    {
        // The rows are taken from the program's own list of formats, so a format added there is
        // tested without a change here, as long as sample_of() can supply its text.
        QTest::addColumn<ChapterFormat>("format");
        for (const ChapterFormat format : readable_chapter_formats())
            QTest::newRow(qPrintable(chapter_format_info(format).name)) << format;
    }

    void load_each_format()
    {
        QFETCH(ChapterFormat, format);
        const ChapterFormatInfo &info = chapter_format_info(format);
        const QString file = dir.filePath(QStringLiteral("list") + info.extension);
        QVERIFY(write_bytes(file, sample_of(format)));
        ScriptedDialogs dialogs;
        // Answers are queued before the key press, since the dialogs come up while the key is
        // being handled.
        dialogs.answer_file(file);
        // Another format than Sorvane's own: the preview, then the list.
        const bool previewed = format != ChapterFormat::SorvaneText;
        if (previewed)
            dialogs.answer_preview_ok();
        tree()->setFocus();
        QTest::keyClick(tree(), Qt::Key_O, Qt::ControlModifier);
        // The calls are the file dialog, then the preview for a foreign format.
        QCOMPARE(dialogs.calls().size(), previewed ? 2 : 1);
        QCOMPARE(dialogs.calls()[0].filters, chapter_load_filters());
        if (previewed)
            QCOMPARE(dialogs.calls()[1].format, info.name);
        // Compared as rows of time and name, the two things that each sample carries.
        QCOMPARE(chapter_rows(tab->chapters()), chapter_rows(LIST));
        const QString loaded = QStringLiteral("Loaded 3 chapters from list") + info.extension;
        // Sorvane's own text is the plain case, so the status names no format for it.
        QCOMPARE(status(), format == ChapterFormat::SorvaneText
                               ? loaded
                               : loaded + QStringLiteral(" - Read as ") + info.name);
        QCOMPARE(tab->current_file(), std::optional<QString>(file));
        QVERIFY(!tab->is_modified());
    }

    void save_as_each_format_data()
    {
        // Writable formats are not the same set as the readable ones: Podlove, for one, is written
        // but not read back.
        QTest::addColumn<ChapterFormat>("format");
        for (const ChapterFormat format : writable_chapter_formats())
            QTest::newRow(qPrintable(chapter_format_info(format).name)) << format;
    }

    void save_as_each_format()
    {
        QFETCH(ChapterFormat, format);
        tab->set_chapters(LIST);
        // The name has no extension, so the format can only come from the filter chosen in the
        // dialog. The number in it keeps the rows from saving over each other in the shared
        // directory.
        const QString file = dir.filePath(QStringLiteral("saved-%1").arg(int(format)));
        ScriptedDialogs dialogs;
        dialogs.answer_save(file, save_filter_of(format));
        // WebVTT asks for the media's length first (No: the last cue lasts a second).
        const bool asks_for_media = format == ChapterFormat::WebVtt;
        if (asks_for_media)
            dialogs.answer_yes_no(false);
        tab->file_commands().save_to_txt();
        QCOMPARE(dialogs.calls().size(), asks_for_media ? 2 : 1);
        QCOMPARE(dialogs.calls()[0].filters, chapter_save_filters());
        QCOMPARE(dialogs.calls()[0].selected_filter, QStringLiteral("Text files"));
        // The expected bytes come from the same writer, so this test checks that the Creator picks
        // the right format and the platform's line ends, not that the writer's text is right.
        ChapterWriteOptions options;
        options.line_end = platform_line_end();
        QCOMPARE(read_bytes(file), write_chapters_as(format, LIST, options));
        QString saved = QStringLiteral("Saved 3 chapters to ") + QFileInfo(file).fileName();
        if (format != ChapterFormat::SorvaneText)
            saved += QStringLiteral(" as ") + chapter_format_info(format).name;
        QCOMPARE(status(), saved);

        // Overwrite keeps the file's format.
        tab->document()->set_name(0, QStringLiteral("Renamed"));
        ChapterList renamed = LIST;
        renamed[0].name = QStringLiteral("Renamed");
        if (format == ChapterFormat::Podlove) // read by nothing: Save As asked
            return;
        tab->file_commands().overwrite_txt();
        // Overwriting after one rename must give the same bytes as writing the renamed list afresh
        // in that format.
        QCOMPARE(read_bytes(file), write_chapters_as(format, renamed, options));
    }

    // WebVTT needs an end for its last cue: without the media's length, the
    // save asks for the media, and the last cue ends with it.
    void webvtt_asks_for_the_media()
    {
        tab->set_chapters(LIST);
        // 75 minutes is 4500000 ms, or 01:15:00.000. It has to lie after LIST's last start,
        // 01:02:03.000, for the last cue to have a length.
        const qint64 length = 75 * 60 * 1000;
        const QString media = dir.filePath(QStringLiteral("episode.mp4"));
        QVERIFY(write_bytes(media, testing::make_test_mp4({}, {}, {}, length)));
        const QString file = dir.filePath(QStringLiteral("episode.vtt"));
        ScriptedDialogs dialogs;
        // Three answers in the order they are asked for: where to save, yes to choosing the media,
        // and the media file itself.
        dialogs.answer_save(file, save_filter_of(ChapterFormat::WebVtt));
        dialogs.answer_yes_no(true);
        dialogs.answer_file(media);
        tab->file_commands().save_to_txt();
        QCOMPARE(dialogs.calls().size(), 3);
        QCOMPARE(dialogs.calls()[1].title, QStringLiteral("Media Length"));
        QCOMPARE(dialogs.calls()[2].kind, QStringLiteral("open"));
        ChapterWriteOptions options;
        options.line_end = platform_line_end();
        options.media_length_ms = length;
        QCOMPARE(read_bytes(file), write_chapters_as(ChapterFormat::WebVtt, LIST, options));
        // The comparison above would hold even if writer and test shared a mistake, so the end
        // time is also looked for as plain text.
        QVERIFY(read_bytes(file).contains("01:15:00.000"));
    }

    // With the media's length known, the check finds the chapters past its
    // end (the line too), and their fix is previewed like the others.
    void past_end_fix_with_the_media()
    {
        const ChapterList list{{"00:00:00.000", "A"}, {"00:00:30.000", "B"},
                               {"00:01:00.000", "C"}, {"00:02:00.000", "D"}};
        tab->set_chapters(list);
        // Opened while no media is known, so there is no Remove fix yet. The media set below must
        // reach the dialog that is already open.
        QDialog *dialog = tab->paste_commands().open_check_dialog();
        QVERIFY(!fix_button(dialog, QStringLiteral("Remove")));
        // 90000 ms is 1:30, which leaves C (1:00) inside the media and puts D (2:00) past its end.
        tab->document()->set_media(ChapterMedia{dir.filePath(QStringLiteral("episode.mp4")), 90000});
        // Waited for, because the line need not be up to date as soon as set_media() returns.
        QTRY_VERIFY2(named<QLabel>("check_line")->text().contains(QStringLiteral("Media")),
                     qPrintable(named<QLabel>("check_line")->text()));
        QPushButton *remove = fix_button(dialog, QStringLiteral("Remove"));
        QVERIFY(remove);
        remove->click();
        // A removed chapter keeps its "now" text and has an empty "after".
        QCOMPARE(table_rows(dialog->findChild<QTableWidget *>(QStringLiteral("preview_table"))).last(),
                 QStringLiteral("00:02:00.000  D||removed|*"));
        QCOMPARE(tab->chapters(), list);
        dialog->findChild<QPushButton *>(QStringLiteral("apply_fix"))->click();
        QCOMPARE(tab->chapters(), list.mid(0, 3));
        // One step for the fix; setting the media adds none.
        QCOMPARE(tab->undo_stack()->count(), 1);
        dialog->close();
    }

    // Saved as a YouTube description, what the writing changes and what
    // YouTube would refuse are asked first: No writes nothing; a list YouTube
    // takes as it is is saved without a question.
    void youtube_export_says_what_changes_data()
    {
        // An empty question means that the save must go through without asking. The written bytes
        // are what the file holds once the question is answered with yes.
        QTest::addColumn<QList<int>>("seconds");
        QTest::addColumn<QString>("question");
        QTest::addColumn<QByteArray>("written");
        // A first chapter at 0:04 is moved to the start, while one at 0:30 in the next row keeps
        // its time and gets an Intro before it.
        QTest::newRow("first at 0:04")
            << QList<int>{4, 60, 120}
            << QStringLiteral("As a YouTube description, the list changes:\n• The first chapter "
                              "moved from 0:04 to 0:00.\n\nSave it so?")
            << QByteArray("0:00 - A\n1:00 - B\n2:00 - C\n");
        QTest::newRow("first at 0:30")
            << QList<int>{30, 60, 120}
            << QStringLiteral("As a YouTube description, the list changes:\n• “Intro” inserted at "
                              "0:00: the first chapter starts at 0:30.\n\nSave it so?")
            << QByteArray("0:00 - Intro\n0:30 - A\n1:00 - B\n2:00 - C\n");
        // Here the text is written as the list stands; the question is about what YouTube will not
        // show. The different wording matters below, where it decides whether Overwrite should ask
        // again.
        QTest::newRow("two chapters")
            << QList<int>{0, 60}
            << QStringLiteral("YouTube will not show these chapters:\n• YouTube shows chapters "
                              "from 3 on; the list has 2.\n\nSave it anyway?")
            << QByteArray("0:00 - A\n1:00 - B\n");
        QTest::newRow("taken as it is") << QList<int>{0, 60, 120} << QString()
                                        << QByteArray("0:00 - A\n1:00 - B\n2:00 - C\n");
    }

    void youtube_export_says_what_changes()
    {
        QFETCH(QList<int>, seconds);
        QFETCH(QString, question);
        QFETCH(QByteArray, written);
        // Builds names from the position: seconds {4, 60, 120} become A at 0:04, B at 1:00 and C
        // at 2:00.
        ChapterList chapters;
        for (qsizetype i = 0; i < seconds.size(); ++i)
            chapters.append(Chapter{ms_to_time(seconds[i] * 1000), QString(QChar(char16_t(u'A' + i)))});
        tab->set_chapters(chapters);
        const QString file = dir.filePath(QStringLiteral("youtube-%1.txt").arg(QTest::currentDataTag()));
        // The refusal comes first, while the file does not exist yet, so a save that ignored the
        // No would be seen. The block ends this script before the next one is set up.
        if (!question.isEmpty()) {
            ScriptedDialogs refused;
            refused.answer_save(file, save_filter_of(ChapterFormat::YouTube));
            refused.answer_yes_no(false);
            tab->file_commands().save_to_txt();
            QVERIFY2(refused.calls().size() == 2, qPrintable(refused.summary()));
            QCOMPARE(refused.calls()[1].text, question);
            QVERIFY(!QFileInfo::exists(file));
            QCOMPARE(tab->chapters(), chapters);
            // A refused save must not tie the list to the file either.
            QVERIFY(tab->is_modified() == false && !tab->current_file());
        }
        ScriptedDialogs dialogs;
        dialogs.answer_save(file, save_filter_of(ChapterFormat::YouTube));
        if (!question.isEmpty())
            dialogs.answer_yes_no(true);
        tab->file_commands().save_to_txt();
        QVERIFY2(dialogs.calls().size() == (question.isEmpty() ? 1 : 2), qPrintable(dialogs.summary()));
        QCOMPARE(dialogs.unexpected(), 0);
        QCOMPARE(read_bytes(file), written);
        // The list itself stays as the user made it.
        QCOMPARE(tab->chapters(), chapters);

        // Overwrite writes the description anew while the file holds
        // another list than this one: it asks again. A file that holds the
        // list is written back into its own lines, with no question.
        const bool changed = question.contains(QStringLiteral("the list changes"));
        // A new script, so that its calls are those of the overwrite alone. With "two chapters"
        // the file already holds the list, so no answer is queued and no call is expected; with
        // "first at 0:04" the file has A at 0:00, and the question returns.
        ScriptedDialogs again;
        if (changed)
            again.answer_yes_no(false);
        tab->file_commands().overwrite_txt();
        QVERIFY2(again.calls().size() == (changed ? 1 : 0), qPrintable(again.summary()));
        if (changed)
            QCOMPARE(again.calls()[0].text, question);
        // Same bytes either way: the No wrote nothing, and writing an unchanged list back changes
        // nothing.
        QCOMPARE(read_bytes(file), written);
    }

    // "Copy As" YouTube asks the same; No copies nothing.
    void youtube_copy_says_what_changes()
    {
        const ChapterList chapters{{"00:00:30.000", "A"}, {"00:01:00.000", "B"}, {"00:02:00.000", "C"}};
        tab->set_chapters(chapters);
        // Copying works on the selected rows, so they are selected first.
        tab->findChild<QTreeView *>()->selectAll();
        // A known text on the clipboard, to show that a refused copy leaves it alone.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        {
            ScriptedDialogs dialogs;
            dialogs.answer_yes_no(false);
            // A refused copy returns an empty string.
            QCOMPARE(tab->file_commands().copy_chapters(ChapterFormat::YouTube), QString());
            QCOMPARE(dialogs.calls().size(), 1);
            QVERIFY(dialogs.calls()[0].text.contains(QStringLiteral("“Intro” inserted at 0:00")));
            QVERIFY(dialogs.calls()[0].text.endsWith(QStringLiteral("Copy it so?")));
            QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        }
        ScriptedDialogs dialogs;
        dialogs.answer_yes_no(true);
        QCOMPARE(tab->file_commands().copy_chapters(ChapterFormat::YouTube),
                 QStringLiteral("0:00 - Intro\n0:30 - A\n1:00 - B\n2:00 - C\n"));
        QCOMPARE(QApplication::clipboard()->text(),
                 QStringLiteral("0:00 - Intro\n0:30 - A\n1:00 - B\n2:00 - C\n"));
    }

    void paste_each_format_data()
    {
        // Shares the rows of the load test, so a readable format is tried both as a file and as a
        // paste.
        load_each_format_data();
    }

    void paste_each_format()
    {
        QFETCH(ChapterFormat, format);
        const QString text = QString::fromUtf8(sample_of(format));
        QApplication::clipboard()->setText(text);
        const bool previewed = format != ChapterFormat::SorvaneText;
        ScriptedDialogs dialogs;
        if (previewed)
            dialogs.answer_preview_ok();
        tree()->setFocus();
        QTest::keyClick(tree(), Qt::Key_V, Qt::ControlModifier);
        // One call fewer than for a load, as a paste has no file dialog.
        QCOMPARE(dialogs.calls().size(), previewed ? 1 : 0);
        QCOMPARE(chapter_rows(tab->chapters()), chapter_rows(LIST));
        QCOMPARE(tab->undo_stack()->count(), 1);
        // Unlike a load, a paste names the format even for Sorvane's own text.
        QVERIFY(status().startsWith(QStringLiteral("Pasted 3 chapters - Read as ")));
        // Pasted into a list that has chapters: replace or append, as a load asks.
        if (previewed)
            dialogs.answer_preview_ok();
        // No means append, giving 3 + 3 = 6 chapters. The calls add up over both pastes: with a
        // preview 1 + 2 = 3, without one 0 + 1 = 1.
        dialogs.answer_yes_no_cancel(YesNoCancel::No);
        QTest::keyClick(tree(), Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(dialogs.calls().size(), previewed ? 3 : 1);
        QCOMPARE(dialogs.calls().last().title, QStringLiteral("Chapters Exist"));
        QCOMPARE(tab->chapters().size(), 6);
        // The append is a step of its own, so one undo brings back the first paste and not an
        // empty list.
        tab->undo_stack()->undo();
        QCOMPARE(chapter_rows(tab->chapters()), chapter_rows(LIST));
    }

    void pasted_names_rename_in_order()
    {
        tab->set_chapters(LIST);
        ScriptedDialogs dialogs;
        dialogs.answer_yes_no(true);
        tab->paste_commands().paste_chapters(QStringLiteral("First\nSecond\n"));
        QCOMPARE(dialogs.calls().size(), 1);
        QCOMPARE(dialogs.calls()[0].title, QStringLiteral("Paste Names"));
        QCOMPARE(dialogs.calls()[0].text,
                 QStringLiteral("Rename the first 2 chapters with the pasted names, in order?\n\n"
                                "2 names were pasted for 3 chapters."));
        // Times stay as they were, and the third chapter keeps its name because no pasted name is
        // left for it.
        QCOMPARE(chapter_rows(tab->chapters()),
                 (QStringList{"00:00:00.000|First", "00:01:05.000|Second",
                              QString::fromUtf8("01:02:03.000|Grüße")}));
        tab->undo_stack()->undo();
        QCOMPARE(tab->chapters(), LIST);
    }

    void unreadable_paste_is_refused()
    {
        tab->set_chapters(LIST);
        ScriptedDialogs dialogs;
        // The first line marks the text as FFmpeg metadata, and START=x on its fourth line is no
        // number. The paste must end in an error naming that line, not fall back to offering the
        // lines as chapter names.
        tab->paste_commands().paste_chapters(QStringLiteral(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=x\n"));
        QCOMPARE(dialogs.calls().size(), 1);
        QCOMPARE(dialogs.calls()[0].kind, QStringLiteral("error"));
        QVERIFY2(dialogs.calls()[0].text.contains(QStringLiteral("line 4")),
                 qPrintable(dialogs.calls()[0].text));
        QCOMPARE(tab->chapters(), LIST);
        QCOMPARE(tab->undo_stack()->count(), 0);
    }

    void check_line()
    {
        auto *line = named<QLabel>("check_line");
        QVERIFY(line);
        tab->set_chapters(SHORT_LIST);
        // The line may be filled in after the list is set, so its text is waited for.
        QTRY_VERIFY2(line->text().startsWith(QStringLiteral("YouTube: ")), qPrintable(line->text()));
        QVERIFY(line->text().contains(QStringLiteral("MP4")));
    }

    // A fix shows the list as it would become; Cancel changes nothing, Apply
    // is one undo step, and a change of the list ends the preview.
    void fix_previewed_before_it_applies()
    {
        tab->set_chapters(SHORT_LIST);
        QDialog *dialog = tab->paste_commands().open_check_dialog();
        QVERIFY(dialog && dialog->isVisible());
        auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("preview_table"));
        QVERIFY(table);

        QPushButton *intro = fix_button(dialog, QStringLiteral("Insert"));
        QVERIFY(intro);
        intro->click();
        QVERIFY(table->isVisible());
        // The inserted chapter has an empty "now", the reverse of a removed one. The others read
        // the same before and after and carry no mark.
        QCOMPARE(table_rows(table),
                 (QStringList{"|00:00:00.000  Intro|inserted|*", "00:00:05.000  A|00:00:05.000  A||",
                              "00:00:30.000  B|00:00:30.000  B||", "00:00:35.000  C|00:00:35.000  C||",
                              "00:01:00.000  D|00:01:00.000  D||"}));
        QCOMPARE(tab->chapters(), SHORT_LIST);
        QCOMPARE(tab->undo_stack()->count(), 0);

        dialog->findChild<QPushButton *>(QStringLiteral("cancel_fix"))->click();
        QVERIFY(!table->isVisible());
        QCOMPARE(tab->chapters(), SHORT_LIST);
        QCOMPARE(tab->undo_stack()->count(), 0);

        // Previewed, then the list changes under it: the preview is over.
        fix_button(dialog, QStringLiteral("Insert"))->click();
        QVERIFY(table->isVisible());
        // Any edit will do; this one renames D, the last row, which the fix itself would not
        // touch.
        tab->document()->set_name(3, QStringLiteral("Dee"));
        QVERIFY(!table->isVisible());
        // Puts SHORT_LIST back, which the comparison after the final undo relies on.
        tab->undo_stack()->undo();

        fix_button(dialog, QStringLiteral("Insert"))->click();
        dialog->findChild<QPushButton *>(QStringLiteral("apply_fix"))->click();
        QVERIFY(!table->isVisible());
        QCOMPARE(tab->chapters().size(), 5);
        QCOMPARE(tab->chapters().first(), (Chapter{"00:00:00.000", "Intro"}));
        // The fix is the one step (the rename undone before it is gone).
        QCOMPARE(tab->undo_stack()->count(), 1);
        tab->undo_stack()->undo();
        QCOMPARE(tab->chapters(), SHORT_LIST);
        dialog->close();
    }

    // The merge after an inserted Intro keeps the user's first chapter (at
    // 0:00) and drops the Intro, as its preview says.
    void merge_keeps_the_users_chapter_over_the_inserted_intro()
    {
        // Applying Insert first gives Intro 0:00, A 0:05, B 0:30, C 0:35 and D 1:00. Intro and B
        // then last 5 s each, and these are the two that the merge takes away.
        tab->set_chapters(SHORT_LIST);
        QDialog *dialog = tab->paste_commands().open_check_dialog();
        fix_button(dialog, QStringLiteral("Insert"))->click();
        dialog->findChild<QPushButton *>(QStringLiteral("apply_fix"))->click();
        // Kept to check that one undo takes back the merge but not the insertion.
        const ChapterList with_intro = tab->chapters();

        QPushButton *merge = fix_button(dialog, QStringLiteral("Merge"));
        QVERIFY(merge);
        merge->click();
        auto *table = dialog->findChild<QTableWidget *>(QStringLiteral("preview_table"));
        // Intro goes into the chapter after it, so A takes over its start at 0:00; B goes into the
        // chapter before it, so A now runs on to C at 0:35. A row can be marked for a changed time
        // alone, as A is here.
        QCOMPARE(table_rows(table),
                 (QStringList{"00:00:00.000  Intro||merged into the chapter after|*",
                              "00:00:05.000  A|00:00:00.000  A|time 00:00:05.000 → 00:00:00.000|*",
                              "00:00:30.000  B||merged into the chapter before|*", "00:00:35.000  C|00:00:35.000  C||",
                              "00:01:00.000  D|00:01:00.000  D||"}));
        dialog->findChild<QPushButton *>(QStringLiteral("apply_fix"))->click();
        QCOMPARE(tab->chapters(), (ChapterList{{"00:00:00.000", "A"}, {"00:00:35.000", "C"},
                                               {"00:01:00.000", "D"}}));
        // Insertion and merge are separate steps, so each can be undone by itself.
        QCOMPARE(tab->undo_stack()->count(), 2);
        tab->undo_stack()->undo();
        QCOMPARE(tab->chapters(), with_intro);
        dialog->close();
    }
};

// The test class is declared in this .cpp with Q_OBJECT, so its moc output has to be included
// after it, below.
QTEST_MAIN(TestCreatorFormats)
#include "test_creator_formats.moc"
