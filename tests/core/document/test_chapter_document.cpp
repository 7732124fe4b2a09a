// The chapter document without a window: its undo steps, what it tells a
// list model, the names it refuses, the media's end and its recovery file.

#include "core/chapters/chapter_recovery.h"
#include "core/chapters/chapter_time.h"
#include "core/document/chapter_document.h"
#include "core/formats/chapter_reading.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <memory>

using namespace sorvane;

namespace {

Chapter at(const char *time, const char *name)
{
    return Chapter{QString::fromLatin1(time), QString::fromUtf8(name)};
}

// A copy of the list kept only from the document's signals, as a list model
// keeps its rows: wrong rows in a signal make it differ from the document.
class Mirror : public QObject {
public:
    explicit Mirror(ChapterDocument *document) : document_(document), rows_(document->chapters())
    {
        connect(document, &ChapterDocument::about_to_insert, this, [this](int row) {
            QVERIFY(row >= 0 && row <= rows_.size());
            pending_ = row;
        });
        connect(document, &ChapterDocument::inserted, this, [this](int row) {
            QCOMPARE(row, pending_);
            rows_.insert(row, document_->chapters().at(row));
        });
        connect(document, &ChapterDocument::about_to_remove, this, [this](int row) {
            QVERIFY(row >= 0 && row < rows_.size());
            pending_ = row;
        });
        connect(document, &ChapterDocument::removed, this, [this](int row) {
            QCOMPARE(row, pending_);
            rows_.removeAt(row);
        });
        connect(document, &ChapterDocument::about_to_move, this, [this](int from, int to) {
            QVERIFY(from >= 0 && from < rows_.size() && to >= 0 && to < rows_.size());
        });
        connect(document, &ChapterDocument::moved, this,
                [this](int from, int to) { rows_.move(from, to); });
        connect(document, &ChapterDocument::chapter_changed, this,
                [this](int row) { rows_[row] = document_->chapters().at(row); });
        connect(document, &ChapterDocument::was_reset, this,
                [this] { rows_ = document_->chapters(); });
    }
    const ChapterList &rows() const { return rows_; }

private:
    ChapterDocument *document_;
    ChapterList rows_;
    int pending_ = -1;
};

} // namespace

class TestChapterDocument : public QObject {
    Q_OBJECT

private slots:
    // Every change, undone and redone, leaves the list, its file and its
    // format as they were at each step, and a model following the signals
    // sees the same rows.
    void undo_and_redo_walk_every_step_back_and_forth()
    {
        ChapterDocument document;
        document.reset({at("00:00:00.000", "Intro"), at("00:01:00.000", "Middle")},
                       QStringLiteral("/tmp/a.json"), ChapterFormat::PodcastJson);
        Mirror mirror(&document);
        struct State {
            ChapterList chapters;
            std::optional<QString> file;
            std::optional<ChapterFormat> format;
        };
        QList<State> states{{document.chapters(), document.file(), document.format()}};
        const auto keep = [&] {
            states.append({document.chapters(), document.file(), document.format()});
            QCOMPARE(mirror.rows(), document.chapters());
        };

        QCOMPARE(document.add(at("00:00:30.000", "Between")), 1);
        keep();
        QVERIFY(document.set_name(0, QStringLiteral("Opening")));
        keep();
        QCOMPARE(document.set_time(0, QStringLiteral("00:02:00.000")), std::optional<int>(2));
        keep();
        QCOMPARE(document.set_time(2, QStringLiteral("00:00:10.000")), std::optional<int>(0));
        keep();
        document.remove_rows({2, 0});
        keep();
        document.replace({at("00:00:05.000", "Other")}, QStringLiteral("Load"),
                         std::optional<std::optional<QString>>(QStringLiteral("/tmp/b.txt")));
        keep();
        // A list of another file has no format until it is read or written.
        QCOMPARE(document.format(), std::nullopt);
        document.clear();
        keep();
        QCOMPARE(document.undo_stack()->count(), states.size() - 1);

        for (qsizetype i = states.size() - 1; i > 0; --i) {
            document.undo_stack()->undo();
            QCOMPARE(document.chapters(), states[i - 1].chapters);
            QCOMPARE(document.file(), states[i - 1].file);
            QCOMPARE(document.format(), states[i - 1].format);
            QCOMPARE(mirror.rows(), document.chapters());
        }
        QVERIFY(!document.is_modified());
        for (qsizetype i = 1; i < states.size(); ++i) {
            document.undo_stack()->redo();
            QCOMPARE(document.chapters(), states[i].chapters);
            QCOMPARE(document.file(), states[i].file);
            QCOMPARE(mirror.rows(), document.chapters());
        }
    }

