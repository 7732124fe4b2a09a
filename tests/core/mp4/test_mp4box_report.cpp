// The tests' reading of MP4Box's report, which the comparisons of the
// in-process reader with the real MP4Box rely on.
#include "mp4box_report_reading.h"

#include <QFile>
#include <QTest>

using namespace sorvane;
using namespace sorvane::testing;

namespace {

// The report MP4Box gave for one of the recorded files (standard output
// followed by standard error); a missing fixture fails the test.
QString real_report(const QString &name)
{
    QString report;
    // Standard output comes first, the same order in which run_mp4box_info joins the two streams,
    // so a recorded report reads like a live one.
    for (const char *stream : {".stdout", ".stderr"}) {
        QFile file(QStringLiteral(SORVANE_FIXTURES "/mp4box-reports/") + name
                   + QLatin1String(stream));
        if (!file.open(QIODevice::ReadOnly)) {
            // qFail marks the test as failed but does not leave the function. QFAIL would also
            // return without a value, which a function returning a QString cannot do.
            QTest::qFail(qPrintable(QStringLiteral("missing fixture ") + file.fileName()), __FILE__,
                         __LINE__);
            return QString();
        }
        report += QString::fromUtf8(file.readAll());
    }
    return report;
}

// Entries as "time [name]", for readable comparisons.
QStringList shown(const ChapterList &chapters)
{
    QStringList rows;
    // Both strings go into one arg() call, which fills the markers in a single pass; a chapter
    // name that itself holds %1 stays as it is.
    for (const Chapter &chapter : chapters)
        rows << QStringLiteral("%1 [%2]").arg(chapter.time, chapter.name);
    return rows;
}

} // namespace

// Three readers are tested, each by a slot and its _data table: the chapter entries, whether a
// report has chapters, and the IDs of chapter tracks. Recorded reports show what MP4Box really
// prints; the short texts written by hand fix the edge cases one at a time.
class TestChapterInfoParser : public QObject {
    Q_OBJECT

private slots:
    void reports_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QStringList>("expected");

        // The same two entries are expected from three recordings. The one with both kinds of
        // chapters must not give four, so the entries are not taken once per kind.
        const QStringList intro_part_one{"00:00:00.000 [Intro]", "00:00:05.250 [Part one]"};
        QTest::newRow("real: chapter list") << real_report("info_with_chapters") << intro_part_one;
        QTest::newRow("real: chapter track") << real_report("info_qt_chapter_track") << intro_part_one;
        QTest::newRow("real: both kinds") << real_report("info_chpl_and_qt_track") << intro_part_one;
        QTest::newRow("real: no chapters") << real_report("info_no_chapters") << QStringList();
        QTest::newRow("real: not an MP4") << real_report("info_non_mp4") << QStringList();
        QTest::newRow("real: missing file") << real_report("info_nonexistent") << QStringList();

