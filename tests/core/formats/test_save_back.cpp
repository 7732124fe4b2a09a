/*
 * Checks that chapter files survive being read, edited and written back. Fixture files and inline
 * texts go through read_chapters or read_chapters_as; a test changes a copy of the chapters, hands
 * it to write_chapters_back with the source of the same read, and compares the bytes or reads the
 * result again. The source and each chapter's origin tie an edited list to its text.
 * write_back_question tells beforehand whether an edit fits in place. Other tests cover
 * write_chapters_as, the losses between formats, and random lists. The tests share no state, so
 * they can run in any order.
 */
#include "core/chapters/chapter_tools.h"
#include "core/formats/chapter_reading.h"
#include "core/chapters/chapter_time.h"
#include "core/formats/chapter_writing.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QRandomGenerator>
#include <QTest>

using namespace sorvane;

// The data tables below hold a ChapterFormat in a column, and QFETCH takes it out again through
// the meta type system, which has to know the type.
Q_DECLARE_METATYPE(sorvane::ChapterFormat)

namespace {

QByteArray fixture(const QString &name)
{
    // FORMAT_FIXTURES has to be a string literal given by the build: it is joined to the "/" while
    // compiling.
    QFile file(QStringLiteral(FORMAT_FIXTURES "/") + name);
    // qFatal ends the whole test program. Returning empty bytes instead would make a missing file
    // look like a reading error in the test that wanted it.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return file.readAll();
}

// The times and names, for comparing lists read from different texts.
QStringList rows(const ChapterList &chapters)
{
    // A row is "00:00:04.000|Interview". Ends, links, images, the hidden flag and origins are left
    // out, so tests that care for those look at the fields themselves.
    QStringList result;
    for (const Chapter &chapter : chapters)
        result.append(chapter.time + QLatin1Char('|') + chapter.name);
    return result;
}

// Takes UTF-8, so names with accents can stand in the source as they are. The fields after time
// and name keep their defaults; a test that needs a link, an end or the hidden flag sets it
// afterwards.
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
        // The cue times have no hours, which WebVTT allows. The list holds them in the full form,
        // so 00:05.000 comes back as 00:00:05.000.
        const ChapterFileRead read =
            read_chapters("WEBVTT\n\n00:00.000 --> 00:05.000\nA\n\n00:05.000 --> 00:09.000\nB\n");
        QVERIFY(read.ok());
        QCOMPARE(read.chapters, (ChapterList{chapter("00:00:00.000", "A"), chapter("00:00:05.000", "B")}));
        // A source that was read has an id other than zero, and each chapter's origin repeats it.
        // That is how a chapter is known to belong to this file and not to another.
        QVERIFY(read.source.id != 0);
        QCOMPARE(read.source.format, std::optional(ChapterFormat::WebVtt));
        QCOMPARE(read.readable_as, QList<ChapterFormat>{ChapterFormat::WebVtt});
        // The origin's index is the chapter's place in the list as read, counted from 0. It stays
        // with the chapter when the list is edited, while its place in the list may change.
        for (qsizetype i = 0; i < read.chapters.size(); ++i) {
            QCOMPARE(read.chapters[i].origin.file, read.source.id);
            QCOMPARE(read.chapters[i].origin.format, QStringLiteral("vtt"));
            QCOMPARE(read.chapters[i].origin.index, i);
        }
        // The same text read twice gives two ids. The lists would look equal to the user, yet
        // same_with_origins tells them apart.
        const ChapterFileRead again = read_chapters(read.source.text.toUtf8());
        QVERIFY(again.source.id != read.source.id);
        QVERIFY(!same_with_origins(again.chapters, read.chapters));
    }

    // Files as the programs and people that write them do: one chapter
    // renamed and saved back changes that name and nothing else.
    void renaming_changes_only_the_name_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<ChapterFormat>("format");
        // Counts from 0 in the list as read, hidden chapters included: in the JSON file the hidden
        // "Our sponsor" is number 2.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("before"); // the text that changes
        QTest::addColumn<QString>("after");

        // The line break belongs to the searched text so that it ends right after the name. Each
        // "before" has to occur exactly once in its file, or the test stops before it compares.
        QTest::newRow("YouTube: a separated line")
            << "youtube_episode.txt" << ChapterFormat::YouTube << 2 << "Measuring twice"
            << "2:10 - Measuring\n" << "2:10 - Measuring twice\n";
        QTest::newRow("YouTube: a bullet with a bar")
            << "youtube_episode.txt" << ChapterFormat::YouTube << 3 << "Roof"
            << "• 12:03 | Cutting the roof" << "• 12:03 | Roof";
        QTest::newRow("YouTube: the title first")
            << "youtube_episode.txt" << ChapterFormat::YouTube << 4 << "Paint"
            << "Painting (1:02:03)" << "Paint (1:02:03)";
        // The old title is escaped in the file and the new one has nothing to escape, so the
        // backslashes have to go with the old name. A writer that changed only part of the line
        // would leave some behind.
        QTest::newRow("ffmpeg metadata: escapes and other keys")
            << "ffmpeg_episode.ffmetadata" << ChapterFormat::FfMetadata << 1 << "Café & bar"
            << "title=Café \\= bar\\; one \\#2\n" << "title=Café & bar\n";
        QTest::newRow("JSON: fields around it")
            << "podcast_episode.json" << ChapterFormat::PodcastJson << 1 << "Choosing \"wood\""
            << "\"title\": \"Picking the wood\"," << "\"title\": \"Choosing \\\"wood\\\"\",";
        QTest::newRow("JSON: the hidden chapter")
            << "podcast_episode.json" << ChapterFormat::PodcastJson << 2 << "Sponsor"
            << "\"title\": \"Our sponsor\"," << "\"title\": \"Sponsor\",";
        // The name is given as the user types it and expected as XML needs it: & becomes &amp;.
        QTest::newRow("Matroska XML: editions, UIDs, languages")
            << "mkvextract_episode.xml" << ChapterFormat::MatroskaXml << 1 << "Main & more"
            << "<ChapterString>Main part</ChapterString>"
            << "<ChapterString>Main &amp; more</ChapterString>";
        // The id and the timing line are part of the searched text, which fixes the cue that
        // changes. In cue text < and > have to be written as &lt; and &gt;, or they would be read
        // as a tag.
        QTest::newRow("WebVTT: a cue with an id")
            << "podcast_episode.vtt" << ChapterFormat::WebVtt << 0 << "Cold <open>"
            << "chapter-1\n00:00:00.000 --> 00:00:04.000\nOpening\n"
            << "chapter-1\n00:00:00.000 --> 00:00:04.000\nCold &lt;open&gt;\n";
        // The line that starts with a backslash belongs to the label above it. It is part of both
        // texts, so a rename that dropped or moved it would fail here.
        QTest::newRow("Audacity labels: the spectral selection stays")
            << "audacity_labels.txt" << ChapterFormat::AudacityLabels << 1 << "Talk"
            << "12.500000\t95.250000\tInterview, part 1\n\\\t200.000000"
            << "12.500000\t95.250000\tTalk\n\\\t200.000000";
    }

    void renaming_changes_only_the_name()
    {
        QFETCH(QString, file);
        QFETCH(ChapterFormat, format);
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(QString, before);
        QFETCH(QString, after);

        const QByteArray bytes = fixture(file);
        // No format is named: the reader has to find it from the bytes, and the next check
        // compares its answer with the row's format.
        const ChapterFileRead read = read_chapters(bytes);
        QVERIFY(read.ok());
        QCOMPARE(read.format, std::optional(format));
        ChapterList edited = read.chapters;
        edited[index].name = name;
        QString expected = QString::fromUtf8(bytes);
        // Makes sure the replacement below changes one place. With no match the expected text
        // would equal the file, and with two it would ask for a change that nobody made.
        QCOMPARE(expected.count(before), 1);
        expected.replace(before, after);
        // Compares the whole text, not just the changed line, so a difference in spacing, key
        // order or line ends anywhere in the file shows up.
        QCOMPARE(QString::fromUtf8(write_chapters_back(read.source, edited)), expected);
        // Unchanged, the file is written back as it was.
        QCOMPARE(write_chapters_back(read.source, read.chapters), bytes);
    }

    // Deleting, adding and moving chapters: the text around them stays, and
    // the file reads back as the list.
    void edits_read_back_data()
    {
        QTest::addColumn<QString>("file");
        // Each entry is compared with a whole line, its indentation and trailing spaces included:
        // "major_brand=M4A " must keep its last space.
        QTest::addColumn<QStringList>("kept"); // lines the text still has

        QTest::newRow("YouTube") << "youtube_episode.txt"
                                 << QStringList{"• Plans: https://example.com/shed-plans",
                                                "Thanks for watching, see you in 24/7 mode!",
                                                "Chapters"};
        QTest::newRow("ffmpeg metadata")
            << "ffmpeg_episode.ffmetadata"
            << QStringList{"major_brand=M4A ", "album=Season 2", "artist=Guest"};
        QTest::newRow("JSON") << "podcast_episode.json"
                              << QStringList{"  \"version\": \"1.2.0\",", "  \"podcastName\": \"Shed Talk\",",
                                             "      \"location\": {\"name\": \"Timber Yard\", \"geo\": \"geo:52.5,13.4\"}"};
        QTest::newRow("Matroska XML")
            << "mkvextract_episode.xml"
            << QStringList{"    <EditionUID>16832640910127580822</EditionUID>",
                           "      <ChapterUID>16780426612923574890</ChapterUID>",
                           "        <ChapterString>Director's cut</ChapterString>",
                           "<!-- <!DOCTYPE Chapters SYSTEM \"matroskachapters.dtd\"> -->"};
        QTest::newRow("WebVTT") << "podcast_episode.vtt"
                                << QStringList{"WEBVTT - Episode 12: Wood", "NOTE sponsor read follows",
                                               "checked against the final mix."};
        QTest::newRow("Audacity labels") << "audacity_labels.txt"
                                         << QStringList{"\\\t200.000000\t4000.000000"};
    }

    void edits_read_back()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, kept);
        const ChapterFileRead read = read_chapters(fixture(file));
        QVERIFY(read.ok());
        ChapterList edited = read.chapters;
        // One list with three edits: the first chapter goes, a new one at 10 seconds comes in
        // second, and the last moves to 11 seconds. The new chapter has no origin in the file, and
        // the list need not be in time order any more.
        edited.removeAt(0);
        edited.insert(1, chapter("00:00:10.000", "Added"));
        edited.last().time = QStringLiteral("00:00:11.000");
        const QByteArray written = write_chapters_back(read.source, edited);
        // Reads in the format found the first time instead of detecting it again, so a failure
        // here is about the text written and not about the detection.
        const ChapterFileRead again = read_chapters_as(*read.format, written);
        QVERIFY2(again.ok(), written.constData());
        QStringList expected = rows(edited);
        // The YouTube text has to give the chapters in the order of the edited list, the other
        // formats in order of time. Each row starts with a time padded with zeros, so sorting the
        // rows as text sorts them by time, and rows with the same time by name.
        if (read.format != ChapterFormat::YouTube)
            std::stable_sort(expected.begin(), expected.end());
        QVERIFY2(rows(again.chapters) == expected, written.constData());
        for (const QString &line : kept)
            QVERIFY2(QString::fromUtf8(written).split(QLatin1Char('\n')).contains(line), qPrintable(line));
    }

    // A file whose atoms nest (mkvmerge's sub-chapters, read flat): an edited
    // chapter's own elements change in place, the atoms it nests and the
    // rest of the file stay as they were.
    void nested_matroska_edits_in_place_data()
    {
        // Counts in the flat list, where a chapter comes before those it nests: 0 Opening, 1
        // Interview, 2 First question, 3 Second question, 4 Credits. Numbers 2 and 3 are nested in
        // number 1.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name"); // empty: unchanged
        QTest::addColumn<QString>("time"); // empty: unchanged
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");

        QTest::newRow("a nested chapter renamed")
            << 2 << "Opening question" << QString()
            << "<ChapterString>First question</ChapterString>"
            << "<ChapterString>Opening question</ChapterString>";
        QTest::newRow("the chapter that nests others renamed")
            << 1 << "Talk & more" << QString() << "<ChapterString>Interview</ChapterString>"
            << "<ChapterString>Talk &amp; more</ChapterString>";
        // The list has milliseconds and the file nine decimals, so 00:00:09.500 is written as
        // 00:00:09.500000000. The new time is still before Credits at 12 seconds, so no atom has
        // to move.
        QTest::newRow("a nested chapter retimed")
            << 3 << QString() << "00:00:09.500"
            << "<ChapterTimeStart>00:00:08.000000000</ChapterTimeStart>"
            << "<ChapterTimeStart>00:00:09.500000000</ChapterTimeStart>";
        // From 4 seconds to 3 the chapter still comes after Opening at 0 and before its first
        // nested one at 5, so the order of the atoms holds here too.
        QTest::newRow("the chapter that nests others retimed")
            << 1 << QString() << "00:00:03.000"
            << "<ChapterTimeStart>00:00:04.000000000</ChapterTimeStart>"
            << "<ChapterTimeStart>00:00:03.000000000</ChapterTimeStart>";
    }

    void nested_matroska_edits_in_place()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(QString, time);
        QFETCH(QString, before);
        QFETCH(QString, after);

        const QByteArray bytes = fixture(QStringLiteral("mkvextract_nested.xml"));
        const ChapterFileRead read = read_chapters(bytes);
        QVERIFY(read.ok());
        // Fixes the list the row numbers refer to. If the fixture changes, this fails first,
        // before an edit hits the wrong chapter.
        QCOMPARE(rows(read.chapters),
                 (QStringList{"00:00:00.000|Opening", "00:00:04.000|Interview",
                              "00:00:05.000|First question", "00:00:08.000|Second question",
                              "00:00:12.000|Credits"}));
        QCOMPARE(write_chapters_back(read.source, read.chapters), bytes);
        ChapterList edited = read.chapters;
        // An empty cell means "leave it", so these rows cannot be used to test clearing a name or
        // a time.
        if (!name.isEmpty())
            edited[index].name = name;
        if (!time.isEmpty())
            edited[index].time = time;
        // An empty question means the edit fits into the file as it is and the user need not be
        // asked.
        QCOMPARE(write_back_question(read.source, edited), QString());
        QString expected = QString::fromUtf8(bytes);
        QCOMPARE(expected.count(before), 1);
        expected.replace(before, after);
        QCOMPARE(QString::fromUtf8(write_chapters_back(read.source, edited)), expected);
    }

    // Chapters added at the top level and nested ones deleted: the file
    // reads back as the list, the other atoms as they were. A chapter
    // deleted while those it nests stay has no place: asked, never silent.
    void nested_matroska_additions_and_deletions()
    {
        const QByteArray bytes = fixture(QStringLiteral("mkvextract_nested.xml"));
        const ChapterFileRead read = read_chapters(bytes);
        QVERIFY(read.ok());
        ChapterList edited = read.chapters;
        edited.removeAt(2); // "First question", nested
        // Both go to the end of the list, although "Teaser" at 2 seconds belongs between Opening
        // and Interview. The writer has to find the place by time, not by the position in the
        // list.
        edited.append(chapter("00:00:02.000", "Teaser"));
        edited.append(chapter("00:00:14.000", "Outtakes"));
        QCOMPARE(write_back_question(read.source, edited), QString());
        const QString written = QString::fromUtf8(write_chapters_back(read.source, edited));
        const ChapterFileRead again = read_chapters_as(ChapterFormat::MatroskaXml, written.toUtf8());
        QVERIFY2(again.ok(), qPrintable(written));
        // Reads back in time order: the appended "Teaser" comes second, and "Second question"
        // follows "Interview", which still nests it.
        QCOMPARE(rows(again.chapters),
                 (QStringList{"00:00:00.000|Opening", "00:00:02.000|Teaser", "00:00:04.000|Interview",
                              "00:00:08.000|Second question", "00:00:12.000|Credits",
                              "00:00:14.000|Outtakes"}));
        QVERIFY(!written.contains(QStringLiteral("7007770825753405130"))); // its UID
        // Number 3 is now "Second question", since "Teaser" came in before it and "First question"
        // is gone. Its hidden flag is neither edited nor shown in the rows, so it is checked by
        // itself.
        QVERIFY(again.chapters[3].hidden);
        // What stays is where it was: the written text without the two added
        // atoms is the file without the deleted one.
        QString original = QString::fromUtf8(bytes);
        // The search starts at the six spaces of a nested atom and runs into its start time, so it
        // finds the atom at 5 seconds. Starting with the indentation lets the removal take whole
        // lines.
        const qsizetype deleted_begin = original.indexOf(QStringLiteral("      <ChapterAtom>\n        "
                                                                        "<ChapterTimeStart>00:00:05"));
        // 15 is the length of the searched text, 14 characters for the closing tag and one for the
        // line break. The end found is therefore where the next line starts.
        const qsizetype deleted_end =
            original.indexOf(QStringLiteral("</ChapterAtom>\n"), deleted_begin) + 15;
        QVERIFY(deleted_begin > 0);
        original.remove(deleted_begin, deleted_end - deleted_begin);
        QString without_added = written;
        for (const char *name : {"Teaser", "Outtakes"}) {
            // From the name, the search goes back to the opening of its atom and forward to its
            // end. Four spaces would also match inside a deeper indentation, but then two spaces
            // would stay behind and the comparison after the loop would fail.
            const qsizetype name_at = without_added.indexOf(QString::fromUtf8(name));
            const qsizetype begin = without_added.lastIndexOf(QStringLiteral("    <ChapterAtom>"), name_at);
            const qsizetype end = without_added.indexOf(QStringLiteral("</ChapterAtom>\n"), name_at) + 15;
            without_added.remove(begin, end - begin);
        }
        QCOMPARE(without_added, original);
        // Both new atoms at the top level, between the edition's others.
        QVERIFY(written.indexOf(QStringLiteral("Teaser")) < written.indexOf(QStringLiteral("Interview")));
        QVERIFY(written.indexOf(QStringLiteral("Outtakes")) > written.indexOf(QStringLiteral("Credits")));

        // "Interview" gone, its nested chapters kept: no place in the file.
        ChapterList parent_gone = read.chapters;
        // After this the two nested chapters are numbers 1 and 2 of the list, with no chapter left
        // that nests them.
        parent_gone.removeAt(1);
        // The whole wording is compared, as the user sees it: the format, the chapter by name, the
        // reason, and what saving would drop.
        QCOMPARE(write_back_question(read.source, parent_gone),
                 QStringLiteral("Matroska XML cannot keep this file as it is: chapter “Interview” "
                                "was deleted while the chapters nested in it stay.\n\nSave the list "
                                "written afresh, dropping what else the file holds?"));
        // The question does not stop the writer. Called all the same, it writes the list afresh,
        // which a caller may do once the user has agreed; times and names survive that.
        const ChapterFileRead afresh =
            read_chapters_as(ChapterFormat::MatroskaXml, write_chapters_back(read.source, parent_gone));
        QCOMPARE(rows(afresh.chapters), rows(parent_gone));
        // With them, it goes in place.
        ChapterList all_gone = parent_gone;
        // The second call removes at 1 again because the list has moved up: first "First question"
        // goes, then "Second question", which leaves Opening and Credits.
        all_gone.removeAt(1);
        all_gone.removeAt(1);
        QCOMPARE(write_back_question(read.source, all_gone), QString());
        const QString without_interview = QString::fromUtf8(write_chapters_back(read.source, all_gone));
        // This text has to leave with the deleted atoms, while the edition around them keeps its
        // UID, which shows the file was edited and not written afresh.
        QVERIFY(!without_interview.contains(QStringLiteral("Gespräch")));
        QVERIFY(without_interview.contains(QStringLiteral("<EditionUID>16801343868459897806</EditionUID>")));
        QCOMPARE(rows(read_chapters_as(ChapterFormat::MatroskaXml, without_interview.toUtf8()).chapters),
                 rows(all_gone));
    }

    // What save back writes into a nested file, mkvmerge takes as it is:
    // the chapters muxed and extracted again are the list, nested as before.
    void nested_matroska_written_back_goes_through_mkvmerge()
    {
        const QString mkvmerge = QStandardPaths::findExecutable(QStringLiteral("mkvmerge"));
        const QString mkvextract = QStandardPaths::findExecutable(QStringLiteral("mkvextract"));
        // Skips this test alone; the others in the class need no outside program.
        if (mkvmerge.isEmpty() || mkvextract.isEmpty())
            QSKIP("mkvmerge and mkvextract are not on the search path: the file written back is "
                  "not tried on them");
        const ChapterFileRead read = read_chapters(fixture(QStringLiteral("mkvextract_nested.xml")));
        QVERIFY(read.ok());
        ChapterList edited = read.chapters;
        // 9.5 seconds is still before Credits at 12, and "Outtakes" at 14 comes after it, so the
        // expected nesting and order are easy to name.
        edited[3].time = QStringLiteral("00:00:09.500"); // nested
        edited[2].name = QStringLiteral("Opening question"); // nested
        edited.append(chapter("00:00:14.000", "Outtakes"));
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QFile xml(dir.filePath(QStringLiteral("chapters.xml")));
        QVERIFY(xml.open(QIODevice::WriteOnly));
        xml.write(write_chapters_back(read.source, edited));
        // Closing flushes what QFile still buffers. Without it mkvmerge could read a file that is
        // cut short.
        xml.close();
        // An empty output still counts as success, since the optional holds a value then. The
        // warning shows standard output because mkvmerge prints its errors there. mkvmerge exits
        // with 1 when it merely warned, so a warning about the chapters fails the test as well.
        const auto run = [](const QString &program, const QStringList &arguments) {
            QProcess process;
            process.start(program, arguments);
            const bool ok = process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit
                            && process.exitCode() == 0;
            if (!ok)
                qWarning("%s: %s", qPrintable(program), process.readAllStandardOutput().constData());
            return ok ? std::optional(process.readAllStandardOutput()) : std::nullopt;
        };
        const QString mkv = dir.filePath(QStringLiteral("chapters.mkv"));
        // The file gets chapters and no tracks, so no media is needed for the test.
        QVERIFY(run(mkvmerge, {"-q", "-o", mkv, "--chapters", xml.fileName()}));
        const QString extracted = dir.filePath(QStringLiteral("extracted.xml"));
        QVERIFY(run(mkvextract, {mkv, "chapters", extracted}));
        QFile again_file(extracted);
        QVERIFY(again_file.open(QIODevice::ReadOnly));
        const QByteArray again_bytes = again_file.readAll();
        const ChapterFileRead again = read_chapters(again_bytes);
        QVERIFY2(again.ok(), again_bytes.constData());
        ChapterList expected = edited;
        // The edited times already run 0, 4, 5, 9.5, 12 and 14 seconds, so sorting changes nothing
        // now. It keeps the comparison right if an edit above is given another time.
        sort_by_time(expected);
        QCOMPARE(rows(again.chapters), rows(expected));
        // The nested atoms are still nested, with their UIDs.
        const QString text = QString::fromUtf8(again_bytes);
        // The line break before the six spaces ties the match to one depth: atoms at the top level
        // have four. Two matches are the two questions inside "Interview".
        QCOMPARE(text.count(QStringLiteral("\n      <ChapterAtom>")), 2);
        QVERIFY(text.contains(QStringLiteral("<ChapterUID>18036077767808029811</ChapterUID>")));
    }

    // A file that holds no chapter yet keeps what it holds: written back
    // unchanged it is the same text, and chapters added go in after it.
    void file_without_chapters_keeps_its_text_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<ChapterFormat>("format");
        // The title and artist here belong to the whole file, as no [CHAPTER] line comes before
        // them. They must not be taken for a chapter.
        QTest::newRow("ffmpeg metadata") << QByteArray(";FFMETADATA1\ntitle=film\nartist=Me\n")
                                         << ChapterFormat::FfMetadata;
        QTest::newRow("WebVTT") << QByteArray("WEBVTT - the talk\n\nNOTE written by hand\n")
                                << ChapterFormat::WebVtt;
        // The show's own title uses the same key as a chapter's title, and the empty array is the
        // place the new chapters have to go.
        QTest::newRow("Podcasting 2.0 JSON")
            << QByteArray("{\n  \"version\": \"1.2.0\",\n  \"title\": \"Show\",\n  \"chapters\": []\n}\n")
            << ChapterFormat::PodcastJson;
    }

    void file_without_chapters_keeps_its_text()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(ChapterFormat, format);
        const ChapterFileRead read = read_chapters(bytes);
        QVERIFY(read.ok());
        QCOMPARE(read.format, std::optional(format));
        // No chapters is a valid result: the read is ok, and its source still holds the text to
        // write back.
        QVERIFY(read.chapters.isEmpty());
        QCOMPARE(write_chapters_back(read.source, read.chapters), bytes);
        const ChapterList added{chapter("00:00:00.000", "A"), chapter("00:01:00.000", "B")};
        ChapterWriteOptions options;
        // "B" is the last chapter and has no end of its own. WebVTT needs one for each cue, so it
        // gets it from this length, two minutes.
        options.media_length_ms = 120000;
        const QByteArray written = write_chapters_back(read.source, added, options);
        if (format == ChapterFormat::PodcastJson) // into the array, the rest kept
            QVERIFY2(written.startsWith(bytes.left(bytes.indexOf('[') + 1))
                         && written.endsWith(bytes.mid(bytes.indexOf(']'))),
                     written.constData());
        else
            QVERIFY2(written.startsWith(bytes.trimmed()), written.constData());
        const ChapterFileRead again = read_chapters_as(format, written);
        QVERIFY2(again.ok(), written.constData());
        // The texts before and after were checked above; this makes sure that what was put in
        // between is read as the two new chapters.
        QCOMPARE(rows(again.chapters), rows(added));
    }

    // A file that holds its chapters out of time order keeps its order:
    // written back unchanged it is the same text, and a rename changes only
    // the name.
    void chapters_out_of_time_order_keep_their_order_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<ChapterFormat>("format");
        // "Second" starts at 60 seconds and stands before "First" at 0. A writer that sorted its
        // chapters would swap the two blocks and fail on the unchanged text.
        QTest::newRow("ffmpeg metadata")
            << QByteArray(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=60000\nEND=120000\n"
                          "title=Second\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=60000\ntitle=First\n")
            << ChapterFormat::FfMetadata;
        QTest::newRow("WebVTT") << QByteArray("WEBVTT\n\n00:01:00.000 --> 00:02:00.000\nSecond\n\n"
                                              "00:00:00.000 --> 00:01:00.000\nFirst\n")
                                << ChapterFormat::WebVtt;
        QTest::newRow("Podcasting 2.0 JSON")
            << QByteArray("{\"version\": \"1.2.0\", \"chapters\": [{\"startTime\": 60, \"title\": "
                          "\"Second\"}, {\"startTime\": 0, \"title\": \"First\"}]}\n")
            << ChapterFormat::PodcastJson;
    }

    void chapters_out_of_time_order_keep_their_order()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(ChapterFormat, format);
        const ChapterFileRead read = read_chapters_as(format, bytes);
        QVERIFY(read.ok());
        QCOMPARE(read.chapters.size(), 2);
        QCOMPARE(write_chapters_back(read.source, read.chapters), bytes);
        ChapterList renamed = read.chapters;
        // Looks for the chapter by name instead of by number, so the test holds whether the list
        // comes in the file's order or in time order.
        for (Chapter &chapter : renamed) {
            if (chapter.name == QStringLiteral("Second"))
                chapter.name = QStringLiteral("Later");
        }
        // "Second" stands once in each of the texts, so replacing it gives the same file with one
        // name changed, its order kept.
        QCOMPARE(write_chapters_back(read.source, renamed),
                 QByteArray(bytes).replace("Second", "Later"));
    }

    // The fields beyond time and name: read, and written by the formats that
    // hold them.
    void fields_beyond_time_and_name()
    {
        const ChapterFileRead read = read_chapters(fixture(QStringLiteral("podcast_episode.json")));
        QVERIFY(read.ok());
        const ChapterList &chapters = read.chapters;
        QCOMPARE(chapters.size(), 4);
        QCOMPARE(chapters[0].image, QStringLiteral("https://example.com/ep12/intro.jpg"));
        QCOMPARE(chapters[1].time, QStringLiteral("00:00:45.500"));
        QCOMPARE(chapters[1].end, QStringLiteral("00:02:10.000"));
        QCOMPARE(chapters[1].url, QStringLiteral("https://example.com/wood"));
        // The chapter type has no member for a location, so the reader keeps it among the origin's
        // fields under its JSON key.
        QCOMPARE(chapters[1].origin.fields.value(QStringLiteral("location"))[QStringLiteral("name")],
                 QStringLiteral("Timber Yard"));
        QVERIFY(chapters[2].hidden);
        QVERIFY(!chapters[3].hidden);

        // Save As into each format that holds them: they read back.
        for (const ChapterFormat format : {ChapterFormat::PodcastJson, ChapterFormat::MatroskaXml}) {
            const ChapterFileRead again = read_chapters_as(format, write_chapters_as(format, chapters));
            QVERIFY(again.ok());
            // The links or images a format cannot hold are cleared first. The ends and the hidden
            // flag stay in the expected list, so both formats have to bring them back. Comparing
            // chapters ignores their origins, which differ after a second read.
            ChapterList expected = chapters;
            for (Chapter &chapter : expected) {
                if (!format_holds(format, ChapterLoss::Kind::Urls))
                    chapter.url.clear();
                if (!format_holds(format, ChapterLoss::Kind::Images))
                    chapter.image.clear();
            }
            QCOMPARE(again.chapters, expected);
            // The extra JSON fields are part of the origin, which the comparison above ignores, so
            // they need their own check. It is made for the format they came from.
            if (format == ChapterFormat::PodcastJson)
                QCOMPARE(again.chapters[1].origin.fields, chapters[1].origin.fields);
        }
        // Podlove keeps links and images, and leaves the hidden chapter out.
        const QByteArray podlove = write_chapters_as(ChapterFormat::Podlove, chapters);
        QVERIFY(podlove.contains("href=\"https://example.com/wood\""));
        QVERIFY(podlove.contains("image=\"images/measuring.png\""));
        QVERIFY(!podlove.contains("Our sponsor"));
    }

    void losses_are_named_in_one_question_data()
    {
        QTest::addColumn<ChapterFormat>("format");
        QTest::addColumn<QString>("question"); // empty: nothing is lost

        // The list has three ends, but the one on the hidden chapter is not counted: the chapter
        // is left out as a whole, which leaves 2 ends and 1 hidden chapter.
        QTest::newRow("Podlove drops ends and hidden chapters")
            << ChapterFormat::Podlove
            << QStringLiteral("Podlove cannot hold 2 chapter end times and 1 hidden chapter; save "
                              "without them?");
        QTest::newRow("JSON holds everything") << ChapterFormat::PodcastJson << QString();
        // Matroska XML holds ends and hidden chapters, so just the images of A, B and C and the
        // link of A are named.
        QTest::newRow("Matroska XML drops links and images")
            << ChapterFormat::MatroskaXml
            << QStringLiteral("Matroska XML cannot hold 3 chapter images and 1 chapter link; save "
                              "without them?");
        // Fixes the order in which losses are named (images, links, ends, hidden chapters), the
        // comma between them and the "and" before the last.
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
        // Each kind has its own count: images on three chapters, a link on one, ends on three and
        // one hidden. A count put to the wrong kind therefore changes the question.
        list[0].image = QStringLiteral("a.jpg");
        list[1].image = QStringLiteral("https://example.com/b.png");
        list[2].image = QStringLiteral("c.jpg");
        list[0].url = QStringLiteral("https://example.com/");
        list[1].end = QStringLiteral("00:00:50.000");
        list[2].end = QStringLiteral("00:02:30.000");
        list[3].hidden = true;
        list[3].end = QStringLiteral("00:03:30.000"); // gone with its chapter, not counted twice
        const QList<ChapterLoss> losses = writing_losses(format, list);
        // With no losses there is nothing to ask, so losses_question is called only for a list
        // that has some.
        QCOMPARE(losses.isEmpty() ? QString() : losses_question(format, losses), question);
    }

    void what_another_format_held_counts_as_a_loss()
    {
        // Built by hand the way the JSON reader marks a chapter: the format's key and one field
        // that Chapter itself cannot hold.
        Chapter from_json = chapter("00:00:00.000", "A");
        from_json.origin.format = QStringLiteral("json");
        from_json.origin.fields.insert(QStringLiteral("location"), QStringLiteral("Berlin"));
        // Writing to the format the fields came from loses nothing, while WebVTT has no place for
        // them. One loss is asked about as "it", several as "them".
        QCOMPARE(writing_losses(ChapterFormat::PodcastJson, {from_json}), QList<ChapterLoss>{});
        QCOMPARE(losses_question(ChapterFormat::WebVtt, writing_losses(ChapterFormat::WebVtt, {from_json})),
                 QStringLiteral("WebVTT cannot hold 1 chapter's fields from another format; save "
                                "without it?"));
    }

    // Where the last chapter ends: at the media's end when the length is
    // known; else WebVTT, which needs an end, says so.
    void the_last_chapter_ends_with_the_media()
    {
        const ChapterList chapters{chapter("00:00:00.000", "A"), chapter("00:02:00.000", "B")};
        ChapterWriteOptions with_length;
        with_length.media_length_ms = 180000;
        // B starts at two minutes and the media lasts 180000 ms, so its cue ends at 00:03:00.000.
        QVERIFY(write_chapters_as(ChapterFormat::WebVtt, chapters, with_length)
                    .contains("00:02:00.000 --> 00:03:00.000\nB"));
        // An empty answer means no length is missing. WebVTT lacks one just when neither the
        // options nor the last chapter gives an end; ffmpeg metadata can leave the last END out,
        // so it does not ask.
        QVERIFY(missing_media_length(ChapterFormat::WebVtt, chapters, with_length).isEmpty());
        QVERIFY(!missing_media_length(ChapterFormat::WebVtt, chapters, {}).isEmpty());
        QVERIFY(missing_media_length(ChapterFormat::FfMetadata, chapters, {}).isEmpty());
        ChapterList ended = chapters;
        // The chapter's own end is enough without a length, and it is what the cue gets.
        ended.last().end = QStringLiteral("00:02:30.000");
        QVERIFY(missing_media_length(ChapterFormat::WebVtt, ended, {}).isEmpty());
        QVERIFY(write_chapters_as(ChapterFormat::WebVtt, ended, {}).contains("00:02:00.000 --> 00:02:30.000\nB"));
    }

    // Random lists with awkward names, written in each format and read back:
    // the same list, less only what the format is documented to change (a
    // name on one line where lines are records, whole seconds on YouTube).
    void random_lists_round_trip_data()
    {
        QTest::addColumn<ChapterFormat>("format");
        // A format takes part when it can be both written and read, so a new one joins by itself.
        // If it changes names in its own way, it also needs a case in the switch of
        // random_lists_round_trip.
        for (const ChapterFormat format : writable_chapter_formats())
            if (chapter_format_info(format).readable)
                QTest::newRow(qPrintable(chapter_format_info(format).name)) << format;
    }

    void random_lists_round_trip()
    {
        QFETCH(ChapterFormat, format);
        // The pieces are what some format could trip over: separators, brackets, line breaks of
        // both kinds, something like a time, markup, and an entity that has to come back as the
        // same five characters and not as "&".
        const QStringList pieces{"", " ", "a", "Café", "日本", "𝄞", "\n", "\r\n", "&amp;", "<b>",
                                 "=", ";", "#", "\\", "-", "|", "1:23", "[", "(", "\t", "\"", "x y"};
        // A fixed seed gives a format the same lists on each run, so a failure can be repeated.
        // Changing the pieces or the order of the draws changes the lists.
        QRandomGenerator random(20261218);
        for (int round = 0; round < 60; ++round) {
            ChapterList list;
            qint64 ms = 0;
            // bounded(8) gives 0 to 7, so a list has 1 to 8 chapters and is never empty. A name
            // below has 0 to 4 pieces and can be empty.
            const int size = 1 + int(random.bounded(8));
            for (int i = 0; i < size; ++i) {
                QString name;
                for (int p = int(random.bounded(5)); p > 0; --p)
                    name += pieces[random.bounded(pieces.size())];
                // YouTube gets whole seconds that always rise, from 0: a draw of 89 adds 1000 * 90
                // ms, so the second chapter is at 00:01:30.000. The other formats step by 0 to
                // 99999 ms, so two chapters can share a time.
                if (format == ChapterFormat::YouTube)
                    ms = i == 0 ? 0 : ms + 1000 * (1 + random.bounded(5000));
                else if (i > 0)
                    ms += random.bounded(100000);
                list.append(Chapter{ms_to_time(ms), name});
            }
            // The list that goes to the writer stays as drawn; this copy is changed to what the
            // format is expected to give back.
            ChapterList expected = list;
            for (Chapter &chapter : expected) {
                const auto on_one_line = [&] {
                    // The pair goes first, so "a\r\nb" becomes "a b" with one space. Replacing the
                    // single characters first would leave two.
                    chapter.name.replace(QStringLiteral("\r\n"), QStringLiteral(" "))
                        .replace(u'\n', u' ')
                        .replace(u'\r', u' ');
                };
                switch (format) {
                case ChapterFormat::SorvaneText:
                case ChapterFormat::YouTube:
                    on_one_line();
                    chapter.name = chapter.name.trimmed();
                    break;
                case ChapterFormat::Ogm: // kept after "=" less the white space ending its line
                    on_one_line();
                    // White space goes at the end alone: " a " comes back as " a". trimmed() would
                    // take the leading space too and hide its loss in the file.
                    while (!chapter.name.isEmpty() && chapter.name.back().isSpace())
                        chapter.name.chop(1);
                    break;
                case ChapterFormat::AudacityLabels: // a label a line, its text as written
                    on_one_line();
                    break;
                // JSON strings escape line breaks and quotes, so a name has to come back exactly
                // as drawn, \r\n included.
                case ChapterFormat::PodcastJson:
                    break;
                // Covers the formats not named above: names keep their line breaks, but \r\n comes
                // back as \n, as an XML parser reads it. WebVTT lands here too, though its names
                // are not compared below.
                default:
                    chapter.name.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
                    break;
                }
            }
            const QByteArray written = write_chapters_as(format, list);
            const ChapterFileRead read = read_chapters_as(format, written);
            QVERIFY2(read.ok(), written.constData());
            if (format == ChapterFormat::WebVtt) {
                // A cue's text cannot hold an empty line, nor white space
                // around its lines that a player would keep apart.
                QCOMPARE(read.chapters.size(), expected.size());
                for (qsizetype i = 0; i < expected.size(); ++i)
                    QCOMPARE(read.chapters[i].time, expected[i].time);
                // In place of the names: what was read, written once more, gives the same text.
                // Whatever the first writing changed in a name, the second must change nothing
                // more.
                QCOMPARE(write_chapters_as(format, read.chapters), written);
                continue;
            }
            // Compared by hand instead of with QCOMPARE so that a failure shows both lists and the
            // written text, which a random list needs to be understood.
            if (rows(read.chapters) != rows(expected))
                QFAIL(qPrintable(rows(expected).join(u'/') + QStringLiteral("\n!=\n")
                                 + rows(read.chapters).join(u'/') + QStringLiteral("\n")
                                 + QString::fromUtf8(written)));
        }
    }

    void mp4_files_get_no_hidden_chapters()
    {
        ChapterList list{chapter("00:00:00.000", "A"), chapter("00:01:00.000", "Ad"),
                         chapter("00:02:00.000", "B")};
        list[1].hidden = true;
        // The hidden chapter is in the middle, so the rest has to close up in order: A and B stay,
        // and the count tells how many were left out.
        const VisibleChapters visible = without_hidden(list);
        QCOMPARE(visible.chapters, (ChapterList{list[0], list[2]}));
        QCOMPARE(visible.hidden, 1);
    }
};

QTEST_GUILESS_MAIN(TestSaveBack)
#include "test_save_back.moc"