    // The fields beyond time and name are one undo step each and travel with
    // their chapter when its time moves it; a load's source comes and goes
    // with its step.
    void fields_and_source_travel_with_their_steps()
    {
        ChapterDocument document;
        document.reset({at("00:00:00.000", "Intro"), at("00:01:00.000", "Sponsor")});
        Chapter fields = document.chapters()[1];
        fields.hidden = true;
        fields.url = QStringLiteral("https://example.org/sponsor");
        QVERIFY(document.set_fields(1, fields));
        QVERIFY(!document.set_fields(1, fields));
        QCOMPARE(document.undo_stack()->undoText(), QStringLiteral("Hide"));
        QCOMPARE(document.set_time(1, QStringLiteral("00:00:00.000")), std::optional<int>(1));
        QCOMPARE(document.set_time(0, QStringLiteral("00:05:00.000")), std::optional<int>(1));
        QVERIFY(document.chapters()[0].hidden);
        QCOMPARE(document.chapters()[0].url, QStringLiteral("https://example.org/sponsor"));
        document.undo_stack()->undo();
        document.undo_stack()->undo();
        document.undo_stack()->undo();
        QVERIFY(!document.chapters()[1].hidden);
        QVERIFY(document.chapters()[1].url.isEmpty());

        ChapterSource source;
        source.id = next_chapter_source_id();
        source.format = ChapterFormat::PodcastJson;
        source.text = QStringLiteral("{\"version\": \"1.2.0\", \"chapters\": []}");
        document.replace({at("00:00:00.000", "Loaded")}, QStringLiteral("Load"),
                         std::optional<std::optional<QString>>(QStringLiteral("/tmp/c.json")),
                         source);
        QCOMPARE(document.source().id, source.id);
        QCOMPARE(document.format(), std::optional<ChapterFormat>(ChapterFormat::PodcastJson));
        document.undo_stack()->undo();
        QVERIFY(document.source().isNull());
        document.undo_stack()->redo();
        QCOMPARE(document.source().text, source.text);
        // Saved as something else, the list no longer knows the JSON it came from.
        document.mark_saved(QStringLiteral("/tmp/c.txt"), ChapterFormat::SorvaneText);
        QVERIFY(document.source().text.isEmpty());
    }

    // A change that changes nothing is no step and leaves the list unmodified.
    void changes_that_change_nothing_are_no_step()
    {
        ChapterDocument document;
        document.reset({at("00:00:00.000", "Intro")});
        QVERIFY(!document.set_name(0, QStringLiteral("Intro")));
        QVERIFY(!document.set_name(5, QStringLiteral("Nowhere")));
        QCOMPARE(document.set_time(0, QStringLiteral("00:00:00.000")), std::nullopt);
        document.remove_rows({3, -1});
        document.replace(document.chapters(), QStringLiteral("Load"));
        QCOMPARE(document.undo_stack()->count(), 0);
        QVERIFY(!document.is_modified());
    }

