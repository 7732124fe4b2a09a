/*
 * Checks that chapter files of many formats are recognised, read, refused and written as the
 * tables here spell out. Bytes or text go into read_chapters, read_chapters_as or
 * read_chapters_from_text, and the resulting ChapterFileRead holds chapters, a refusal of the
 * content or a failure to get at the file, next to the format, the status text and what became of
 * each line. Results are mostly compared as "time|name" rows. Writers are checked against exact
 * bytes and by reading their output back. The exact wording of messages is part of what is tested,
 * so a changed text has to be changed here too.
 */
#include "test_helpers.h"

#include "core/formats/chapter_reading.h"
#include "core/formats/chapter_writing.h"
#include "core/formats/matroska_xml_format.h"
#include "core/formats/youtube_format.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

using namespace sorvane;
using namespace sorvane::testing;

// Lets these types be columns of a Qt Test table, so that addColumn and QFETCH can carry them.
Q_DECLARE_METATYPE(sorvane::ChapterFormat)
Q_DECLARE_METATYPE(sorvane::ChapterList)

namespace {

// Why a read failed, or nothing: a check's message is built even when the
// check passes, so it must not look into what a successful read lacks.
QString why_not_read(const ChapterFileRead &read)
{
    // A refusal concerns the content and a failure the access to the file; with neither, the
    // result is an empty string.
    if (read.refusal)
        return read.refusal->text;
    return read.failure ? read.failure->message : QString();
}

// FORMAT_FIXTURES is a string literal from outside this code, joined to the slash at compile time.
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(FORMAT_FIXTURES "/") + QLatin1String(name));
    // A table cannot be filled without its sample, so a missing one ends the whole run instead of
    // failing a single row.
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return file.readAll();
}

// The name comes from the program's own table, so the checks that use it pin the wording around
// the name and not the name itself.
QString format_name(ChapterFormat format)
{
    return chapter_format_info(format).name;
}

// Awkward names, each in every format that can carry it.
const QString SPECIALS = QStringLiteral("a = b; c # d \\ e [CHAPTER] -->");
// The literal "&amp;" at the end has to come back as those five characters. A writer that forgets
// to escape it, or a reader that decodes twice, would turn it into a lone "&".
const QString MARKUP = QStringLiteral("<b>Tom & \"Jerry\"</b> 'n' &amp;");
// The clef lies outside the basic plane and takes two UTF-16 units, so code that handles single
// units wrongly shows up here.
const QString WORLD = QStringLiteral("Café ☕ 日本語 𝄞 Ünïcödé");

// Builds the hardest list a format can still carry, for the round trip. The times rise from
// chapter to chapter, also among the added ones at 124 and 125 hours, so a writer that sorts
// leaves the order as it is.
ChapterList list_for(ChapterFormat format)
{
    // The times cover one millisecond past a minute, one before a full hour and an hour count of
    // three digits.
    ChapterList list{{"00:00:00.000", "Intro"},
                     {"00:00:10.250", SPECIALS},
                     {"00:01:00.001", WORLD},
                     {"00:59:59.999", MARKUP},
                     {"01:00:00.000", "Two  inner  spaces"},
                     {"02:00:00.000", "- starts like a separator"},
                     {"123:04:05.678", "Past a hundred hours"}};
    // Only these formats can hold a line break inside a name.
    switch (format) {
    case ChapterFormat::FfMetadata:
    case ChapterFormat::MatroskaXml:
    case ChapterFormat::WebVtt:
    case ChapterFormat::PodcastJson:
        list.append(Chapter{"124:00:00.000", "Line one\nLine two"});
        break;
    default:
        break;
    }
    // A chapter without a name. OGM is in this group but not in the one above: it can leave a name
    // out but cannot break one over two lines.
    switch (format) {
    case ChapterFormat::Ogm:
    case ChapterFormat::FfMetadata:
    case ChapterFormat::MatroskaXml:
    case ChapterFormat::WebVtt:
    case ChapterFormat::PodcastJson:
        list.append(Chapter{"125:00:00.000", ""});
        break;
    default:
        break;
    }
    // The last three digits are replaced, not rounded: "00:59:59.999" becomes "00:59:59.000", just
    // as the writer cuts to whole seconds.
    if (format == ChapterFormat::YouTube) {
        // Whole seconds only, and a name may not start with a separator.
        for (Chapter &chapter : list)
            chapter.time = chapter.time.left(chapter.time.size() - 3) + QStringLiteral("000");
    }
    return list;
}

} // namespace

// One slot, or one pair of table and test, for each side of the formats: the table of formats,
// reading, refusing, writing, recognising and the outcome of each line. No slot depends on another
// having run.
class TestChapterFormats : public QObject {
    Q_OBJECT

private slots:
    // Pins the table of formats that reading, writing and the file dialogs share. A format added
    // to it, or one that becomes writable, changes the counts here.
    void table_builds_the_dialog_filters()
    {
        QCOMPARE(chapter_format_info(ChapterFormat::WebVtt).filter(),
                 QStringLiteral("WebVTT chapters (*.vtt)"));
        QVERIFY(!readable_chapter_formats().contains(ChapterFormat::Podlove));
        QVERIFY(!writable_chapter_formats().contains(ChapterFormat::CueSheet));
        // Eight formats go both ways and six are only read, which makes 14. The same eight and
        // Podlove, which is only written, make 9.
        QCOMPARE(readable_chapter_formats().size(), 14);
        QCOMPARE(writable_chapter_formats().size(), 9);
        QCOMPARE(chapter_format_info(ChapterFormat::AudacityLabels).filter(),
                 QStringLiteral("Audacity labels (*.txt)"));
        for (const ChapterFormat read_only :
             {ChapterFormat::ReaperMarkers, ChapterFormat::CmxEdl, ChapterFormat::PotPlayerBookmarks,
              ChapterFormat::KdenliveGuides, ChapterFormat::ShotcutMarkers})
            QVERIFY(readable_chapter_formats().contains(read_only)
                    && !writable_chapter_formats().contains(read_only));
        // For each format the default extension has to be among its own patterns: ".vtt" needs
        // "*.vtt" in the list split at spaces. Otherwise a file saved under the default name would
        // not show up under its own filter.
        for (const ChapterFormatInfo &info : chapter_formats()) {
            QVERIFY2(info.extension.startsWith(QLatin1Char('.')), qPrintable(info.name));
            QVERIFY2(info.patterns.split(QLatin1Char(' ')).contains(QLatin1Char('*') + info.extension),
                     qPrintable(info.name));
        }
    }