        QTest::newRow("empty") << QString() << QStringList();
        // "Chapters: 1" is no header, because a header must fill its line apart from surrounding
        // space. Without a header no section opens, and well-formed entries are ignored.
        QTest::newRow("entries without a section")
            << "\t#1 - 00:00:01.000 - \"A\"\nChapters: 1\n\t#2 - 00:00:02.000 - \"B\"\n"
            << QStringList();
        QTest::newRow("entries before the section are ignored")
            << "\t#1 - 00:00:01.000 - \"A\"\nChapters:\n\t#2 - 00:00:02.000 - \"B\"\n"
            << QStringList{"00:00:02.000 [B]"};
        QTest::newRow("section header trimmed, no final LF")
            << "  Chapters:  \n\t#1 - 00:00:01.000 - \"A\"" << QStringList{"00:00:01.000 [A]"};
        // An unindented line that is neither blank, nor an entry, nor a header closes the section,
        // so the entry after it is lost.
        QTest::newRow("section ended at once")
            << "Chapters:\nDuration 1\n\t#1 - 00:00:01.000 - \"A\"\n" << QStringList();
        // Inside a section a line that is no entry is skipped when it is blank or begins with a
        // tab or four spaces. The next two rows show that fewer spaces are not enough.
        QTest::newRow("blank and indented lines skipped")
            << "Chapters:\n\n\t#1 - 00:00:01.000 - \"A\"\n \t \n\tnote\n    note\n"
               "\t#2 - 00:00:02.000 - \"B\"\n"
            << QStringList{"00:00:01.000 [A]", "00:00:02.000 [B]"};
        QTest::newRow("three spaces end the section")
            << "Chapters:\n\t#1 - 00:00:01.000 - \"A\"\n   note\n\t#2 - 00:00:02.000 - \"B\"\n"
            << QStringList{"00:00:01.000 [A]"};
        QTest::newRow("one space ends the section")
            << "Chapters:\n\t#1 - 00:00:01.000 - \"A\"\n note\n\t#2 - 00:00:02.000 - \"B\"\n"
            << QStringList{"00:00:01.000 [A]"};
        QTest::newRow("second header inside the section skipped")
            << "Chapters:\n\t#1 - 00:00:01.000 - \"A\"\nChapters:\n\t#2 - 00:00:02.000 - \"B\"\n"
            << QStringList{"00:00:01.000 [A]", "00:00:02.000 [B]"};
        // A closed section stays closed: even a fresh header after End does not open another, so B
        // is not read.
        QTest::newRow("nothing read after the section")
            << "Chapters:\n\t#1 - 00:00:01.000 - \"A\"\nEnd\nChapters:\n\t#2 - 00:00:02.000 - \"B\"\n"
            << QStringList{"00:00:01.000 [A]"};
        QTest::newRow("chapter track section")
            << "Chapter Track:\n\t#1 - 00:00:01.000 - \"A\"\n\t#2 - 00:00:02.000 - \"B\"\n\nEnd\n"
            << QStringList{"00:00:01.000 [A]", "00:00:02.000 [B]"};
        // The entry shape is tried before the indentation rule. An unindented entry and one behind
        // two spaces are both read, though other text placed like that would end the section. The
        // spaces around the dashes may be missing.
        QTest::newRow("entry shapes")
            << "Chapters:\n#1-00:00:01.000-\"tight\"\n  #22 -  00:00:02.000  -  \"loose\"\n"
            << QStringList{"00:00:01.000 [tight]", "00:00:02.000 [loose]"};
        // The name reaches from the first quote to the last one on the line, and what follows is
        // dropped: "a" b "c" x gives a" b "c. Spaces inside the quotes are kept.
        QTest::newRow("names run to the last double quote")
            << "Chapters:\n\t#1 - 00:00:01.000 - \"say \"hi\" now\" trailing\n"
               "\t#2 - 00:00:02.000 - \"a\" b \"c\" x\n"
               "\t#3 - 00:00:03.000 - \"  padded  \"\n"
               "\t#4 - 00:00:04.000 - \"\"x\"\n"
               "\t#5 - 00:00:05.000 - \"Grüße 日本 = \t tab\"\n"
            << QStringList{"00:00:01.000 [say \"hi\" now]", "00:00:02.000 [a\" b \"c]",
                           "00:00:03.000 [  padded  ]", "00:00:04.000 [\"x]",
                           "00:00:05.000 [Grüße 日本 = \t tab]"};
        // A name needs at least one character, so this line is no entry. Its tab makes it a
        // skipped line, and B is still read; in the next row the same text without a tab ends the
        // section.
        QTest::newRow("empty quotes: no entry, skipped when indented")
            << "Chapters:\n\t#1 - 00:00:01.000 - \"\"\n\t#2 - 00:00:02.000 - \"B\"\n"
            << QStringList{"00:00:02.000 [B]"};
        QTest::newRow("empty quotes: no entry, ends the section")
            << "Chapters:\n#1 - 00:00:01.000 - \"\"\n\t#2 - 00:00:02.000 - \"B\"\n"
            << QStringList();
        // Hours take two digits, milliseconds three, and a number must follow the hash. The first
        // five lines miss one of these but are indented, so they are skipped; #7 is not indented
        // and ends the section before #8.
        QTest::newRow("bad time shapes are no entries")
            << "Chapters:\n\t#1 - 100:00:00.000 - \"three-digit hours\"\n"
               "\t#2 - 00:00:01.50 - \"two-digit ms\"\n"
               "\t#3 - 00:00:01.5000 - \"four-digit ms\"\n"
               "\t#4 - 0:00:01.000 - \"one-digit hours\"\n"
               "\t# - 00:00:01.000 - \"no number\"\n"
               "\t#6 - 00:00:06.000 - \"good\"\n"
               "#7 - 00:00:01.50 - \"ends\"\n"
               "\t#8 - 00:00:08.000 - \"not read\"\n"
            << QStringList{"00:00:06.000 [good]"};
        // Entries come back as they stand, neither sorted nor freed of repeats. Only the count of
        // digits matters, so 75 minutes and 99 seconds pass.
        QTest::newRow("order, repeats and ranges kept")
            << "Chapters:\n\t#1 - 00:05:00.000 - \"late\"\n\t#2 - 00:01:00.000 - \"early\"\n"
               "\t#3 - 00:01:00.000 - \"early\"\n\t#4 - 99:75:99.999 - \"odd\"\n"
            << QStringList{"00:05:00.000 [late]", "00:01:00.000 [early]", "00:01:00.000 [early]",
                           "99:75:99.999 [odd]"};
        // Days are turned into hours and added: 41 Days, 16:30:15.250 is 41 * 24 + 16 = 1000
        // hours, giving 1000:30:15.250. Hours are padded to two digits, so 0 Days, 05 gives 05,
        // and they may grow to as many digits as they need.
        QTest::newRow("days form")
            << "Chapters:\n\t#1 - 23:59:59.999 - \"a\"\n\t#2 - 1 Days, 01:00:00.000 - \"25 h\"\n"
               "\t#3 - 4 Days, 04:00:00.000 - \"h100\"\n\t#4 - 41 Days, 16:30:15.250 - \"1000 h\"\n"
               "\t#5 - 0 Days, 05:00:00.000 - \"five\"\n"
               "\t#6 - 384307168202282 Days, 07:00:00.001 - \"far\"\n"
            << QStringList{"23:59:59.999 [a]", "25:00:00.000 [25 h]", "100:00:00.000 [h100]",
                           "1000:30:15.250 [1000 h]", "05:00:00.000 [five]",
                           "9223372036854775:00:00.001 [far]"};
        // Twenty nines do not fit in 64 bits. In the second line the days still fit and so does
        // their product with 24, 9223372036854775800, but adding 23 hours passes the signed limit
        // of 9223372036854775807. Both lines are indented, so they are skipped and z is still
        // read.
        QTest::newRow("days beyond any count are no entries")
            << "Chapters:\n\t#1 - 99999999999999999999 Days, 01:00:00.000 - \"x\"\n"
               "\t#2 - 384307168202282325 Days, 23:00:00.000 - \"y\"\n"
               "\t#3 - 00:00:03.000 - \"z\"\n"
            << QStringList{"00:00:03.000 [z]"};
    }

    void reports()
    {
        QFETCH(QString, report);
        QFETCH(QStringList, expected);
        QCOMPARE(shown(parse_chapters_from_info(report)), expected);
    }

    void has_chapters_on_reports_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<bool>("expected");
        QTest::newRow("real: chapter list") << real_report("info_with_chapters") << true;
        QTest::newRow("real: no chapters") << real_report("info_no_chapters") << false;
        QTest::newRow("real: not an MP4") << real_report("info_non_mp4") << false;
        QTest::newRow("real: missing file") << real_report("info_nonexistent") << false;
        QTest::newRow("real: chapter track") << real_report("info_qt_chapter_track") << true;
        QTest::newRow("real: both kinds") << real_report("info_chpl_and_qt_track") << true;
        QTest::newRow("empty") << QString() << false;
        // The header must be alone on its line and in this exact case. Leading space, a trailing
        // carriage return and a colour sequence in front do not count against it, as the later
        // rows show.
        QTest::newRow("text before") << QStringLiteral("No Chapters:\n") << false;
        QTest::newRow("text after") << QStringLiteral("Chapters: 3\n") << false;
        QTest::newRow("lower case") << QStringLiteral("chapters:\n") << false;
        QTest::newRow("indented") << QStringLiteral("x\n    Chapters:\ny") << true;
        QTest::newRow("trailing CR") << QStringLiteral("x\nChapters:\r\ny") << true;
        QTest::newRow("colour code before it") << QStringLiteral("\x1b[0mChapters:\n") << true;
        QTest::newRow("last line without LF") << QStringLiteral("x\n\tChapters:") << true;
    }

    void has_chapters_on_reports()
    {
        QFETCH(QString, report);
        QFETCH(bool, expected);
        QCOMPARE(has_chapters(report), expected);
    }

    void chapter_track_ids_data()
    {
        QTest::addColumn<QString>("report");
        QTest::addColumn<QStringList>("ids");
        QTest::newRow("real: chapter list") << real_report("info_with_chapters") << QStringList();
        QTest::newRow("real: no chapters") << real_report("info_no_chapters") << QStringList();
        QTest::newRow("real: chapter track") << real_report("info_qt_chapter_track")
                                             << QStringList{"3"};
        QTest::newRow("real: both kinds") << real_report("info_chpl_and_qt_track")
                                          << QStringList{"3"};
        // The ID comes from the heading's ID field, not from the track number. The label under
        // Movie Info belongs to no track, the repeated label counts once, track 2 has none, and
        // the indented one counts for ID 12.
        QTest::newRow("ID differs from number, two tracks")
            << "# Movie Info - 3 tracks\nChapter Labels\n"
               "# Track 1 Info - ID 7 - TimeScale 1000\nChapter Labels\nChapter Labels\n\n"
               "# Track 2 Info - ID 2 - TimeScale 1000\nMedia Type: vide:avc1\n"
               "# Track 3 Info - ID 12 - TimeScale 1000\n  Chapter Labels\n"
            << QStringList{"7", "12"};
        QTest::newRow("colour code before a heading")
            << "\x1b[33m[iso file] warning\n\x1b[0m# Track 5 Info - ID 5 - TimeScale 1000\n"
               "Chapter Labels\n"
            << QStringList{"5"};
        // Another heading closes the track's section, so the label under Other Info is not
        // credited to ID 4.
        QTest::newRow("labels after the track sections")
            << "# Track 1 Info - ID 4 - TimeScale 1000\nMedia Type: text\n# Other Info\nChapter Labels\n"
            << QStringList();
    }

    void chapter_track_ids()
    {
        QFETCH(QString, report);
        QFETCH(QStringList, ids);
        // The namespace has to be written out: inside the class, the plain name would find this
        // slot and not the function under test.
        QCOMPARE(testing::chapter_track_ids(report), ids);
    }
};

QTEST_GUILESS_MAIN(TestChapterInfoParser)
#include "test_mp4box_report.moc"