    // Saved, the list belongs to the file in its format; a change after it
    // is unsaved and undoing it is not.
    void saving_marks_the_file_format_and_clean_state()
    {
        ChapterDocument document;
        QSignalSpy modified(&document, &ChapterDocument::modified_changed);
        document.add(at("00:00:00.000", "Intro"));
        QVERIFY(document.is_modified());
        document.mark_saved(QStringLiteral("/tmp/x.vtt"), ChapterFormat::WebVtt);
        QVERIFY(!document.is_modified());
        QCOMPARE(document.file(), std::optional<QString>(QStringLiteral("/tmp/x.vtt")));
        QCOMPARE(document.format(), std::optional<ChapterFormat>(ChapterFormat::WebVtt));
        document.set_name(0, QStringLiteral("Start"));
        QVERIFY(document.is_modified());
        document.undo_stack()->undo();
        QVERIFY(!document.is_modified());
        QCOMPARE(modified.size(), 4);
    }

    // Overwrite writes back into the file only while the list belongs to it
    // and holds its source in the format asked for.
    void writes_back_only_into_its_own_file_and_format()
    {
        const QString file = QStringLiteral("/tmp/episode.vtt");
        ChapterDocument document;
        QVERIFY(!document.writes_back(file, ChapterFormat::WebVtt));
        ChapterSource source;
        source.id = next_chapter_source_id();
        source.format = ChapterFormat::WebVtt;
        document.replace({at("00:00:00.000", "Intro")}, QStringLiteral("Load"),
                         std::optional<std::optional<QString>>(file), source);
        QVERIFY(document.writes_back(file, ChapterFormat::WebVtt));
        QVERIFY(!document.writes_back(file, ChapterFormat::FfMetadata));
        QVERIFY(!document.writes_back(QStringLiteral("/tmp/other.vtt"), ChapterFormat::WebVtt));
        // Saved elsewhere with nothing read back: no source to write into.
        document.mark_saved(QStringLiteral("/tmp/other.vtt"), ChapterFormat::WebVtt);
        QVERIFY(!document.writes_back(QStringLiteral("/tmp/other.vtt"), ChapterFormat::WebVtt));
        // The load's step undone: the list belongs to no file.
        document.undo_stack()->undo();
        QVERIFY(!document.writes_back(file, ChapterFormat::WebVtt));
    }