    // Samples as they come from the programs and pages that write each
    // format: recognised from the content alone and read.
    void reading_samples_data()
    {
        // The format column is what recognition has to find from the bytes. The expected rows are
        // "time|name" with the time always at full length, and a name may itself hold a bar.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<ChapterFormat>("format");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("YouTube description with prose around the list")
            << fixture("youtube_description.txt") << ChapterFormat::YouTube
            << QStringList{"00:00:00.000|Intro", "00:00:45.000|Picking the wood",
                           "00:02:10.000|Measuring", "00:12:03.000|Cutting the roof",
                           "01:02:03.000|Painting | part 1"};
        // The separator or the brackets around a time at the end go with the time, and the heading
        // without a time is passed over.
        QTest::newRow("YouTube list with the times at the end")
            << QByteArray("My trip:\nArrival - 0:00\nThe old town (3:15)\nBy the sea 1:02:00\n")
            << ChapterFormat::YouTube
            << QStringList{"00:00:00.000|Arrival", "00:03:15.000|The old town",
                           "01:02:00.000|By the sea"};
        QTest::newRow("ffmetadata written by ffmpeg from an MP4")
            << fixture("ffmpeg_from_mp4.ffmetadata") << ChapterFormat::FfMetadata
            << QStringList{"00:00:00.000|Opening", "00:00:04.000|Café = bar; one #2",
                           "00:00:08.500|Back\\slash"};
        // Without a TIMEBASE the unit is a nanosecond, so 1500000000 is 1.5 s. With 1/90000,
        // 900001 gives 10.000 s, and with 1/3, 7 gives 2.333 s, although that TIMEBASE comes after
        // its START: the time can only be worked out once the section is complete. The spaces
        // around a title stay, the title of the stream goes to no chapter, and the order is that
        // of the file.
        QTest::newRow("ffmetadata in nanoseconds, another time base, escaped line break")
            << QByteArray(";FFMETADATA1\r\ntitle=film\r\n; a comment\r\n[STREAM]\r\ntitle=x\r\n"
                          "[CHAPTER]\r\nSTART=1500000000\r\nEND=2000000000\r\n"
                          "title=Two\\\r\nlines\r\n  # indented comment\r\n"
                          "[CHAPTER]\r\nTIMEBASE=1/90000\r\nSTART=900001\r\ntitle= spaced \r\n"
                          "[CHAPTER]\r\nSTART=7\r\nTIMEBASE=1/3\r\n")
            << ChapterFormat::FfMetadata
            << QStringList{"00:00:01.500|Two\nlines", "00:00:10.000| spaced ",
                           "00:00:02.333|"};
        // Nested atoms come out as ordinary chapters in one flat list.
        QTest::newRow("Matroska XML with nested atoms and two languages")
            << fixture("matroska_nested.xml") << ChapterFormat::MatroskaXml
            << QStringList{"00:00:00.000|Prologue", "00:10:00.000|Part one & two",
                           "00:12:00.001|First half", "00:15:30.123|Second half",
                           "01:00:00.000|Credits"};
        // Only one edition is read. The second carries the default flag and wins over the first,
        // whose chapter at one second must not appear.
        QTest::newRow("Matroska XML: the default edition")
            << QByteArray("<Chapters><EditionEntry><ChapterAtom><ChapterTimeStart>00:00:01"
                          "</ChapterTimeStart></ChapterAtom></EditionEntry>"
                          "<EditionEntry><EditionFlagDefault>1</EditionFlagDefault><ChapterAtom>"
                          "<ChapterTimeStart>00:00:02.5</ChapterTimeStart><ChapterDisplay>"
                          "<ChapterString>Chosen</ChapterString></ChapterDisplay></ChapterAtom>"
                          "</EditionEntry></Chapters>")
            << ChapterFormat::MatroskaXml << QStringList{"00:00:02.500|Chosen"};
        // A CUE time counts 75 frames a second: one frame is 13.3 ms and shows as .013, and 74
        // frames are 986.7 ms and show as .987. The track without a title is named by its number.
        QTest::newRow("CUE sheet with INDEX 00 and 02")
            << fixture("pregap.cue") << ChapterFormat::CueSheet
            << QStringList{"00:00:00.000|Opening", "00:05:00.000|So \"Blue\"",
                           "00:11:30.987|Track 03", "01:15:02.013|Encore"};
        QTest::newRow("WebVTT with the hours left out")
            << fixture("hours_omitted.vtt") << ChapterFormat::WebVtt
            << QStringList{"00:00:00.000|Welcome & thanks", "00:01:30.000|Main part\nwith two lines",
                           "01:00:00.000|Q&A <live>"};
        // Lines belong together by the value of their number, so CHAPTER1 and chapter01name meet,
        // in any case of letters and in either order. A fraction is filled up or cut to three
        // digits: .5 becomes .500 and .123456789 becomes .123.
        QTest::newRow("OGM, names before their times, CR LF")
            << QByteArray("CHAPTER02NAME=Second\r\nCHAPTER1=00:00:00.000\r\nchapter01name=First\r\n"
                          "\r\nCHAPTER02=0:01:02.5\r\nCHAPTER03=01:00:00.123456789\r\n")
            << ChapterFormat::Ogm
            << QStringList{"00:00:00.000|First", "00:01:02.500|Second", "01:00:00.123|"};
        // The start times are seconds with a fraction, rounded to milliseconds: 168.25 is
        // 2:48.250, and 3990.0005 becomes 1:06:30.001. A chapter with "toc" false is read like the
        // others, and a missing title gives an empty name.
        QTest::newRow("Podcasting 2.0 JSON with a hidden chapter and no title")
            << QByteArray("{\n  \"version\": \"1.2.0\", \"title\": \"Episode 7\",\n"
                          "  \"chapters\": [\n    {\"startTime\": 0, \"title\": \"Intro\"},\n"
                          "    {\"startTime\": 168.25, \"img\": \"x.jpg\"},\n"
                          "    {\"startTime\": 200, \"title\": \"Ad\", \"toc\": false},\n"
                          "    {\"startTime\": 3990.0005, \"title\": \"Outro\", \"toc\": true}\n"
                          "  ]\n}\n")
            << ChapterFormat::PodcastJson
            << QStringList{"00:00:00.000|Intro", "00:02:48.250|", "00:03:20.000|Ad",
                           "01:06:30.001|Outro"};
        QTest::newRow("Audacity labels: point, region, spectral selection, no text")
            << fixture("audacity_labels.txt") << ChapterFormat::AudacityLabels
            << QStringList{"00:00:00.000|Intro", "00:00:12.500|Interview, part 1",
                           QString::fromUtf8("00:01:35.250|Listener mail — “Q&A”"), "01:02:03.004|"};
        QTest::newRow("Reaper markers and regions, quoted names")
            << fixture("reaper_markers.csv") << ChapterFormat::ReaperMarkers
            << QStringList{"00:00:00.000|Intro", "00:00:10.000|Verse, first",
                           "00:01:05.250|She said \"go\"", "01:02:03.000|Outro"};
        // The rate is inferred from the highest frame number, 24, and .960 is 24 of 25 frames. The
        // hour at which the timeline starts is taken off the times.
        QTest::newRow("EDL with Avid locators, from the one-hour start, at 25 fps")
            << fixture("avid_locators.edl") << ChapterFormat::CmxEdl
            << QStringList{"00:00:05.480|Opening question", "00:02:00.000|Second topic, with a comma",
                           "00:09:59.960|Goodbye"};
        // Frame 29 rules out 25 a second. At 30, .500 is frame 15 and .967 is frame 29.
        QTest::newRow("EDL of Resolve markers, frame 29 seen: 30 fps")
            << fixture("resolve_markers.edl") << ChapterFormat::CmxEdl
            << QStringList{"00:00:00.000|Cold open", "00:00:30.500|Interview", "00:12:00.967|Credits"};
        // 29.97 drop frame: 00:01:00;02 is frame 1800, 00:10:00;00 frame 17982.
        QTest::newRow("EDL in drop frame")
            << QByteArray("TITLE: DF\nFCM: DROP FRAME\n* LOC: 00:01:00;02 RED One minute\n"
                          "* LOC: 00:10:00;00 RED Ten minutes\n")
            << ChapterFormat::CmxEdl
            << QStringList{"00:01:00.060|One minute", "00:09:59.999|Ten minutes"};
        // The format puts a star after each name, so a star inside a name must not end it.
        QTest::newRow("PotPlayer bookmarks in UTF-16, a name with a star")
            << fixture("potplayer_bookmarks.pbf") << ChapterFormat::PotPlayerBookmarks
            << QStringList{"00:00:00.000|Intro", "00:02:05.400|Part 2 * the middle",
                           "01:02:03.004|Ending"};
        // The rate is 30000/1001, so 1800 frames last 60.060 s and not a full minute.
        QTest::newRow("Kdenlive guides of a sequence, frames at 29.97")
            << fixture("kdenlive_guides.kdenlive") << ChapterFormat::KdenliveGuides
            << QStringList{"00:00:00.000|Intro", "00:01:00.060|Interview & questions",
                           "00:59:59.996|Credits"};
        QTest::newRow("Kdenlive 0.9 guide elements")
            << fixture("kdenlive_0.9_guides.kdenlive") << ChapterFormat::KdenliveGuides
            << QStringList{"00:00:00.000|Start", "00:01:05.480|Second scene"};
        QTest::newRow("Shotcut markers")
            << fixture("shotcut_markers.mlt") << ChapterFormat::ShotcutMarkers
            << QStringList{"00:00:00.000|Welcome", "00:02:10.480|Demo <live>"};
        // The dash stands inside the name, not between time and name, so it does not make this a
        // YouTube list.
        QTest::newRow("Sorvane chapter text")
            << QByteArray("00:00:00.000 Intro\n00:05:30.250 Part - two\n")
            << ChapterFormat::SorvaneText
            << QStringList{"00:00:00.000|Intro", "00:05:30.250|Part - two"};
    }

    // Reads each sample twice, first with the format to be found out and then with it named. Both
    // ways have to give the same chapters, so a sample cannot pass only because a more forgiving
    // way was taken.
    void reading_samples()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(ChapterFormat, format);
        QFETCH(QStringList, expected);

