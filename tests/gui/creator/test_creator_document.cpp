// The Creator over its chapter document: the media the list is for, names
// refused at every way in, and the recent files.

#include "core/document/chapter_document.h"
#include "core/formats/chapter_writing.h"
#include "gui/widgets/chapter_file_filters.h"
#include "gui/creator/chapter_creator_tab.h"
#include "gui/creator/creator_paste_commands.h"
#include "gui/creator/creator_file_commands.h"
#include "gui/creator/chapter_list_model.h"
#include "scripted_dialogs.h"
#include "tab_fixture.h"
#include "test_helpers.h"

#include <QApplication>
#include <QBrush>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QPushButton>
#include <QUndoStack>
#include <QTest>
#include <QtEndian>

using namespace sorvane;
using namespace sorvane::testing;

namespace {

QByteArray box(const char *type, const QByteArray &payload)
{
    QByteArray size(4, '\0');
    qToBigEndian<quint32>(quint32(8 + payload.size()), size.data());
    return size + QByteArray(type, 4) + payload;
}

QByteArray be32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian<quint32>(value, bytes.data());
    return bytes;
}

// The smallest MP4 file with a movie of this length (timescale 1000).
QByteArray movie_of(quint32 length_ms)
{
    QByteArray mvhd(4, '\0');
    mvhd += be32(0) + be32(0) + be32(1000) + be32(length_ms);
    mvhd.append(80, '\0');
    return box("ftyp", QByteArray("isom") + be32(1) + "isomM4A ") + box("moov", box("mvhd", mvhd));
}

const ChapterList LIST{{"00:00:00.000", "Intro"},
                       {"00:02:00.000", "Middle"},
                       {"00:03:00.000", "At the end"},
                       {"00:04:00.000", "After"}};

} // namespace