    // Saved back, a file keeps what the list did not change (its prose, each
    // line's style, its line ends); saved anew, it is the writer's own; a
    // write that fails changes nothing.
    void saves_back_or_anew()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("episode.txt"));
        const QByteArray text = "Our show!\r\n\r\n[0:00] Start\r\n[1:00] Middle\r\n[2:00] End\r\n"
                                "Thanks for listening.\r\n";
        {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(text) == text.size());
        }
        const ChapterFileRead read = read_chapter_file(file);
        QVERIFY(read.ok());
        ChapterDocument document;
        document.replace(read.chapters, QStringLiteral("Load"),
                         std::optional<std::optional<QString>>(file), read.source);
        document.mark_saved(file, read.source, read.chapters);
        document.set_name(1, QStringLiteral("Centre"));
        const auto bytes = [](const QString &path) {
            QFile in(path);
            return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("(none)");
        };

        QVERIFY(!document.save_to(file, ChapterFormat::YouTube, true, QStringLiteral("\n")));
        QCOMPARE(bytes(file), QByteArray(text).replace("Middle", "Centre"));
        QVERIFY(!document.is_modified());

        const QString copy = dir.filePath(QStringLiteral("copy.txt"));
        QVERIFY(!document.save_to(copy, ChapterFormat::YouTube, false, QStringLiteral("\n")));
        QCOMPARE(bytes(copy), QByteArray("0:00 - Start\n1:00 - Centre\n2:00 - End\n"));
        QCOMPARE(document.file(), std::optional<QString>(copy));

        // With the media's length known, the last chapter ends there.
        document.set_media(ChapterMedia{dir.filePath(QStringLiteral("episode.mp4")), 180000});
        const QString cues = dir.filePath(QStringLiteral("episode.vtt"));
        QVERIFY(!document.save_to(cues, ChapterFormat::WebVtt, false, QStringLiteral("\n")));
        QVERIFY2(bytes(cues).contains("00:02:00.000 --> 00:03:00.000\nEnd"), bytes(cues).constData());

        document.set_name(0, QStringLiteral("Begin"));
        QVERIFY(document.save_to(dir.filePath(QStringLiteral("no such folder/x.txt")),
                                 ChapterFormat::YouTube, false, QStringLiteral("\n")));
        QVERIFY(document.is_modified());
        QCOMPARE(document.file(), std::optional<QString>(cues));
    }

    void name_refusal_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("refused");
        QTest::newRow("plain") << QStringLiteral("Intro") << false;
        QTest::newRow("empty") << QString() << true;
        QTest::newRow("blanks only") << QStringLiteral("  \t ") << true;
        QTest::newRow("255 ASCII bytes") << QString(255, QLatin1Char('a')) << false;
        QTest::newRow("256 ASCII bytes") << QString(256, QLatin1Char('a')) << true;
        // Two bytes each in UTF-8: 127 fit, 128 do not.
        QTest::newRow("254 bytes of é") << QString(127, QChar(0xE9)) << false;
        QTest::newRow("256 bytes of é") << QString(128, QChar(0xE9)) << true;
        // Three bytes each: 85 characters are exactly 255 bytes.
        QTest::newRow("85 of 3 bytes") << QString(85, QChar(0x20AC)) << false;
        QTest::newRow("86 of 3 bytes") << QString(86, QChar(0x20AC)) << true;
        QTest::newRow("2 MB") << QString(2 * 1024 * 1024, QLatin1Char('x')) << true;
    }

    // Empty names and names longer than an MP4 file holds are refused,
    // counted in UTF-8 bytes; a name of megabytes is refused at once with a
    // short reason.
    void name_refusal()
    {
        QFETCH(QString, name);
        QFETCH(bool, refused);
        QElapsedTimer timer;
        timer.start();
        const QString why = ChapterDocument::name_refusal(name);
        QVERIFY2(timer.elapsed() < 100, qPrintable(QString::number(timer.elapsed())));
        QCOMPARE(!why.isEmpty(), refused);
        QVERIFY(why.size() < 120);
    }

    // With a media length, chapters at or after it are past the end; without
    // one, none is.
    // The first name of a list that no chapter can have; a blank one passes
    // (a chapter file may hold unnamed chapters).
    void first_refused_name_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("refused"); // -1: none
        QTest::newRow("all fine") << QStringList{"A", "B"} << -1;
        QTest::newRow("blank passes") << QStringList{"A", "  ", "B"} << -1;
        QTest::newRow("second too long, third too")
            << QStringList{"A", QString(256, QLatin1Char('x')), QString(300, QLatin1Char('y'))} << 1;
        QTest::newRow("none") << QStringList{} << -1;
    }

    void first_refused_name()
    {
        QFETCH(QStringList, names);
        QFETCH(int, refused);
        const auto found = ChapterDocument::first_refused_name(names);
        QCOMPARE(found ? int(found->index) : -1, refused);
        if (found)
            QVERIFY(found->refusal.startsWith(QStringLiteral("Chapter name too long")));
    }

    // Names in order: as many as there are of both, one step, undone whole.
    void rename_in_order()
    {
        ChapterDocument document;
        const ChapterList list{at("00:00:00.000", "A"), at("00:01:00.000", "B"),
                               at("00:02:00.000", "C")};
        document.reset(list);
        QCOMPARE(document.rename_in_order({"One", "Two"}, QStringLiteral("Paste Names")), 2);
        QCOMPARE(document.chapters(), (ChapterList{at("00:00:00.000", "One"), at("00:01:00.000", "Two"),
                                                   at("00:02:00.000", "C")}));
        QCOMPARE(document.undo_stack()->count(), 1);
        QCOMPARE(document.undo_stack()->text(0), QStringLiteral("Paste Names"));
        document.undo_stack()->undo();
        QCOMPARE(document.chapters(), list);
        QCOMPARE(document.rename_in_order({"1", "2", "3", "4"}, QStringLiteral("Paste Names")), 3);
        QCOMPARE(document.chapters().last().name, QStringLiteral("3"));
    }

    // An append merges in time order, the list's chapter first at an equal
    // time, and leaves the list of no file; its undo gives the file back.
    void append_merges_in_time_order_and_belongs_to_no_file()
    {
        ChapterDocument document;
        const ChapterList list{at("00:00:00.000", "A"), at("00:02:00.000", "C")};
        document.reset(list, QStringLiteral("/tmp/list.txt"));
        document.append({at("00:03:00.000", "D"), at("00:01:00.000", "B"),
                         at("00:02:00.000", "C2")},
                        QStringLiteral("Append"));
        QCOMPARE(document.chapters(),
                 (ChapterList{at("00:00:00.000", "A"), at("00:01:00.000", "B"),
                              at("00:02:00.000", "C"), at("00:02:00.000", "C2"),
                              at("00:03:00.000", "D")}));
        QVERIFY(!document.file());
        QVERIFY(document.is_modified());
        QCOMPARE(document.undo_stack()->count(), 1);
        QCOMPARE(document.undo_stack()->text(0), QStringLiteral("Append"));
        document.undo_stack()->undo();
        QCOMPARE(document.chapters(), list);
        QCOMPARE(document.file(), std::optional<QString>(QStringLiteral("/tmp/list.txt")));
        QVERIFY(!document.is_modified());
    }

    void chapters_past_the_media_end()
    {
        ChapterDocument document;
        QSignalSpy media(&document, &ChapterDocument::media_changed);
        document.reset({at("00:00:00.000", "Intro"), at("00:02:59.999", "Last"),
                        at("00:03:00.000", "At end"), at("00:04:00.000", "After")});
        QVERIFY(document.rows_past_end().isEmpty());
        document.set_media(ChapterMedia{QStringLiteral("/tmp/e.mp4"), 180000});
        QCOMPARE(document.rows_past_end(), (QList<int>{2, 3}));
        QVERIFY(!document.is_past_end(1));
        document.set_media(ChapterMedia{QStringLiteral("/tmp/e.mp4"), 180000});
        QCOMPARE(media.size(), 1);
        // A media whose length could not be read flags nothing.
        document.set_media(ChapterMedia{QStringLiteral("/tmp/f.mp4"), std::nullopt});
        QVERIFY(document.rows_past_end().isEmpty());
    }

    // The recovery file holds the list while it is modified, with its file,
    // and goes when the list is back to what was saved.
    void recovery_follows_the_modified_state()
    {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        auto recovery = std::make_unique<ChapterRecovery>(folder.path());
        ChapterDocument document;
        document.set_recovery(recovery.get());
        document.reset({at("00:00:00.000", "Intro")}, QStringLiteral("/tmp/ep.txt"));
        document.set_name(0, QStringLiteral("Opening"));
        QTRY_VERIFY(QFile::exists(recovery->path()));

        // The program ends without discarding it: the next run finds it,
        // with the file it belonged to.
        document.set_recovery(nullptr);
        recovery.reset();
        ChapterRecovery next(folder.path());
        const std::optional<RecoveredList> left = next.claim_left_list();
        QVERIFY(left);
        QCOMPARE(left->chapters, (ChapterList{at("00:00:00.000", "Opening")}));
        QCOMPARE(left->file, std::optional<QString>(QStringLiteral("/tmp/ep.txt")));
        next.remove_claimed();

        document.set_recovery(&next);
        document.set_name(0, QStringLiteral("Again"));
        document.update_recovery();
        QVERIFY(QFile::exists(next.path()));
        document.undo_stack()->undo();
        document.undo_stack()->undo();
        document.update_recovery();
        QVERIFY(!QFile::exists(next.path()));
    }
};

QTEST_GUILESS_MAIN(TestChapterDocument)
#include "test_chapter_document.moc"