        const ChapterFileRead read = read_chapters(bytes);
        QVERIFY2(read.ok(), qPrintable(why_not_read(read)));
        QCOMPARE(read.format, std::optional<ChapterFormat>(format));
        QCOMPARE(chapter_rows(read.chapters), expected);
        // The samples are valid UTF-8 or carry their own mark, so the fallback to Windows-1252
        // must not have been used.
        QVERIFY(!read.windows_1252);
        QCOMPARE(read.status_text(), QStringLiteral("Read as ") + format_name(format));
        // Read as the format named, the same.
        QCOMPARE(chapter_rows(read_chapters_as(format, bytes).chapters), expected);
    }

    // Broken input: the first line that does not fit, by its number.
    void refusals_data()
    {
        // The bytes are read as the named format. The title is that of the message box, and the
        // text gives the fault with its line number, counted from 1 in the file as it stands.
        QTest::addColumn<ChapterFormat>("format");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");

        const auto error = QStringLiteral("Error");
        QTest::newRow("own text: one field") << ChapterFormat::SorvaneText
                                             << QByteArray("00:00:00.000 A\n\nAlone\n")
                                             << "Warning" << "Invalid format on line 3:\nAlone";
        QTest::newRow("own text: bad time") << ChapterFormat::SorvaneText
                                            << QByteArray("1:00 A\nx1:00 B\n") << "Error"
                                            << "Invalid time format on line 2:\nx1:00";
        // In "10:30am" the letters follow the digits directly, which keeps it from counting as a
        // time. No single line is to blame, so none is named.
        QTest::newRow("YouTube: no time at all")
            << ChapterFormat::YouTube << QByteArray("Just words.\nAt 10:30am.\n") << error
            << "No line of the text starts or ends with a time such as 1:23.";
        QTest::newRow("OGM: another line") << ChapterFormat::Ogm
                                           << QByteArray("CHAPTER01=00:00:00.000\nTitle=x\n")
                                           << error << "Invalid format on line 2:\nTitle=x";
        QTest::newRow("OGM: bad time") << ChapterFormat::Ogm
                                       << QByteArray("CHAPTER01=00:00:00.000\nCHAPTER02=00:61:00\n")
                                       << error << "Invalid time format on line 2:\n00:61:00";
        QTest::newRow("OGM: a name without time")
            << ChapterFormat::Ogm << QByteArray("CHAPTER01=00:00:00.000\nCHAPTER02NAME=Lost\n")
            << error << "Chapter name without a time on line 2:\nCHAPTER02NAME=Lost";
        // The numbers are compared as values, so 01 and 1 are the same chapter and its second time
        // is refused instead of replacing the first.
        QTest::newRow("OGM: two times for one number")
            << ChapterFormat::Ogm << QByteArray("CHAPTER01=00:00:00.000\nCHAPTER1=00:00:01.000\n")
            << error << "Second time for one chapter on line 2:\nCHAPTER1=00:00:01.000";
        QTest::newRow("ffmetadata: no header")
            << ChapterFormat::FfMetadata << QByteArray("[CHAPTER]\nSTART=0\n") << error
            << "Invalid format on line 1:\n[CHAPTER]";
        // That START is missing is known only when the section ends, yet the line named is the
        // section's heading, where the user has to look.
        QTest::newRow("ffmetadata: no START")
            << ChapterFormat::FfMetadata
            << QByteArray(";FFMETADATA1\n[CHAPTER]\nSTART=0\n[CHAPTER]\nEND=5\ntitle=x\n") << error
            << "Chapter without START on line 4:\n[CHAPTER]";
        QTest::newRow("ffmetadata: START no number")
            << ChapterFormat::FfMetadata
            << QByteArray(";FFMETADATA1\ntitle=multi\\\nline\n[CHAPTER]\nSTART=-5\n") << error
            << "Invalid time format on line 5:\nSTART=-5";
        // A zero below the fraction bar could not be divided by, so the time base is refused
        // before any time is worked out with it.
        QTest::newRow("ffmetadata: bad time base")
            << ChapterFormat::FfMetadata << QByteArray(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/0\n")
            << error << "Invalid time base on line 3:\nTIMEBASE=1/0";
        QTest::newRow("ffmetadata: a line without =")
            << ChapterFormat::FfMetadata << QByteArray(";FFMETADATA1\n[CHAPTER]\nSTART\n")
            << error << "Invalid format on line 3:\nSTART";
        // The reason after the line number is the XML reader's own wording, so a Qt version that
        // words it differently would fail this row and the similar one for Shotcut.
        QTest::newRow("Matroska: broken XML")
            << ChapterFormat::MatroskaXml
            << QByteArray("<Chapters>\n<EditionEntry>\n<ChapterAtom>\n</EditionEntry>\n") << error
            << "Invalid format on line 4:\nOpening and ending tag mismatch.";
        // The outer atom has its start, so the fault is the inner one's, and the line is that of
        // the inner atom. The start "0:00:01" also shows that one digit for the hours is accepted.
        QTest::newRow("Matroska: an atom without start")
            << ChapterFormat::MatroskaXml
            << QByteArray("<Chapters>\n<EditionEntry>\n<ChapterAtom>\n<ChapterTimeStart>0:00:01"
                          "</ChapterTimeStart>\n<ChapterAtom/>\n</ChapterAtom>\n</EditionEntry>\n"
                          "</Chapters>\n")
            << error << "Chapter without ChapterTimeStart on line 5:\n<ChapterAtom>";
        // Spaces around the time are trimmed before it is read and quoted. One digit for the
        // minutes is refused.
        QTest::newRow("Matroska: bad time")
            << ChapterFormat::MatroskaXml
            << QByteArray("<Chapters><EditionEntry>\n<ChapterAtom>\n<ChapterTimeStart> 00:1:00 "
                          "</ChapterTimeStart></ChapterAtom></EditionEntry></Chapters>")
            << error << "Invalid time format on line 3:\n00:1:00";
        QTest::newRow("Matroska: another root")
            << ChapterFormat::MatroskaXml << QByteArray("<?xml version=\"1.0\"?>\n<Tags/>\n")
            << error << "No Matroska chapters on line 2:\n<Tags>";
        // The signature has to be a word of its own; a first line that merely begins with WEBVTT
        // is not enough.
        QTest::newRow("WebVTT: no signature")
            << ChapterFormat::WebVtt << QByteArray("WEBVTTX\n\n00:00.000 --> 00:01.000\nA\n")
            << error << "Invalid format on line 1:\nWEBVTTX";
        // The first cue shows that the hours may be left out, but the minutes always need two
        // digits. The earlier cue is not returned either.
        QTest::newRow("WebVTT: one-digit minutes")
            << ChapterFormat::WebVtt
            << QByteArray("WEBVTT\n\n00:00.000 --> 00:01.000\nA\n\n1:00.000 --> 02:00.000\nB\n")
            << error << "Invalid time format on line 6:\n1:00.000";
        // A line before the timing is allowed as a cue's identifier, but here no timing follows
        // it. The fault is placed at the start of the block.
        QTest::newRow("WebVTT: a block without timing")
            << ChapterFormat::WebVtt << QByteArray("WEBVTT\n\nintro\nWelcome\n") << error
            << "Invalid format on line 3:\nintro";
        QTest::newRow("JSON: broken") << ChapterFormat::PodcastJson
                                      << QByteArray("{\n\"chapters\": [\n{\"startTime\": 1,}\n]}")
                                      << error << "Invalid format on line 3:\nobject is missing after a comma";
        QTest::newRow("JSON: a time that is text")
            << ChapterFormat::PodcastJson
            << QByteArray("{\"version\": \"1.2\",\n \"chapters\": [{\"startTime\": 0},\n"
                          "  {\"title\": \"x\",\n   \"startTime\": \"1:00\"}]}")
            << error << "Invalid time format on line 3:\nstartTime: \"1:00\"";
        QTest::newRow("JSON: no chapters list")
            << ChapterFormat::PodcastJson << QByteArray("{\"version\": \"1.2\"}") << error
            << "No \"chapters\" list on line 1:\n{\"version\": \"1.2\"}";
        QTest::newRow("CUE: a track without INDEX 01")
            << ChapterFormat::CueSheet
            << QByteArray("FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                          "TRACK 02 AUDIO\nINDEX 00 01:00:00\nTRACK 03 AUDIO\nINDEX 01 02:00:00\n")
            << error << "Track without INDEX 01 on line 4:\nTRACK 02 AUDIO";
        // Frames run from 0 to 74, as 75 would already be the next second.
        QTest::newRow("CUE: 75 frames")
            << ChapterFormat::CueSheet << QByteArray("TRACK 01 AUDIO\n  INDEX 01 00:00:75\n")
            << error << "Invalid time format on line 2:\n00:00:75";
        // The times in a sheet count from the start of their FILE, so those of a second one would
        // overlap the first and could not form one list.
        QTest::newRow("CUE: a second file")
            << ChapterFormat::CueSheet
            << QByteArray("FILE \"a.wav\" WAVE\nTRACK 01 AUDIO\nINDEX 01 00:00:00\n"
                          "FILE \"b.wav\" WAVE\n")
            << error
            << "Second FILE (the times of each file start again at 0) on line 4:\nFILE \"b.wav\" WAVE";
        QTest::newRow("Audacity: a line without tabs")
            << ChapterFormat::AudacityLabels << QByteArray("0.000000\t0.000000\tA\n1.5 B\n") << error
            << "Invalid format on line 2:\n1.5 B";
        // The fields are split at tabs first, so the comma is seen inside the first field and the
        // message can quote just that.
        QTest::newRow("Audacity: a comma for the decimal point")
            << ChapterFormat::AudacityLabels << QByteArray("0.000000\t0.000000\tA\n1,500000\t2\tB\n")
            << error << "Invalid time format on line 2:\n1,500000";
        QTest::newRow("Audacity: a region ending before its start")
            << ChapterFormat::AudacityLabels << QByteArray("\n5.000000\t4.000000\tB\n") << error
            << "Label ending before it starts on line 2:\n5.000000\t4.000000\tB";
        // A line starting with a backslash adds a frequency range to the label before it, so it
        // cannot come first.
        QTest::newRow("Audacity: a spectral selection before any label")
            << ChapterFormat::AudacityLabels << QByteArray("\\\t100\t200\n") << error
            << "Spectral selection before any label on line 1:\n\\\t100\t200";
        // Measures cannot be turned into a time without the project's tempo, so the message tells
        // the user which setting to change before exporting again.
        QTest::newRow("Reaper: measures and beats")
            << ChapterFormat::ReaperMarkers
            << QByteArray("#,Name,Start,End,Length\nM1,Intro,1.1.00,,\nM2,Verse,5.1.00,,\n") << error
            << "Time 1.1.00 on line 2 is in measures and beats: set Reaper's ruler to "
               "Minutes:Seconds before exporting the markers.\nM1,Intro,1.1.00,,";
        // A row whose first field starts with R is a region and needs an end; a row starting with
        // M is a marker and may leave it empty.
        QTest::newRow("Reaper: a region without an end")
            << ChapterFormat::ReaperMarkers << QByteArray("#,Name,Start,End,Length\nR1,A,0:01.000,,\n")
            << error << "Region without an end on line 2:\nR1,A,0:01.000,,";
        // The file has CR LF line ends, and the quoted line must come without the CR.
        QTest::newRow("Reaper: a quote not closed")
            << ChapterFormat::ReaperMarkers
            << QByteArray("#,Name,Start,End,Length\r\nM1,\"A, b,0:01.000,,\r\n") << error
            << "Quote not closed on line 2:\nM1,\"A, b,0:01.000,,";
        QTest::newRow("Reaper: seconds past 59")
            << ChapterFormat::ReaperMarkers << QByteArray("#,Name,Start,End,Length\nM1,A,1:75.000,,\n")
            << error << "Invalid time format on line 2:\n1:75.000";
        QTest::newRow("Reaper: a row that is no marker")
            << ChapterFormat::ReaperMarkers << QByteArray("#,Name,Start,End,Length\nX1,A,0:01.000,,\n")
            << error << "Invalid format on line 2:\nX1,A,0:01.000,,";
        // The locator is well formed but for its seconds, 61, so it is refused as a bad time and
        // not passed over as an unknown comment.
        QTest::newRow("EDL: a locator without timecode")
            << ChapterFormat::CmxEdl
            << QByteArray("TITLE: x\nFCM: NON-DROP FRAME\n* LOC: 01:00:61:00 RED A\n") << error
            << "Invalid time format on line 3:\n01:00:61:00";
        // This kind of marker takes its time from the event line above it, so without one it has
        // no time. The line is quoted without its leading space.
        QTest::newRow("EDL: a marker comment before any event")
            << ChapterFormat::CmxEdl << QByteArray("TITLE: x\nFCM: NON-DROP FRAME\n |C:Blue |M:A |D:1\n")
            << error << "Marker without an event before it on line 3:\n|C:Blue |M:A |D:1";
        QTest::newRow("PotPlayer: a time that is no count")
            << ChapterFormat::PotPlayerBookmarks << QByteArray("[Bookmark]\n0=12x*A*\n") << error
            << "Invalid time format on line 2:\n12x";
        // The position 25 is a frame number, which means no time until the rate is known; the
        // profile that would give it is left out here.
        QTest::newRow("Kdenlive: guides in frames without a frame rate")
            << ChapterFormat::KdenliveGuides
            << QByteArray("<mlt>\n<playlist id=\"main_bin\">\n<property name=\"kdenlive:docproperties."
                          "guides\">[{\"comment\":\"A\",\"pos\":25,\"type\":0}]</property>\n"
                          "</playlist>\n</mlt>\n")
            << error
            << "Guides in frames without a frame rate (no <profile>) on line 3:\n<property "
               "name=\"kdenlive:docproperties.guides\">";
        QTest::newRow("Kdenlive: a position that is no frame count")
            << ChapterFormat::KdenliveGuides
            << QByteArray("<mlt>\n<profile frame_rate_num=\"25\" frame_rate_den=\"1\"/>\n"
                          "<property name=\"kdenlive:docproperties.guides\">[\n{\"pos\": 0},\n"
                          "{\"pos\": 2.5}\n]</property>\n</mlt>\n")
            << error << "Invalid time format on line 5:\npos: 2.5";
        // The JSON parser's own wording is passed on, with the line in the whole file and not the
        // one within the property.
        QTest::newRow("Kdenlive: guides that are no JSON")
            << ChapterFormat::KdenliveGuides
            << QByteArray("<mlt>\n<profile frame_rate_num=\"25\" frame_rate_den=\"1\"/>\n"
                          "<property name=\"kdenlive:docproperties.guides\">[{</property>\n</mlt>\n")
            << error << "Invalid format on line 3:\nunterminated object";
        QTest::newRow("Shotcut: broken XML")
            << ChapterFormat::ShotcutMarkers
            << QByteArray("<mlt>\n<tractor>\n<property name=\"shotcut\">1</property>\n</mlt>\n")
            << error << "Invalid format on line 4:\nOpening and ending tag mismatch.";
        // The start has to be written in full; minutes and seconds alone do not read, though other
        // formats here take such a short time.
        QTest::newRow("Shotcut: a start that does not read")
            << ChapterFormat::ShotcutMarkers
            << QByteArray("<mlt>\n<properties name=\"shotcut:markers\">\n<properties name=\"0\">\n"
                          "<property name=\"start\">00:01</property>\n</properties>\n</properties>\n"
                          "</mlt>\n")
            << error << "Invalid time format on line 4:\n00:01";
        QTest::newRow("CUE: an index before any track")
            << ChapterFormat::CueSheet << QByteArray("FILE \"a.wav\" WAVE\nINDEX 01 00:00:00\n")
            << error << "Invalid format on line 2:\nINDEX 01 00:00:00";
    }

    // Names the format so that its own reader gives the refusal, then lets the program find the
    // format and compares again where that is meaningful.
    void refusals()
    {
        QFETCH(ChapterFormat, format);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, title);
        QFETCH(QString, text);

        const ChapterFileRead read = read_chapters_as(format, bytes);
        QVERIFY(read.refusal);
        QVERIFY(!read.ok());
        // A refused file gives no chapters at all, not the ones read before the fault, so a caller
        // cannot take half a list for a whole one.
        QVERIFY(read.chapters.isEmpty());
        QCOMPARE(read.refusal->text, text);
        QCOMPARE(read.refusal->title, title);
        // Where the content bears the format's mark, recognised and refused
        // alike.
        const ChapterFileRead recognised = read_chapters(bytes);
        // Many of these samples do not show clearly what they are, and then recognition refuses
        // with a message about several formats. The texts can be compared only where this format
        // was the only one tried.
        if (recognised.tried == QList<ChapterFormat>{format}) {
            QVERIFY(recognised.refusal);
            QCOMPARE(recognised.refusal->text, text);
        }
    }

    // What a writer writes, the same detected and read back.
    void round_trip_data()
    {
        // The rows come from the table of formats, so a new format that is both written and read
        // is covered without a change here. Podlove drops out because it is not read.
        QTest::addColumn<ChapterFormat>("format");
        for (const ChapterFormat format : writable_chapter_formats())
            if (chapter_format_info(format).readable)
                QTest::newRow(qPrintable(format_name(format))) << format;
    }

    // The written bytes go back in without a word about their format, so this also checks that the
    // program recognises its own files.
    void round_trip()
    {
        QFETCH(ChapterFormat, format);
        const ChapterList chapters = list_for(format);
        ChapterWriteOptions options;
        // 500 hours, well past the last start at 125, so formats that write an end for the last
        // chapter have a later time to use.
        options.media_length_ms = 500 * 3600 * 1000LL;
        const QByteArray bytes = write_chapters_as(format, chapters, options);
        const ChapterFileRead read = read_chapters(bytes);
        // On failure the written text is shown with the refusal, since the fault may be the
        // writer's as well as the reader's.
        QVERIFY2(read.ok(), qPrintable((read.refusal ? read.refusal->text : QString()) + "\n"
                                       + QString::fromUtf8(bytes)));
        QCOMPARE(read.format, std::optional<ChapterFormat>(format));
        // Only times and names are compared. Ends that a writer had to add do not count as a
        // difference.
        QCOMPARE(chapter_rows(read.chapters), chapter_rows(chapters));
    }

    // The list is given in the wrong order on purpose. Sorvane's own text is left out, as is
    // Podlove, which cannot be read back and has its order checked in its own test.
    void writers_put_chapters_in_time_order()
    {
        const ChapterList unsorted{{"00:02:00.000", "Second"}, {"00:00:00.000", "First"}};
        for (const ChapterFormat format : writable_chapter_formats()) {
            if (format == ChapterFormat::SorvaneText || !chapter_format_info(format).readable)
                continue;
            const ChapterFileRead read = read_chapters(write_chapters_as(format, unsorted));
            QCOMPARE(chapter_rows(read.chapters),
                     (QStringList{"00:00:00.000|First", "00:02:00.000|Second"}));
        }
    }

    // What ffmpeg, players and YouTube need of the written files.
    void writer_outputs_data()
    {
        // All rows write the same two chapters, starting at 1.5 s and at one hour, so the rows
        // differ only by format and length of the media.
        QTest::addColumn<ChapterFormat>("format");
        QTest::addColumn<qint64>("media_length"); // -1: unknown
        QTest::addColumn<QByteArray>("expected");

        // A chapter ends where the next one starts. The last would end with the media, and as that
        // is not known, its END line is left out instead of being made up. The equals sign in a
        // title is escaped.
        QTest::newRow("ffmetadata, length unknown")
            << ChapterFormat::FfMetadata << qint64(-1)
            << QByteArray(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=3600000\n"
                          "title=A\\=1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=3600000\n"
                          "title=B\n");
        // With a length of 3700000 ms the last chapter gets its END too; the rest is the same as
        // in the row above.
        QTest::newRow("ffmetadata, to the media's end")
            << ChapterFormat::FfMetadata << qint64(3700000)
            << QByteArray(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=1500\nEND=3600000\n"
                          "title=A\\=1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=3600000\nEND=3700000\n"
                          "title=B\n");
        // The given length of 60 s lies before the last start at one hour and cannot be its end.
        // The cue is given one second instead, so that it never ends before it starts.
        QTest::newRow("WebVTT, media shorter than the last start")
            << ChapterFormat::WebVtt << qint64(60000)
            << QByteArray("WEBVTT\n\n00:00:01.500 --> 01:00:00.000\nA=1\n\n"
                          "01:00:00.000 --> 01:00:01.000\nB\n");
        // The first chapter starts at 1.5 s, and no Intro is put before it, because it is close
        // enough to the start to be moved there.
        QTest::newRow("YouTube: a first chapter within 10 s moves to 0:00, whole seconds")
            << ChapterFormat::YouTube << qint64(-1)
            << QByteArray("0:00 - A=1\n1:00:00 - B\n");
    }

    void writer_outputs()
    {
        QFETCH(ChapterFormat, format);
        QFETCH(qint64, media_length);
        QFETCH(QByteArray, expected);
        const ChapterList two{{"00:00:01.500", "A=1"}, {"01:00:00.000", "B"}};
        ChapterWriteOptions options;
        // A negative length leaves the option unset, which is how a writer learns that the length
        // is not known.
        if (media_length >= 0)
            options.media_length_ms = media_length;
        QCOMPARE(write_chapters_as(format, two, options), expected);
    }

    // Milliseconds are cut and never rounded up: 9999 gives 0:09 and 3599999 gives 59:59, not
    // 1:00:00. The hours appear only when there are some, and then the minutes take two digits:
    // 3723 s is 1:02:03. Hours do not stop at two digits.
    void youtube_timestamps()
    {
        QCOMPARE(youtube_timestamp(0), QStringLiteral("0:00"));
        QCOMPARE(youtube_timestamp(9999), QStringLiteral("0:09"));
        QCOMPARE(youtube_timestamp(754000), QStringLiteral("12:34"));
        QCOMPARE(youtube_timestamp(3599999), QStringLiteral("59:59"));
        QCOMPARE(youtube_timestamp(3723000), QStringLiteral("1:02:03"));
        QCOMPARE(youtube_timestamp(360000000), QStringLiteral("100:00:00"));
        // A list already at 0:00 gets no Intro.
        QCOMPARE(write_chapters_as(ChapterFormat::YouTube, {{"00:00:00.999", "Start"}}),
                 QByteArray("0:00 - Start\n"));
    }

    // What YouTube gets, and what the GUI shows before: a first chapter near
    // the start moved, an Intro inserted and said, and why YouTube would not
    // show the list.
    void youtube_export_says_what_it_changes()
    {
        // Four seconds is near enough to the start to move the chapter itself. The change is
        // reported with both times, and three chapters of enough length leave no problem to name.
        const YouTubeExport near = prepare_youtube_export(
            {{"00:00:04.000", "Welcome"}, {"00:01:00.000", "A"}, {"00:02:00.000", "B"}});
        QCOMPARE(chapter_rows(near.chapters),
                 (QStringList{"00:00:00.000|Welcome", "00:01:00.000|A", "00:02:00.000|B"}));
        QCOMPARE(near.changes, QStringList{"The first chapter moved from 0:04 to 0:00."});
        QVERIFY(near.problems.isEmpty());

        // At 1:30 the first chapter is too late to be moved, so one named Intro is put before it.
        const YouTubeExport late = prepare_youtube_export({{"00:01:30.000", "A"}, {"00:01:35.000", "B"}});
        QCOMPARE(chapter_rows(late.chapters),
                 (QStringList{"00:00:00.000|Intro", "00:01:30.000|A", "00:01:35.000|B"}));
        QCOMPARE(late.changes,
                 QStringList{QString::fromUtf8("“Intro” inserted at 0:00: the first chapter starts at 1:30.")});
        // The number counts the inserted Intro, so "A" is chapter 2; it lasts from 1:30 to 1:35,
        // which is 5 s. The Intro also brings the list to three, so the number of chapters is no
        // problem here.
        QCOMPARE(late.problems, QStringList{"Chapter 2 (1:30) is shorter than 10 s."});
        QCOMPARE(prepare_youtube_export({{"00:00:00.000", "A"}}).problems,
                 QStringList{"YouTube shows chapters from 3 on; the list has 1."});
    }

    // Reads the output with a plain XML reader, since the program has none for this format.
    // Checked are the namespace of each element, the version on the root, and the start and title
    // on the rest.
    void podlove_is_written_for_feeds()
    {
        // The list is out of order, and one name holds a line break and the control character 1,
        // which XML 1.0 cannot carry even when escaped.
        const ChapterList chapters{{"01:02:03.004", MARKUP}, {"00:00:00.000", "Line\nbreak\x01"}};
        const QByteArray bytes = write_chapters_as(ChapterFormat::Podlove, chapters);
        QXmlStreamReader xml(bytes);
        QStringList seen;
        while (!xml.atEnd()) {
            if (xml.readNext() != QXmlStreamReader::StartElement)
                continue;
            QCOMPARE(xml.namespaceUri(), QStringLiteral("http://podlove.org/simple-chapters"));
            if (xml.name() == QLatin1String("chapters"))
                QCOMPARE(xml.attributes().value(QLatin1String("version")), QStringLiteral("1.2"));
            else
                seen << xml.attributes().value(QLatin1String("start")).toString() + QLatin1Char('|')
                            + xml.attributes().value(QLatin1String("title")).toString();
        }
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
        // The namespace check above would pass with any prefix; this one makes sure that the usual
        // psc is written.
        QVERIFY(bytes.contains("<psc:chapters"));
        // The control character is dropped and the order is by time. The line break survives
        // because it is in the attribute as a character reference; by the rules of XML a raw one
        // would be read as a space.
        QCOMPARE(seen, (QStringList{"00:00:00.000|Line\nbreak", "01:02:03.004|" + MARKUP}));
        // Recognised, and said to be written only.
        const ChapterFileRead read = read_chapters(bytes);
        // The format is recognised just to be able to say this, which helps more than the message
        // that nothing was recognised.
        QCOMPARE(read.refusal->text, QStringLiteral("This is a Podlove Simple Chapters file, a "
                                                    "format Sorvane writes but does not read."));
        // The lines of such a file must not be taken for a plain list of chapter names either.
        QVERIFY(!sorvane::names_only(QString::fromUtf8(bytes)));
    }

    // Lists of lines: Sorvane's own text or a YouTube description.
    void recognising_line_lists_data()
    {
        // The text is given without its format. Rows with an empty format expect a refusal, and
        // the last column then holds its full text.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("format"); // empty: refused
        QTest::addColumn<QString>("outcome"); // the chapters, or the refusal

        // Sorvane's own text then: written back, it keeps milliseconds.
        QTest::newRow("the same either way: Sorvane's own")
            << "0:00 Intro\n5:00 Part" << format_name(ChapterFormat::SorvaneText)
            << "00:00:00.000|Intro;00:05:00.000|Part";
        // Both readers accept these lines, but Sorvane's own would keep the dashes in the names. A
        // separator on each line decides for YouTube; a hyphen and a longer dash count alike.
        QTest::newRow("separators on every line: YouTube")
            << "0:00 - Intro\n5:00 – Part" << format_name(ChapterFormat::YouTube)
            << "00:00:00.000|Intro;00:05:00.000|Part";
        // Read one way the second name is "- Part", read the other way it is "Part". With a dash
        // on only one of the lines nothing decides between them, so the user is asked.
        QTest::newRow("separators on some lines: ambiguous")
            << "0:00 Intro\n5:00 - Part" << ""
            << "The text reads as Sorvane chapter text and YouTube description, with different "
               "chapters in each. Choose the format to read it as.";
        // An empty text is a valid list of no chapters and not an error.
        QTest::newRow("empty: no chapters") << "" << format_name(ChapterFormat::SorvaneText) << "";
        QTest::newRow("own text with a chapter without a name")
            << "00:00:00.000 Intro\n00:01:00.000\n" << format_name(ChapterFormat::SorvaneText)
            << "00:00:00.000|Intro;00:01:00.000|";
        // A few short times and a line that is no chapter: Sorvane's text
        // with a fault, not a YouTube description with prose.
        QTest::newRow("own text with a line of prose")
            << "1:00 A\n\nAlone\n" << "" << "Invalid format on line 3:\nAlone";
        // Three lines with times are enough for the line of thanks to be passed over as prose.
        // With only one such line, as in the row before, the other line counts as a fault.
        QTest::newRow("three YouTube chapters and prose")
            << "0:00 A\n1:00 B\n2:00 C\nThanks for watching" << format_name(ChapterFormat::YouTube)
            << "00:00:00.000|A;00:01:00.000|B;00:02:00.000|C";
        // The message lists the 14 readable formats in the order of the table, so a new readable
        // format changes this text and the one in the next row. Podlove is missing, as it is not
        // read.
        QTest::newRow("prose") << "Dear all,\nsee you soon." << ""
                               << "Sorvane does not recognise the chapter format of this text.\n\n"
                                  "Formats tried: Sorvane chapter text, YouTube description, OGM "
                                  "chapters, ffmpeg metadata, Matroska XML chapters, WebVTT "
                                  "chapters, Podcasting 2.0 JSON chapters, CUE sheet, Audacity "
                                  "labels, Reaper markers and regions, CMX 3600 EDL markers, "
                                  "PotPlayer bookmarks, Kdenlive guides and Shotcut markers.";
        // Being XML is not enough to be taken for one of the XML formats, so the text is refused
        // as unknown and not with a fault from one of their readers.
        QTest::newRow("XML of another kind") << "<rss><channel/></rss>" << ""
                                             << "Sorvane does not recognise the chapter format of "
                                                "this text.\n\nFormats tried: Sorvane chapter "
                                                "text, YouTube description, OGM chapters, ffmpeg "
                                                "metadata, Matroska XML chapters, WebVTT chapters, "
                                                "Podcasting 2.0 JSON chapters, CUE sheet, Audacity "
                                                "labels, Reaper markers and regions, CMX 3600 EDL "
                                                "markers, PotPlayer bookmarks, Kdenlive guides and "
                                                "Shotcut markers.";
    }

    void recognising_line_lists()
    {
        QFETCH(QString, text);
        QFETCH(QString, format);
        QFETCH(QString, outcome);
        const ChapterFileRead read = read_chapters_from_text(text);
        if (format.isEmpty()) {
            QVERIFY(read.refusal);
            QCOMPARE(read.refusal->text, outcome);
            // The formats that were tried are given along with the refusal, also when more than
            // one of them could read the text.
            QVERIFY(!read.tried.isEmpty());
            return;
        }
        QVERIFY2(read.ok(), qPrintable(why_not_read(read)));
        QCOMPARE(format_name(*read.format), format);
        QCOMPARE(chapter_rows(read.chapters).join(QLatin1Char(';')), outcome);
    }

    void decoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("status"); // empty: not read
        QTest::addColumn<QString>("outcome"); // the chapters, or why not

        // Byte E9 followed by a space is not valid UTF-8, so the whole text is read as
        // Windows-1252, where E9 is é and 80 is the euro sign. The status text says so, since the
        // guess may be wrong.
        QTest::newRow("Windows-1252 plain lines")
            << QByteArray("0:00 Caf\xe9 \x80\n1:00 Na\xefve\n2:00 End\n")
            << "Read as Sorvane chapter text (not UTF-8: read as Windows-1252)"
            << QString::fromUtf8("00:00:00.000|Café €;00:01:00.000|Naïve;00:02:00.000|End");
        // The bytes 93 and 94 are curly quotes in Windows-1252 but control characters in Latin-1,
        // so this row tells the two encodings apart.
        QTest::newRow("Windows-1252 OGM")
            << QByteArray("CHAPTER01=00:00:00.000\nCHAPTER01NAME=\x93Quoted\x94\n")
            << "Read as OGM chapters (not UTF-8: read as Windows-1252)"
            << QString::fromUtf8("00:00:00.000|“Quoted”");
        QTest::newRow("Windows-1252 own text")
            << QByteArray("00:00:00.000 Caf\xe9\n")
            << "Read as Sorvane chapter text (not UTF-8: read as Windows-1252)"
            << QString::fromUtf8("00:00:00.000|Café");
        // The mark must not stick to the first time, which would no longer read as one. The
        // literal is split because the zeros after it would be taken into the last hex escape.
        QTest::newRow("UTF-8 byte-order mark before own text")
            << QByteArray("\xef\xbb\xbf" "00:00:00.000 Intro\n00:00:05.000 Next\n")
            << "Read as Sorvane chapter text" << QString::fromUtf8("00:00:00.000|Intro;00:00:05.000|Next");
        // Here the mark stands before the signature, which must still be found at the start of the
        // text.
        QTest::newRow("UTF-8 byte-order mark")
            << QByteArray("\xef\xbb\xbfWEBVTT\n\n00:00.000 --> 00:01.000\n\xc3\xa9t\xc3\xa9\n")
            << "Read as WebVTT chapters" << QString::fromUtf8("00:00:00.000|été");
        // The encoder writes the mark itself in front of the first text it encodes.
        QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        QTest::newRow("UTF-16 with its byte-order mark")
            << QByteArray(utf16.encode(QStringLiteral(";FFMETADATA1\n[CHAPTER]\nSTART=0\ntitle=Ω\n")))
            << "Read as ffmpeg metadata" << QString::fromUtf8("00:00:00.000|Ω");
        // The length of 14 is given because the text holds a NUL, at which the constructor would
        // otherwise stop: 11 bytes of text and three of binary data. The valid chapter on the
        // first line does not save the file.
        QTest::newRow("NUL bytes") << QByteArray("0:00 Intro\n\0\x01\x02", 14) << ""
                                   << "The file holds binary data, not chapter text.";
    }

    void decoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, status);
        QFETCH(QString, outcome);
        const ChapterFileRead read = read_chapters(bytes);
        // The status text is empty unless chapters were read, and the table uses that to mark the
        // rows that must fail.
        QCOMPARE(read.status_text(), status);
        // With no status there is either a failure or a refusal. The failure is asked for first,
        // as the refusal may be looked into only when there is one.
        if (!status.isEmpty())
            QCOMPARE(chapter_rows(read.chapters).join(QLatin1Char(';')), outcome);
        else if (read.failure)
            QCOMPARE(read.failure->message, outcome);
        else
            QCOMPARE(read.refusal->text, outcome);
    }

    // Named or recognised alike: plain lines in Windows-1252 read as such.
    void own_text_named_reads_windows_1252()
    {
        const ChapterFileRead read = read_chapters_as(ChapterFormat::SorvaneText, "1:00 Caf\xe9\n");
        QVERIFY(read.ok());
        QCOMPARE(chapter_rows(read.chapters), QStringList{QString::fromUtf8("00:01:00.000|Café")});
        QCOMPARE(read.status_text(),
                 QStringLiteral("Read as Sorvane chapter text (not UTF-8: read as Windows-1252)"));
    }

    // Overwrite keeps the format the file is in now, Sorvane's own text for
    // a file gone or unreadable, and refuses one Sorvane does not write.
    void format_kept_on_overwrite_data()
    {
        // The formats are compared as numbers so that -1 can stand for no format, which an enum
        // column could not hold.
        QTest::addColumn<QByteArray>("content"); // "-": no file
        QTest::addColumn<int>("kept");           // -1: none
        QTest::newRow("gone") << QByteArray("-") << int(ChapterFormat::SorvaneText);
        QTest::newRow("WebVTT") << QByteArray("WEBVTT\n\n00:00.000 --> 00:01.000\nOne\n")
                                << int(ChapterFormat::WebVtt);
        QTest::newRow("YouTube") << QByteArray("Our show!\n0:00 Start\n1:00 Middle\n2:00 End\n")
                                 << int(ChapterFormat::YouTube);
        // The format is recognised and still none is returned, because writing another format over
        // a CUE sheet would silently change what the file is.
        QTest::newRow("CUE sheet, read only")
            << QByteArray("FILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n    TITLE \"One\"\n"
                          "    INDEX 01 00:00:00\n")
            << -1;
        QTest::newRow("unreadable") << QByteArray("no chapters here\n") << int(ChapterFormat::SorvaneText);
    }

    void format_kept_on_overwrite()
    {
        QFETCH(QByteArray, content);
        QFETCH(int, kept);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("chapters.txt"));
        if (content != "-")
            QVERIFY(write_bytes(path, content));
        // The qualified name is needed: inside this class the plain one finds the test slot and
        // hides the function.
        const std::optional<ChapterFormat> format = sorvane::format_kept_on_overwrite(path);
        QCOMPARE(format ? int(*format) : -1, kept);
    }

    void files_too_large_or_missing()
    {
        QTemporaryDir dir;
        const QString huge = dir.filePath(QStringLiteral("huge.txt"));
        {
            QFile file(huge);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QVERIFY(file.resize(100LL * 1024 * 1024)); // sparse: nothing to read in it
        }
        // The file is 100 MB, twice the limit, and is refused for its size with a kind of its own,
        // so it is not mistaken for a broken chapter file.
        const ChapterFileRead read = read_chapter_file(huge);
        QVERIFY(read.refusal);
        QCOMPARE(read.refusal->kind, ChapterTextRefusal::Kind::TooLarge);
        QCOMPARE(read.refusal->text,
                 QStringLiteral("The file is too large for a chapter file (more than 50 MB)."));

        const QString small = dir.filePath(QStringLiteral("small.vtt"));
        // A small file read through the same function shows that the refusal above was due to the
        // size.
        QVERIFY(write_bytes(small, "WEBVTT\n\n00:00.000 --> 00:01.000\nOne\n"));
        QCOMPARE(chapter_rows(read_chapter_file(small).chapters), QStringList{"00:00:00.000|One"});
        QCOMPARE(read_chapter_file(small, ChapterFormat::YouTube).refusal->kind,
                 ChapterTextRefusal::Kind::Unknown); // "00:00.000" is no YouTube time

        const ChapterFileRead missing = read_chapter_file(dir.filePath(QStringLiteral("none")));
        // A missing file is a failure and not a refusal: there was no content to judge.
        QVERIFY(missing.failure);
        QCOMPARE(missing.failure->kind, FailureKind::NotFound);
    }

    // Descriptions as people paste them: every chapter line read, whatever
    // its style; a line that only looks like a time is passed over, said why.
    void youtube_lines_data()
    {
        // The third column lists the lines that were passed over with a reason, by their number
        // from 1. Lines that do not look like a chapter at all are not in it.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("chapters");
        QTest::addColumn<QStringList>("not_read"); // "line: why"

        // The bullet before the time and the bar or dash after it are both dropped, also when they
        // differ from line to line.
        QTest::newRow("bullets and bars")
            << "• 0:00 | Intro\n• 10:42 | The middle\n* 20:00 - End\n- 30:00 Credits"
            << QStringList{"00:00:00.000|Intro", "00:10:42.000|The middle", "00:20:00.000|End",
                           "00:30:00.000|Credits"}
            << QStringList();
        // A number with a dot or a bracket before the time is list numbering and is dropped, with
        // two digits as well. A colon right after the time, as in "40:00:", is a separator and not
        // part of the time.
        QTest::newRow("numbering and dashes of every kind")
            << "1. 0:00 — Intro\n2) 25:00 – Part two\n3. 40:00: Part three\n10. 1:00:00 - Last"
            << QStringList{"00:00:00.000|Intro", "00:25:00.000|Part two", "00:40:00.000|Part three",
                           "01:00:00.000|Last"}
            << QStringList();
        // Brackets and parentheses around a time are dropped together, whether the time comes
        // first or last.
        QTest::newRow("brackets and parentheses")
            << "[00:00] Intro\n(02:15) Next\nThird [3:00]\nFourth (4:00)"
            << QStringList{"00:00:00.000|Intro", "00:02:15.000|Next", "00:03:00.000|Third",
                           "00:04:00.000|Fourth"}
            << QStringList();
        QTest::newRow("title first and time first in one text")
            << "0:00 Intro\n5:00 - Talk\nQuestions 58:00\nGoodbye - 1:05:00"
            << QStringList{"00:00:00.000|Intro", "00:05:00.000|Talk", "00:58:00.000|Questions",
                           "01:05:00.000|Goodbye"}
            << QStringList();
        // 16:9 and 3:2 have one digit after the colon where a time has two, so they are passed
        // over with a reason. "24/7" has no colon and needs none.
        QTest::newRow("prose that only looks like a time")
            << "16:9 version of the talk\nOpen 24/7\n3:2 pulldown removed\n0:00 Intro\n1:00 A\n2:00 B"
            << QStringList{"00:00:00.000|Intro", "00:01:00.000|A", "00:02:00.000|B"}
            << QStringList{"1: 16:9 is no time such as 1:23 or 1:02:03",
                           "3: 3:2 is no time such as 1:23 or 1:02:03"};
        // The first word is also the one that opens a track in a CUE sheet. It must not draw the
        // text to that reader, which would refuse it.
        QTest::newRow("a Track list heading is no CUE sheet")
            << "Track list\n0:00 Opening song\n3:30 Second song\n7:10 Third song"
            << QStringList{"00:00:00.000|Opening song", "00:03:30.000|Second song",
                           "00:07:10.000|Third song"}
            << QStringList();
    }

    void youtube_lines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, chapters);
        QFETCH(QStringList, not_read);
        const ChapterFileRead read = read_chapters_from_text(text);
        QVERIFY2(read.ok(), qPrintable(read.refusal ? read.refusal->text : QString()));
        QCOMPARE(read.format, std::optional(ChapterFormat::YouTube));
        QCOMPARE(chapter_rows(read.chapters), chapters);
        QStringList passed_over;
        qsizetype chapter_lines = 0;
        for (const ChapterLineOutcome &line : read.lines) {
            if (line.kind == ChapterLineOutcome::Kind::NotRead)
                passed_over.append(QStringLiteral("%1: %2").arg(line.line_number).arg(line.why));
            // Each chapter line has to carry the next index, from 0 upwards without gaps, so that
            // the preview can tie a line to its chapter.
            if (line.kind == ChapterLineOutcome::Kind::Chapter)
                QCOMPARE(line.chapter, chapter_lines++);
        }
        QCOMPARE(passed_over, not_read);
        // With the check in the loop this shows that each chapter has exactly one line where it
        // starts.
        QCOMPARE(chapter_lines, chapters.size());
    }

    // What became of each line, as the import preview shows it: "C1" starts
    // chapter 1 (from 0), "P1" is part of it, "-" is kept but not read, "!"
    // looked like a chapter and was not read, "." is the format's own.
    void line_outcomes_data()
    {
        // There is one mark for each line of the text, in order, and a blank line counts as the
        // format's own.
        QTest::addColumn<QString>("text");
        QTest::addColumn<ChapterFormat>("format");
        QTest::addColumn<QString>("outcomes");

        QTest::newRow("Sorvane's own text") << "00:00:00.000 Intro\n\n00:01:00.500 Part"
                                            << ChapterFormat::SorvaneText << "C0 . C1";
        // The ratio gets "!" because it looked like a time, and the heading gets "-" because it
        // did not.
        QTest::newRow("YouTube with prose") << "My show\n0:00 Intro\n16:9 version\n1:00 A\n2:00 B"
                                            << ChapterFormat::YouTube << "- C0 ! C1 C2";
        // The title runs over two lines, and both belong to chapter 0. The lines of the stream
        // section are kept but belong to none, and the next section heading ends them.
        QTest::newRow("ffmetadata: global tags, a stream, a title over two lines")
            << ";FFMETADATA1\ntitle=Show\nartist=Me\n\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\n"
               "END=60000\ntitle=Intro\\\nsecond line\n[STREAM]\ntitle=x\n[CHAPTER]\n"
               "TIMEBASE=1/1000\nSTART=60000\ntitle=B"
            << ChapterFormat::FfMetadata << ". - - . C0 P0 P0 P0 P0 P0 - - C1 P1 P1 P1";
        // The timing line is the one that starts a chapter, so the identifier above it is already
        // marked as part of chapter 0 before chapter 0 starts.
        QTest::newRow("WebVTT: header, note, cue id, two-line cue")
            << "WEBVTT\nKind: chapters\n\nNOTE made by hand\n\nintro\n00:00:00.000 --> "
               "00:01:00.000\n<b>Intro</b>\n\n00:01:00.000 --> 00:02:00.000\nPart\ntwo"
            << ChapterFormat::WebVtt << ". . . - . P0 C0 P0 . C1 P1 P1";
        // The TRACK line starts the chapter, although its time comes only with the INDEX two lines
        // below.
        QTest::newRow("CUE sheet: the sheet's own lines before the tracks")
            << "REM GENRE Rock\nPERFORMER \"X\"\nFILE \"a.wav\" WAVE\n  TRACK 01 AUDIO\n"
               "    TITLE \"One\"\n    INDEX 01 00:00:00\n\n  TRACK 02 AUDIO\n    TITLE \"Two\"\n"
               "    INDEX 01 03:00:00"
            << ChapterFormat::CueSheet << "- - - C0 P0 P0 . C1 P1 P1";
        // The numbers are places in the list of chapters and not in the file: the nested atom at
        // 30 s is chapter 0 and the atom around it, at 60 s, is chapter 1. After the nested one
        // closes, the outer closing tag is part of chapter 1 again. The atom of the edition that
        // was not chosen is kept but not read.
        QTest::newRow("Matroska XML: a nested atom, another edition")
            << "<Chapters>\n  <EditionEntry>\n    <EditionFlagDefault>1</EditionFlagDefault>\n"
               "    <ChapterAtom>\n      <ChapterTimeStart>00:01:00.000</ChapterTimeStart>\n"
               "      <ChapterDisplay><ChapterString>B</ChapterString></ChapterDisplay>\n"
               "      <ChapterAtom>\n        <ChapterTimeStart>00:00:30.000</ChapterTimeStart>\n"
               "      </ChapterAtom>\n    </ChapterAtom>\n  </EditionEntry>\n  <EditionEntry>\n"
               "    <ChapterAtom><ChapterTimeStart>00:00:00.000</ChapterTimeStart></ChapterAtom>\n"
               "  </EditionEntry>\n</Chapters>"
            << ChapterFormat::MatroskaXml << ". . . C1 P1 P1 C0 P0 P0 P1 . . - . .";
        // The line with the frequencies goes with the label above it, but nothing of it is read
        // into the chapter.
        QTest::newRow("Audacity labels: a spectral selection is the file's own")
            << "1.000000\t1.000000\tA\n\\\t200.000000\t4000.000000\n\n2.000000\t3.000000\tB"
            << ChapterFormat::AudacityLabels << "C0 . . C1";
        QTest::newRow("Reaper: the header, blank line")
            << "#,Name,Start,End,Length\nM1,A,0:00.000,,\n\nR1,B,0:01.000,0:02.000,0:01.000"
            << ChapterFormat::ReaperMarkers << ". C0 . C1";
        // The first event has a clip name and no marker, so both lines are kept unread. The
        // locator carries its own time and starts a chapter by itself, while the other kind of
        // marker takes its time from the event line above, so that line starts it.
        QTest::newRow("EDL: edits kept, a marker's event starts it, its comment part of it")
            << "TITLE: x\nFCM: NON-DROP FRAME\n\n001  AX  V  C  00:00:00:00 00:00:01:00 01:00:00:00 "
               "01:00:01:00\n* FROM CLIP NAME: a.mov\n* LOC: 01:00:00:10 RED A\n"
               "002  001  V  C  01:00:02:00 01:00:02:01 01:00:02:00 01:00:02:01\n |C:Blue |M:B |D:1"
            << ChapterFormat::CmxEdl << ". . . - - C0 C1 P1";
        // Entries look alike in both sections, but only those under [Bookmark] are chapters. The
        // final line break leaves an empty last line, which has a mark of its own.
        QTest::newRow("PotPlayer: another section kept")
            << "[Bookmark]\n0=1000*A*\n\n[Other]\n0=5\n" << ChapterFormat::PotPlayerBookmarks
            << ". C0 . . - .";
        // The chapter starts at the line with the object's opening brace, and the lines inside the
        // object are part of it. This needs the place of each object in the JSON and not only its
        // values.
        QTest::newRow("Kdenlive: each guide's JSON object")
            << "<mlt>\n<profile frame_rate_num=\"25\" frame_rate_den=\"1\"/>\n<property name=\""
               "kdenlive:docproperties.guides\">[\n {\"comment\": \"A\",\n  \"pos\": 0},\n "
               "{\"comment\": \"B\", \"pos\": 25}\n]</property>\n</mlt>"
            << ChapterFormat::KdenliveGuides << ". . . C0 P0 C1 . .";
        // The properties element of the marker starts the chapter, and its closing tag is still
        // part of it; the elements around the markers are structure.
        QTest::newRow("Shotcut: each marker's properties")
            << "<mlt>\n<tractor>\n<property name=\"shotcut\">1</property>\n<properties name=\""
               "shotcut:markers\">\n<properties name=\"0\">\n<property name=\"start\">00:00:01.000"
               "</property>\n</properties>\n</properties>\n</tractor>\n</mlt>"
            << ChapterFormat::ShotcutMarkers << ". . . . C0 P0 P0 . . .";
        // The line with the time starts the chapter, wherever its name stands, so the name can
        // come before it as a part.
        QTest::newRow("OGM: a name before its time")
            << "CHAPTER01NAME=A\nCHAPTER01=00:00:00.000\n\nCHAPTER02=00:01:00.000\nCHAPTER02NAME=B"
            << ChapterFormat::Ogm << "P0 C0 . C1 P1";
    }

    // Turns the outcomes into the short marks of the table, one per line, so that a failure shows
    // the whole text at a glance.
    void line_outcomes()
    {
        QFETCH(QString, text);
        QFETCH(ChapterFormat, format);
        QFETCH(QString, outcomes);
        const ChapterFileRead read = read_chapters_from_text(text);
        QVERIFY2(read.ok(), qPrintable(read.refusal ? read.refusal->text : QString()));
        QCOMPARE(read.format, std::optional(format));
        QStringList shown;
        for (qsizetype i = 0; i < read.lines.size(); ++i) {
            const ChapterLineOutcome &line = read.lines[i];
            // The outcomes have to cover the text without gaps: entry i is for line i + 1, blank
            // lines included.
            QCOMPARE(line.line_number, int(i + 1));
            switch (line.kind) {
            case ChapterLineOutcome::Kind::Chapter:
                shown << QStringLiteral("C%1").arg(line.chapter);
                break;
            case ChapterLineOutcome::Kind::Part:
                shown << QStringLiteral("P%1").arg(line.chapter);
                break;
            case ChapterLineOutcome::Kind::Prose:
                shown << QStringLiteral("-");
                break;
            case ChapterLineOutcome::Kind::NotRead:
                // A line that looked like a chapter and was not read always needs a reason, as
                // that is what the user is shown.
                QVERIFY(!line.why.isEmpty());
                shown << QStringLiteral("!");
                break;
            case ChapterLineOutcome::Kind::Structure:
                shown << QStringLiteral(".");
                break;
            }
        }
        QCOMPARE(shown.join(u' '), outcomes);
    }

    // Lines with a separator before every title read as a YouTube
    // description; Sorvane's own reader reads them too (the dashes in the
    // names), and reading them again as that is the choice the preview offers.
    void reading_again_as_another_format()
    {
        const QString text = QStringLiteral("0:00 - Intro\n1:00 - Part\n2:00 - End");
        const ChapterFileRead read = read_chapters_from_text(text);
        QCOMPARE(read.format, std::optional(ChapterFormat::YouTube));
        const QList<ChapterFormat> both{ChapterFormat::SorvaneText, ChapterFormat::YouTube};
        // Both readers accept the text, and both stay on offer although one was preferred.
        QCOMPARE(read.readable_as, both);
        const ChapterFileRead again = reread_as(read, ChapterFormat::SorvaneText);
        QVERIFY(again.ok());
        QCOMPARE(again.format, std::optional(ChapterFormat::SorvaneText));
        // The source has to take the new format too; otherwise what the chapters remember of their
        // origin would still name the first one.
        QCOMPARE(again.source.format, std::optional(ChapterFormat::SorvaneText));
        QCOMPARE(chapter_rows(again.chapters),
                 (QStringList{"00:00:00.000|- Intro", "00:01:00.000|- Part", "00:02:00.000|- End"}));
        // The list of choices is the same after the change, so the user can go back.
        QCOMPARE(again.readable_as, both);
        QCOMPARE(again.lines.size(), 3);

        // Read from bytes in Windows-1252, the text read again keeps saying so.
        const ChapterFileRead latin = read_chapters(QByteArray("0:00 - Caf\xe9\n1:00 - B\n2:00 - C"));
        // The word with the single byte E9 makes the whole text fall back to Windows-1252.
        QVERIFY(latin.windows_1252);
        const ChapterFileRead latin_again = reread_as(latin, ChapterFormat::SorvaneText);
        QVERIFY(latin_again.windows_1252);
        QCOMPARE(latin_again.chapters.first().name, QStringLiteral("- Café"));
    }

    // What the marker files hold besides times and names: a region's end,
    // what the reader assumed (said in the preview), what it keeps unread.
    void marker_files_data()
    {
        // The bytes are recognised on the way, so no row names its format. The ends and the kept
        // fields have one entry per chapter, empty where there is nothing.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("ends"); // per chapter, "" for none
        QTest::addColumn<QStringList>("kept"); // per chapter, the origin's fields
        QTest::addColumn<QStringList>("notes");

        QTest::newRow("Audacity: a region label ends")
            << fixture("audacity_labels.txt") << QStringList{"", "00:01:35.250", "", ""}
            << QStringList{"", "", "", ""} << QStringList();
        // A region's end comes from its own column and not from the next start, so the last
        // chapter can have one as well. The color is kept with the chapter, though it is neither a
        // time nor a name.
        QTest::newRow("Reaper: regions end, colors kept")
            << fixture("reaper_markers.csv") << QStringList{"", "00:00:30.500", "", "01:03:00.000"}
            << QStringList{"", "color=FF8000", "", ""} << QStringList();
        // The two notes stand for the two guesses the reader makes: the frame rate, for which no
        // number above 24 fits 25 a second, and the hour at which the timeline starts. Both change
        // the times, so the user has to be able to see them.
        QTest::newRow("EDL locators: 25 fps assumed, the first hour taken off")
            << fixture("avid_locators.edl") << QStringList{"", "", ""}
            << QStringList{"color=RED", "color=GREEN", ""}
            << QStringList{"Timecodes read at 25 frames a second: the EDL does not say its frame "
                           "rate (no frame number above 24).",
                           "Times counted from 01:00:00:00, where the timeline starts."};
        // 750 frames at 30 a second are 25 s, and 30.500 s plus 25 s is 55.500 s. A wrong guess of
        // the rate would move the ends as well as the starts.
        QTest::newRow("EDL markers: a marker of 750 frames at 30 fps ends 25 s later")
            << fixture("resolve_markers.edl") << QStringList{"", "00:00:55.500", ""}
            << QStringList{"color=ResolveColorBlue", "color=ResolveColorGreen", "color=ResolveColorRed"}
            << QStringList{"Timecodes read at 30 frames a second: the EDL does not say its frame "
                           "rate (frame numbers up to 29).",
                           "Times counted from 01:00:00:00, where the timeline starts."};
        // Two numbers are skipped each minute except each tenth, so 00:01:00;02 is frame 1800, and
        // 00:10:00;00 is 18000 less 9 times 2, which is 17982. The file states its counting, so no
        // rate is guessed, and as the times start below one hour nothing is taken off.
        QTest::newRow("EDL in drop frame: 29.97, frames 0 and 1 of each minute skipped")
            << QByteArray("TITLE: DF\nFCM: DROP FRAME\n* LOC: 00:01:00;02 RED One minute\n"
                          "* LOC: 00:10:00;00 RED Ten minutes\n")
            << QStringList{"", ""} << QStringList{"color=RED", "color=RED"}
            << QStringList{"Timecodes read at 29.97 frames a second, drop frame."};
        QTest::newRow("PotPlayer: the thumbnail kept, not shown")
            << fixture("potplayer_bookmarks.pbf") << QStringList{"", "", ""}
            << QStringList{"thumbnail=2800000048", "thumbnail=2800000048", ""} << QStringList();
        // The guide starts at 1:00.060 and ends at 1:30.090. The 30.030 s between are 900 frames
        // at 29.97 a second.
        QTest::newRow("Kdenlive: a guide's duration ends it, its category kept")
            << fixture("kdenlive_guides.kdenlive") << QStringList{"", "00:01:30.090", ""}
            << QStringList{"type=0", "type=2", "type=0"} << QStringList();
        // A marker that covers no stretch of time has to come out without an end, not with one
        // equal to its start.
        QTest::newRow("Shotcut: a region marker ends, a point marker does not")
            << fixture("shotcut_markers.mlt") << QStringList{"", "00:05:00.000"}
            << QStringList{"color=#008000", "color=#ff0000"} << QStringList();
    }

    void marker_files()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, ends);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, notes);
        const ChapterFileRead read = read_chapters(bytes);
        QVERIFY2(read.ok(), qPrintable(why_not_read(read)));
        QStringList read_ends;
        QStringList read_kept;
        for (const Chapter &chapter : read.chapters) {
            read_ends << chapter.end;
            QStringList fields;
            // Only a thumbnail is cut, to ten characters; for the other fields the length is -1,
            // with which left() returns the whole string.
            for (auto it = chapter.origin.fields.begin(); it != chapter.origin.fields.end(); ++it)
                // A thumbnail by its first bytes.
                fields << it.key() + QLatin1Char('=')
                              + it.value().toVariant().toString().left(
                                  it.key() == QLatin1String("thumbnail") ? 10 : -1);
            read_kept << fields.join(QLatin1Char(';'));
        }
        QCOMPARE(read_ends, ends);
        QCOMPARE(read_kept, kept);
        QCOMPARE(read.notes, notes);
        // A thumbnail's data is no part of what the preview shows of its line.
        for (auto it = read.shown_lines.begin(); it != read.shown_lines.end(); ++it) {
            // The lines shown differ from the file only where a thumbnail was taken out; its size
            // is given in place of the data.
            QVERIFY(!it.value().contains(QLatin1String("2800000048")));
            QVERIFY(it.value().endsWith(QLatin1String("(thumbnail, 64 bytes)")));
        }
        // Without this count the loop above would also pass when no line was replaced at all. Each
        // chapter with a thumbnail needs one such line, and files without thumbnails none.
        QCOMPARE(read.shown_lines.size(), kept.filter(QRegularExpression("^thumbnail=")).size());
    }

    // Audacity labels written and read back keep region ends; a point label
    // stays one.
    void audacity_labels_keep_ends()
    {
        // The second name holds a tab, the character that also separates the fields of this
        // format.
        ChapterList list{{"00:00:00.000", "Point"}, {"00:00:01.001", "Region\twith a tab"}};
        list[1].end = QStringLiteral("01:00:00.000");
        const QByteArray bytes = write_chapters_as(ChapterFormat::AudacityLabels, list);
        // A point label is written with its start repeated as its end, and times are in seconds
        // with six decimals, so one hour is 3600.000000. Only the first two tabs of a line
        // separate fields; the third belongs to the name.
        QCOMPARE(bytes, QByteArray("0.000000\t0.000000\tPoint\n1.001000\t3600.000000\tRegion\twith a tab\n"));
        const ChapterFileRead read = read_chapters(bytes);
        QCOMPARE(read.format, std::optional(ChapterFormat::AudacityLabels));
        // Whole chapters are compared and not just their rows of time and name, so the region's
        // end counts too.
        QCOMPARE(read.chapters, list);
    }

    void recognising_names_only_data()
    {
        // An empty list in the second column means that the text must not be taken for names.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("names"); // empty: not a list of names

        // Names are trimmed, blank lines are dropped, and CR LF and LF may be mixed.
        QTest::newRow("names") << "  Intro \n\nThe middle part\r\nCafé ☕\n"
                               << QStringList{"Intro", "The middle part", "Café ☕"};
        QTest::newRow("one name") << "Intro" << QStringList{"Intro"};
        QTest::newRow("a time in prose is no chapter") << "Breakfast\nMeeting at 10:30am"
                                                      << QStringList{"Breakfast", "Meeting at 10:30am"};
        QTest::newRow("blank") << " \n\t\n" << QStringList();
        QTest::newRow("chapters") << "0:00 Intro\n1:00 Part" << QStringList();
        // One line with a time, at either end of it, is enough: the text is then a chapter list
        // and not a list of names.
        QTest::newRow("a time at the end") << "Intro\nPart 1:00" << QStringList();
        QTest::newRow("own text with a refused line") << "00:00:00.000 Intro\nPart" << QStringList();
        // "1:75" is no valid time, but it was surely meant as one. Taking the line for a name
        // would hide the mistake from the user.
        QTest::newRow("a bad time") << "Intro\n1:75 Part" << QStringList();
        // The signature shows what the text was meant to be, so it is not taken for names even
        // though it cannot be read as that format.
        QTest::newRow("a broken format") << "WEBVTT\n\nIntro\n" << QStringList();
        // Bullets and numbering are taken off, with a dot or a bracket after the number, and with
        // two digits as well.
        QTest::newRow("list markers") << "• Intro\n- The middle\n* Outro\n1. Credits\n12) Bonus"
                                      << QStringList{"Intro", "The middle", "Outro", "Credits", "Bonus"};
    }

    void recognising_names_only()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, names);
        const auto found = sorvane::names_only(text);
        QCOMPARE(found.value_or(QStringList()), names);
        // The line above treats no result like an empty list, so this one makes sure that a text
        // without names gives no value at all and not an empty list.
        QCOMPARE(found.has_value(), !names.isEmpty());
    }
};

// These tests need no window system, so the main() made here uses a QCoreApplication.
QTEST_GUILESS_MAIN(TestChapterFormats)
#include "test_chapter_formats.moc"