class TestCreatorDocument : public QObject, TabFixture<ChapterCreatorTab> {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> dir;
    QString path(const char *name) const { return dir->filePath(QString::fromLatin1(name)); }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(open_tab());
        tab->set_chapters(LIST);
    }

    void cleanup()
    {
        close_tab();
        dir.reset();
    }

    // The media's length comes from the MP4 reader; the rows at or past it
    // are flagged at their time, and the flags go with a media of no length.
    void media_length_flags_chapters_past_the_end()
    {
        QVERIFY(write_bytes(path("episode.mp4"), movie_of(180000)));
        tab->file_commands().set_media_file(path("episode.mp4"));
        QCOMPARE(tab->document()->media_length_ms(), std::optional<qint64>(180000));
        QCOMPARE(status(), QStringLiteral("Media: episode.mp4 (00:03:00.000) - 2 chapters start "
                                          "at or after its end"));
        const auto flagged = [this](int row) {
            return tree()->model()->index(row, ChapterListModel::TimeColumn)
                .data(Qt::ToolTipRole)
                .toString();
        };
        QCOMPARE(flagged(1), QString());
        QCOMPARE(flagged(2), QStringLiteral("Starts at or after the end of the media (00:03:00.000)"));
        QVERIFY(!flagged(3).isEmpty());
        // A chapter entered past the end is flagged as it comes in.
        entry_time()->setText(QStringLiteral("5:00"));
        entry_name()->setText(QStringLiteral("Late"));
        QTest::keyClick(entry_name(), Qt::Key_Return);
        QVERIFY(!flagged(4).isEmpty());

        // "Media…" with a file that is no MP4: no length, nothing flagged.
        QVERIFY(write_bytes(path("notes.mp4"), "not a movie"));
        ScriptedDialogs dialogs;
        dialogs.answer_file(path("notes.mp4"));
        named<QPushButton>("media_button")->click();
        QCOMPARE(tab->document()->media_length_ms(), std::nullopt);
        QCOMPARE(status(), QStringLiteral("Media: notes.mp4 - its length could not be read"));
        QCOMPARE(flagged(2), QString());
    }

    void long_names_are_refused_at_entry_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("length"); // of the name, in bytes of UTF-8 (ASCII)
        QTest::newRow("typed, 256 bytes") << "typed" << 256;
        QTest::newRow("typed, 2 MB") << "typed" << 2 * 1024 * 1024;
        QTest::newRow("loaded, 300 bytes") << "loaded" << 300;
        QTest::newRow("loaded, 2 MB") << "loaded" << 2 * 1024 * 1024;
        QTest::newRow("pasted, 2 MB") << "pasted" << 2 * 1024 * 1024;
        QTest::newRow("pasted names, 256 bytes") << "pasted names" << 256;
    }

    // A name longer than an MP4 file holds never enters the list: each way
    // in says why in a box of a readable size, at once, and changes nothing.
    void long_names_are_refused_at_entry()
    {
        QFETCH(QString, way);
        QFETCH(int, length);
        const QString name(length, QLatin1Char('n'));
        ScriptedDialogs dialogs;
        QElapsedTimer timer;
        timer.start();
        if (way == QLatin1String("typed")) {
            entry_time()->setText(QStringLiteral("1:00"));
            entry_name()->setText(name);
            QTest::keyClick(entry_name(), Qt::Key_Return);
        } else if (way == QLatin1String("loaded")) {
            QVERIFY(write_bytes(path("long.txt"),
                                "00:00:00.000 Short\n00:01:00.000 " + name.toUtf8() + '\n'));
            dialogs.answer_file(path("long.txt"));
            dialogs.answer_yes_no_cancel(YesNoCancel::Yes);
            tab->file_commands().load_from_txt();
        } else if (way == QLatin1String("pasted")) {
            tab->paste_commands().paste_chapters(QStringLiteral("00:00:00.000 Short\n00:01:00.000 ") + name + '\n');
        } else {
            dialogs.answer_yes_no(true);
            tab->paste_commands().paste_chapters(QStringLiteral("First\n") + name + QStringLiteral("\nThird\n"));
        }
        // It froze the window for 20-25 s; here, with sanitizers on a shared
        // machine, reading a 2 MB paste takes about 2 s.
        QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(tab->chapters(), LIST);
        QCOMPARE(tab->undo_stack()->count(), 0);
        // One box, after the file dialog of a load.
        QCOMPARE(dialogs.calls().size(), way == QLatin1String("loaded") ? 2 : 1);
        const DialogCall &box = dialogs.calls().last();
        QCOMPARE(box.kind, QStringLiteral("error"));
        QVERIFY2(box.text.contains(QLatin1String("too long")), qPrintable(box.text.left(200)));
        QVERIFY2(box.text.size() < 300, qPrintable(box.text.left(400)));
    }

    // The files loaded and saved head "Open Recent", newest first, ten at
    // most; one that is gone leaves the menu when chosen.
    void recent_files()
    {
        ScriptedDialogs dialogs;
        for (int i = 0; i < 12; ++i) {
            const QString file = dir->filePath(QStringLiteral("list%1.txt").arg(i));
            dialogs.answer_file(file);
            tab->file_commands().save_to_txt();
        }
        QStringList expected;
        for (int i = 11; i >= 2; --i)
            expected << dir->filePath(QStringLiteral("list%1.txt").arg(i));
        QCOMPARE(tab->file_commands().recent_files(), expected);
        QCOMPARE(tab->recent_menu()->actions().size(), 10);
        QCOMPARE(tab->recent_menu()->actions().first()->text(), QStringLiteral("&1 list11.txt"));

        // Chosen from the menu: loaded (replacing the list, as asked).
        tab->set_chapters({{"00:00:00.000", "Other"}});
        dialogs.answer_yes_no_cancel(YesNoCancel::Yes);
        tab->recent_menu()->actions().at(3)->trigger();
        QCOMPARE(tab->chapters(), LIST);
        QCOMPARE(tab->current_file(), std::optional<QString>(expected[3]));
        QCOMPARE(tab->file_commands().recent_files().first(), expected[3]);

        QVERIFY(QFile::remove(expected[5]));
        tab->file_commands().open_recent(expected[5]);
        QVERIFY(!tab->file_commands().recent_files().contains(expected[5]));
        QCOMPARE(status(), QFileInfo(expected[5]).fileName()
                               + QStringLiteral(" is no longer there: removed from Open Recent"));
        QCOMPARE(dialogs.unexpected(), 0);
    }

    // The optional columns show once a chapter has such a field, or when
    // ticked in the header's menu; edits in them are undoable, and a hidden
    // chapter is greyed.
    void optional_columns()
    {
        const auto shown = [this](ChapterListModel::Column column) {
            return !tree()->isColumnHidden(column);
        };
        QVERIFY(!shown(ChapterListModel::UrlColumn));
        ChapterList with_fields = LIST;
        with_fields[1].url = QStringLiteral("https://example.org/middle");
        tab->set_chapters(with_fields);
        QVERIFY(shown(ChapterListModel::UrlColumn));
        QVERIFY(!shown(ChapterListModel::HiddenColumn));

        // Hidden, from the header's menu, then ticked on a row.
        QMenu *menu = tab->columns_menu();
        QCOMPARE(menu->actions().size(), 4);
        menu->actions().at(3)->trigger();
        QVERIFY(shown(ChapterListModel::HiddenColumn));
        QAbstractItemModel *model = tree()->model();
        QVERIFY(model->setData(model->index(2, ChapterListModel::HiddenColumn), Qt::Checked,
                               Qt::CheckStateRole));
        QVERIFY(tab->chapters()[2].hidden);
        QCOMPARE(model->index(2, ChapterListModel::NameColumn).data(Qt::ForegroundRole),
                 QVariant(QBrush(QColor(Qt::gray))));

        // An end typed in place; one that is not a time changes nothing.
        tab->start_edit(0, QStringLiteral("end"));
        QVERIFY(tab->cell_editor());
        tab->cell_editor()->setText(QStringLiteral("1:30"));
        QTest::keyClick(tab->cell_editor(), Qt::Key_Return);
        QCOMPARE(tab->chapters()[0].end, QStringLiteral("00:01:30.000"));
        QVERIFY(shown(ChapterListModel::EndColumn));
        tab->start_edit(0, QStringLiteral("end"));
        tab->cell_editor()->setText(QStringLiteral("soon"));
        QTest::keyClick(tab->cell_editor(), Qt::Key_Return);
        QCOMPARE(tab->chapters()[0].end, QStringLiteral("00:01:30.000"));

        tab->undo_stack()->undo();
        tab->undo_stack()->undo();
        QCOMPARE(tab->chapters(), with_fields);
    }

    // Save As into a format that holds less asks one question naming what
    // it would drop; No writes nothing.
    void save_as_names_what_it_would_drop()
    {
        ChapterList with_images = LIST;
        for (int row : {0, 1, 3})
            with_images[row].image = QStringLiteral("images/%1.jpg").arg(row);
        tab->set_chapters(with_images);
        // WebVTT holds no images.
        QVERIFY(!format_holds(ChapterFormat::WebVtt, ChapterLoss::Kind::Images));
        const QString question = losses_question(
            ChapterFormat::WebVtt, writing_losses(ChapterFormat::WebVtt, with_images));
        QVERIFY2(question.contains(QLatin1String("3 chapter images")), qPrintable(question));
        const QString webvtt = save_filter_of(ChapterFormat::WebVtt);
        // The media's length known: WebVTT asks nothing else.
        tab->document()->set_media(ChapterMedia{path("episode.mp4"), 10 * 3600 * 1000});
        for (const bool yes : {false, true}) {
            ScriptedDialogs dialogs;
            dialogs.answer_save(path("episode.vtt"), webvtt);
            dialogs.answer_yes_no(yes);
            tab->file_commands().save_to_txt();
            QCOMPARE(dialogs.calls().size(), 2);
            QCOMPARE(dialogs.calls()[1].kind, QStringLiteral("yes_no"));
            QCOMPARE(dialogs.calls()[1].text, question);
            QCOMPARE(QFile::exists(path("episode.vtt")), yes);
        }
        // Into a format that holds images: no question.
        ScriptedDialogs dialogs;
        dialogs.answer_save(path("episode.json"), save_filter_of(ChapterFormat::PodcastJson));
        tab->file_commands().save_to_txt();
        QCOMPARE(dialogs.calls().size(), 1);
        QVERIFY(read_bytes(path("episode.json")).contains("images/3.jpg"));
    }

    // A file loaded, one name changed and saved back keeps what Sorvane
    // does not edit: here the JSON's own fields.
    void overwrite_writes_the_file_back()
    {
        const QByteArray json =
            "{\n"
            "  \"version\": \"1.2.0\",\n"
            "  \"author\": \"Someone\",\n"
            "  \"chapters\": [\n"
            "    {\"startTime\": 0, \"title\": \"Intro\", \"img\": \"https://example.org/a.jpg\"},\n"
            "    {\"startTime\": 60, \"title\": \"Topic\", \"location\": {\"name\": \"Here\"}}\n"
            "  ]\n"
            "}\n";
        QVERIFY(write_bytes(path("episode.json"), json));
        tab->set_chapters({});
        ScriptedDialogs dialogs;
        dialogs.answer_file(path("episode.json"));
        dialogs.answer_preview_ok();
        tab->file_commands().load_from_txt();
        QCOMPARE(tab->document()->format(), std::optional<ChapterFormat>(ChapterFormat::PodcastJson));
        QVERIFY(tab->document()->set_name(1, QStringLiteral("Renamed")));
        QVERIFY(tab->file_commands().save());
        const QByteArray saved = read_bytes(path("episode.json"));
        QVERIFY2(saved.contains("\"author\"") && saved.contains("Renamed")
                     && saved.contains("\"location\"") && saved.contains("a.jpg"),
                 saved.constData());
        QCOMPARE(dialogs.unexpected(), 0);
    }

    // An edit the file has no place for (a Matroska chapter deleted while
    // the ones nested in it stay): Save asks before writing the file afresh;
    // No leaves the file as it was.
    void overwrite_asks_when_the_file_cannot_keep_an_edit()
    {
        const QByteArray xml = "<?xml version=\"1.0\"?>\n<Chapters>\n  <EditionEntry>\n"
                               "    <EditionUID>77</EditionUID>\n"
                               "    <ChapterAtom>\n"
                               "      <ChapterTimeStart>00:00:00.000000000</ChapterTimeStart>\n"
                               "      <ChapterDisplay>\n        <ChapterString>Talk</ChapterString>\n"
                               "      </ChapterDisplay>\n"
                               "      <ChapterAtom>\n"
                               "        <ChapterTimeStart>00:01:00.000000000</ChapterTimeStart>\n"
                               "        <ChapterDisplay>\n          <ChapterString>Question</ChapterString>\n"
                               "        </ChapterDisplay>\n"
                               "      </ChapterAtom>\n"
                               "    </ChapterAtom>\n  </EditionEntry>\n</Chapters>\n";
        const QString file = path("nested.xml");
        QVERIFY(write_bytes(file, xml));
        tab->set_chapters({});
        ScriptedDialogs dialogs;
        dialogs.answer_file(file);
        dialogs.answer_preview_ok();
        tab->file_commands().load_from_txt();
        QCOMPARE(tab->chapters().size(), 2);
        tab->document()->remove_rows({0});
        dialogs.answer_yes_no(false);
        QVERIFY(!tab->file_commands().save());
        QCOMPARE(dialogs.calls().last().title, QStringLiteral("Overwrite"));
        QVERIFY2(dialogs.calls().last().text.startsWith(
                     QStringLiteral("Matroska XML cannot keep this file as it is: chapter “Talk” was "
                                    "deleted while the chapters nested in it stay.")),
                 qPrintable(dialogs.calls().last().text));
        QCOMPARE(read_bytes(file), xml);
        QVERIFY(tab->is_modified());
        dialogs.answer_yes_no(true);
        QVERIFY(tab->file_commands().save());
        const QByteArray saved = read_bytes(file);
        QVERIFY(saved.contains("Question") && !saved.contains("Talk"));
        QCOMPARE(dialogs.unexpected(), 0);
    }

    // Ctrl+C copies the selected chapters as Sorvane's own text; "Copy As"
    // in another format.
    void copy_selected_chapters()
    {
        select_row(tree(), 1);
        tree()->setFocus();
        QTest::keyClick(tree(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text().trimmed(), QStringLiteral("00:02:00.000 Middle"));
        QCOMPARE(tab->chapters(), LIST);
        const QString as_vtt = tab->file_commands().copy_chapters(ChapterFormat::WebVtt);
        QVERIFY(as_vtt.startsWith(QLatin1String("WEBVTT")));
        QVERIFY(as_vtt.contains(QLatin1String("Middle")));
        QCOMPARE(QApplication::clipboard()->text(), as_vtt);
    }
};

QTEST_MAIN(TestCreatorDocument)
#include "test_creator_document.moc"
