#include "core/chapters/chapter_tools.h"
#include "core/formats/chapter_reading.h"
#include "core/formats/chapter_writing.h"

#include <QTest>

using namespace sorvane;

Q_DECLARE_METATYPE(sorvane::ChapterFormat)

namespace {

Chapter chapter(const char *time, const char *name)
{
    return Chapter{QString::fromUtf8(time), QString::fromUtf8(name)};
}

} // namespace

class TestSaveBack : public QObject {
    Q_OBJECT

private slots:
    // A chapter read from a file carries where it came from; the list still
    // compares by what the user sees.
    void reading_marks_the_origin()
    {
        const ChapterFileRead read =
            read_chapters("WEBVTT\n\n00:00.000 --> 00:05.000\nA\n\n00:05.000 --> 00:09.000\nB\n");
        QVERIFY(read.ok());
        QCOMPARE(read.chapters, (ChapterList{chapter("00:00:00.000", "A"), chapter("00:00:05.000", "B")}));
        QVERIFY(read.source.id != 0);
        QCOMPARE(read.source.format, std::optional(ChapterFormat::WebVtt));
        QCOMPARE(read.readable_as, QList<ChapterFormat>{ChapterFormat::WebVtt});
        for (qsizetype i = 0; i < read.chapters.size(); ++i) {
            QCOMPARE(read.chapters[i].origin.file, read.source.id);
            QCOMPARE(read.chapters[i].origin.format, QStringLiteral("vtt"));
            QCOMPARE(read.chapters[i].origin.index, i);
        }
        const ChapterFileRead again = read_chapters(read.source.text.toUtf8());
        QVERIFY(again.source.id != read.source.id);
        QVERIFY(!same_with_origins(again.chapters, read.chapters));
    }

    void losses_are_named_in_one_question_data()
    {
        QTest::addColumn<ChapterFormat>("format");
        QTest::addColumn<QString>("question"); // empty: nothing is lost

        QTest::newRow("Podlove drops ends and hidden chapters")
            << ChapterFormat::Podlove
            << QStringLiteral("Podlove cannot hold 2 chapter end times and 1 hidden chapter; save "
                              "without them?");
        QTest::newRow("JSON holds everything") << ChapterFormat::PodcastJson << QString();
        QTest::newRow("Matroska XML drops links and images")
            << ChapterFormat::MatroskaXml
            << QStringLiteral("Matroska XML cannot hold 3 chapter images and 1 chapter link; save "
                              "without them?");
        QTest::newRow("own text drops all")
            << ChapterFormat::SorvaneText
            << QStringLiteral("Sorvane chapter text cannot hold 3 chapter images, 1 chapter link, "
                              "2 chapter end times and 1 hidden chapter; save without them?");
    }

    void losses_are_named_in_one_question()
    {
        QFETCH(ChapterFormat, format);
        QFETCH(QString, question);
        ChapterList list{chapter("00:00:00.000", "A"), chapter("00:01:00.000", "B"),
                         chapter("00:02:00.000", "C"), chapter("00:03:00.000", "Sponsor")};
        list[0].image = QStringLiteral("a.jpg");
        list[1].image = QStringLiteral("https://example.com/b.png");
        list[2].image = QStringLiteral("c.jpg");
        list[0].url = QStringLiteral("https://example.com/");
        list[1].end = QStringLiteral("00:00:50.000");
        list[2].end = QStringLiteral("00:02:30.000");
        list[3].hidden = true;
        list[3].end = QStringLiteral("00:03:30.000"); // gone with its chapter, not counted twice
        const QList<ChapterLoss> losses = writing_losses(format, list);
        QCOMPARE(losses.isEmpty() ? QString() : losses_question(format, losses), question);
    }

    void what_another_format_held_counts_as_a_loss()
    {
        Chapter from_json = chapter("00:00:00.000", "A");
        from_json.origin.format = QStringLiteral("json");
        from_json.origin.fields.insert(QStringLiteral("location"), QStringLiteral("Berlin"));
        QCOMPARE(writing_losses(ChapterFormat::PodcastJson, {from_json}), QList<ChapterLoss>{});
        QCOMPARE(losses_question(ChapterFormat::WebVtt, writing_losses(ChapterFormat::WebVtt, {from_json})),
                 QStringLiteral("WebVTT cannot hold 1 chapter's fields from another format; save "
                                "without it?"));
    }

    void mp4_files_get_no_hidden_chapters()
    {
        ChapterList list{chapter("00:00:00.000", "A"), chapter("00:01:00.000", "Ad"),
                         chapter("00:02:00.000", "B")};
        list[1].hidden = true;
        const VisibleChapters visible = without_hidden(list);
        QCOMPARE(visible.chapters, (ChapterList{list[0], list[2]}));
        QCOMPARE(visible.hidden, 1);
    }
};

QTEST_GUILESS_MAIN(TestSaveBack)
#include "test_save_back.moc"
