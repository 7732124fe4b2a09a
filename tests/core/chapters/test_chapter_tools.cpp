// The Creator's list tools: shift, drift correction, chapters every N,
// names from a template, nudge.

#include "core/chapters/chapter_time.h"
#include "core/chapters/chapter_tools.h"
#include "core/mp4/mp4_chapter_rules.h"

#include "test_helpers.h"

#include <QTest>

#include <limits>

using namespace sorvane;
using sorvane::testing::chapter_rows;

namespace {

// "time|name;time|name" to a list, and back.
ChapterList list(const QString &text)
{
    // Builds a list from the compact notation of the tables. An empty text gives an empty list,
    // which the rows without present chapters rely on.
    ChapterList chapters;
    for (const QString &entry : text.split(u';', Qt::SkipEmptyParts)) {
        // Splits at the first bar, so a further bar would stay in the name. An entry needs its
        // bar: without one, indexOf gives -1 and both time and name become the whole entry.
        const qsizetype bar = entry.indexOf(u'|');
        chapters.append({entry.left(bar), entry.mid(bar + 1)});
    }
    return chapters;
}

QString text(const ChapterList &chapters)
{
    // The reverse of list(), so that a whole edit can be compared as one string and a mismatch
    // shows every chapter.
    return chapter_rows(chapters).join(u';');
}

// "all", "from:N" or rows as "0,2".
QList<qsizetype> rows(const ChapterList &chapters, const QString &selection)
{
    // The row choice is written as text in the tables and resolved here against the list, through
    // the same helpers all_rows and rows_from that are part of the tested code.
    if (selection == QStringLiteral("all"))
        return all_rows(chapters);
    if (selection.startsWith(QStringLiteral("from:")))
        return rows_from(chapters, selection.mid(5).toLongLong());
    // Order, repeats and numbers outside the list are passed on as they stand, because the tests
    // of the tools need such input, for example "1,1,7,-1".
    QList<qsizetype> result;
    for (const QString &row : selection.split(u',', Qt::SkipEmptyParts))
        result.append(row.toLongLong());
    return result;
}

QString numbers(const QList<qsizetype> &values)
{
    // Index n of a new_rows list holds the new row of the chapter that was in row n. As text,
    // "2,0,1" says that the first chapter is now last.
    QStringList parts;
    for (const qsizetype value : values)
        parts.append(QString::number(value));
    return parts.join(u',');
}

// The edit matches expected: the new list ("time|name;...") and where each
// chapter went, or, for an expected text starting with "!", a refusal that
// contains the rest and leaves the list as it was.
void check_edit(const ChapterEdit &edit, const ChapterList &before, const QString &expected,
                const QString &expected_rows)
{
    // A check that fails in here returns from this function only; the calling slot goes on.
    if (expected.startsWith(u'!')) {
        QVERIFY2(!edit.ok(), qPrintable(text(edit.chapters)));
        QVERIFY2(edit.refusal.contains(expected.mid(1)), qPrintable(edit.refusal));
        QCOMPARE(edit.chapters, before);
        // After a refusal each chapter maps to its own row, so a caller can apply new_rows to a
        // selection without asking whether the edit went through. expected_rows is not looked at
        // in this case.
        QCOMPARE(numbers(edit.new_rows), numbers(all_rows(before)));
        return;
    }
    QVERIFY2(edit.ok(), qPrintable(edit.refusal));
    QCOMPARE(text(edit.chapters), expected);
    QCOMPARE(numbers(edit.new_rows), expected_rows);
}

// Sorted, in the normal time form and with uneven gaps of 5 s and 10 s. The shift, rename and
// nudge rows count on these exact values.
const QString ABC = QStringLiteral("00:00:05.000|A;00:00:10.000|B;00:00:20.000|C");

} // namespace

// Each tool takes a list and returns an edit with a new list, so the list passed in can serve as
// the "before" state for comparison. Most tests are tables whose expected column holds either the
// new list or "!" and part of the refusal.
class TestChapterTools : public QObject {
    Q_OBJECT

private slots:
    // The rows a tool works on, from the scope chosen in its dialog and the selection.
    void rows_in_scope_data()
    {
        // The scope travels as an int, a type the test table knows without any registration, and
        // is cast back in the test.
        QTest::addColumn<int>("scope");
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<QString>("rows");
        QTest::newRow("all, whatever is selected") << int(ToolScope::All) << QList<int>{1} << "0,1,2";
        QTest::newRow("selected") << int(ToolScope::Selected) << QList<int>{0, 2} << "0,2";
        QTest::newRow("from the first selected on")
            << int(ToolScope::FromSelected) << QList<int>{1, 2} << "1,2";
        // With nothing selected, neither scope falls back to the whole list: the tool gets no
        // rows.
        QTest::newRow("selected, none") << int(ToolScope::Selected) << QList<int>{} << "";
        QTest::newRow("from selected, none") << int(ToolScope::FromSelected) << QList<int>{} << "";
    }

    void rows_in_scope()
    {
        QFETCH(int, scope);
        QFETCH(QList<int>, selected);
        QFETCH(QString, rows);
        // The qualification is needed: inside this slot the plain name would find the slot itself,
        // not the function under test.
        QCOMPARE(numbers(sorvane::rows_in_scope(list(ABC), selected, ToolScope(scope))), rows);
    }

    void time_amounts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("ms"); // min: refused

        // The smallest qint64 stands for "refused". No accepted row uses it, so it cannot be
        // mistaken for an amount.
        const qint64 refused = std::numeric_limits<qint64>::min();
        QTest::newRow("minutes:seconds forward") << "+1:30" << qint64(90000);
        QTest::newRow("no sign is forward") << "1:30" << qint64(90000);
        QTest::newRow("long form back") << "-00:00:02.000" << qint64(-2000);
        // 3600000 + 120000 + 3250 = 3723250 ms; the sign applies to the whole sum, not to the
        // hours alone.
        QTest::newRow("hours with milliseconds") << "-1:02:03.250" << qint64(-3723250);
        QTest::newRow("seconds with decimals") << "-0.250" << qint64(-250);
        QTest::newRow("plain seconds") << "90" << qint64(90000);
        // Decimals count by position: "1.5" is 1500 ms, while "2,05" in the next row is 2050 ms
        // and not 2500.
        QTest::newRow("one decimal is tenths") << "+1.5" << qint64(1500);
        QTest::newRow("decimal comma") << "2,05" << qint64(2050);
        QTest::newRow("no whole seconds") << "-.75" << qint64(-750);
        QTest::newRow("white space around") << "  -2.5 \t" << qint64(-2500);
        QTest::newRow("zero") << "0" << qint64(0);
        QTest::newRow("empty") << "" << refused;
        QTest::newRow("sign alone") << "-" << refused;
        // White space is trimmed around the amount, but the sign must touch the number.
        QTest::newRow("space after the sign") << "- 1:30" << refused;
        QTest::newRow("two signs") << "--1" << refused;
        // Plain seconds take at most three decimals. This is stricter than time_to_ms, which
        // rounds further digits.
        QTest::newRow("a fourth decimal") << "1.2345" << refused;
        QTest::newRow("point without decimals") << "1." << refused;
        QTest::newRow("unit") << "5s" << refused;
        QTest::newRow("exponent") << "1e3" << refused;
        // Only one sign, at the very front, is allowed; the fields of the time may not carry their
        // own.
        QTest::newRow("negative field in a time") << "1:-30" << refused;
        // The number itself fits in 64 bits, but times 1000 it is 9223372036854776000, just past
        // the limit of 9223372036854775807.
        QTest::newRow("seconds beyond 64 bits") << "9223372036854776" << refused;
        QTest::newRow("digits of another script") << QString::fromUtf8("\u0661\u0662") << refused;
    }

    void time_amounts()
    {
        QFETCH(QString, typed);
        QFETCH(qint64, ms);
        // Turns an empty result into the table's mark for a refusal, so that one comparison covers
        // both outcomes.
        QCOMPARE(parse_time_amount(typed).value_or(std::numeric_limits<qint64>::min()), ms);
    }

    void amounts_as_shown()
    {
        QCOMPARE(format_time_amount(90000), QStringLiteral("+00:01:30.000"));
        // The sign stands before the size of the amount, so -250 ms reads as a quarter of a second
        // back. ms_to_time would round the hours down and show the same number as "-1:59:59.750".
        QCOMPARE(format_time_amount(-250), QStringLiteral("-00:00:00.250"));
        // Zero gets a plus sign: the text always starts with a sign.
        QCOMPARE(format_time_amount(0), QStringLiteral("+00:00:00.000"));
        // What is shown reads back as the same amount.
        QCOMPARE(parse_time_amount(format_time_amount(-3723250)), qint64(-3723250));
    }

    void shift_data()
    {
        QTest::addColumn<QString>("chapters");
        QTest::addColumn<QString>("rows");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("new_rows");

        QTest::newRow("all forward") << ABC << "all" << qint64(1500)
                                     << "00:00:06.500|A;00:00:11.500|B;00:00:21.500|C"
                                     << "0,1,2";
        // Zero is still allowed. One millisecond more, in the next row, refuses the whole shift,
        // and no chapter moves at all.
        QTest::newRow("all back to exactly zero")
            << ABC << "all" << qint64(-5000) << "00:00:00.000|A;00:00:05.000|B;00:00:15.000|C"
            << "0,1,2";
        QTest::newRow("all back one millisecond too far: the first chapter named")
            << ABC << "all" << qint64(-5001)
            << "!Shifting by -00:00:05.001 would put chapter 1 \"A\" (00:00:05.000) before "
               "00:00:00.000."
            << "";
        // A chapter that is not moved keeps its time as typed: "0:5" is read for the sort but not
        // rewritten as 00:00:05.000.
        QTest::newRow("selected ones, the others keep their time text")
            << "0:5|A;00:00:10.000|B;0:20|C" << "1" << qint64(-2000)
            << "0:5|A;00:00:08.000|B;0:20|C" << "0,1,2";
        // A goes from 5 s to 21 s and passes both others. The new rows "2,0,1" say that A is now
        // last, B first and C second.
        QTest::newRow("selected past the others: sorted again")
            << ABC << "0" << qint64(16000) << "00:00:10.000|B;00:00:20.000|C;00:00:21.000|A"
            << "2,0,1";
        // C lands on B's 10 s. Chapters with equal times keep their former order, so B stays in
        // front.
        QTest::newRow("selected onto another's time: stable")
            << ABC << "2" << qint64(-10000) << "00:00:05.000|A;00:00:10.000|B;00:00:10.000|C"
            << "0,1,2";
        // A stands at zero and would go below it if the shift were checked against every chapter.
        QTest::newRow("only the selected ones are checked")
            << "00:00:00.000|A;00:00:10.000|B" << "1" << qint64(-10000)
            << "00:00:00.000|A;00:00:00.000|B" << "0,1";
        // The selection is given out of order. C would go to 5 s, which is allowed; B would go to
        // -5 s, so the message names B.
        QTest::newRow("first selected chapter that breaks is named")
            << ABC << "2,1" << qint64(-15000) << "!would put chapter 2 \"B\" (00:00:10.000)"
            << "";
        QTest::newRow("from a row on") << ABC << "from:1" << qint64(60000)
                                       << "00:00:05.000|A;00:01:10.000|B;00:01:20.000|C"
                                       << "0,1,2";
        // B moves by 1 s once, although its row is given twice; 7 and -1 name no chapter and are
        // dropped.
        QTest::newRow("rows outside the list or twice are ignored")
            << ABC << "1,1,7,-1" << qint64(1000)
            << "00:00:05.000|A;00:00:11.000|B;00:00:20.000|C" << "0,1,2";
        // The unreadable time belongs to a chapter that is not selected, and the shift is still
        // refused: every chapter needs a readable time, not just those that move.
        QTest::newRow("a time that does not read")
            << "00:00:05.000|A;later|B" << "0" << qint64(1000)
            << "!Chapter 2 \"B\" has no valid time: \"later\"." << "";
        // 5000 ms plus the largest qint64 does not fit; the sum must be refused, not wrapped round
        // to a negative time.
        QTest::newRow("past the largest time")
            << "00:00:05.000|A" << "all" << std::numeric_limits<qint64>::max()
            << "!past the largest time" << "";
    }

    void shift()
    {
        QFETCH(QString, chapters);
        QFETCH(QString, rows);
        QFETCH(qint64, amount);
        QFETCH(QString, expected);
        QFETCH(QString, new_rows);
        const ChapterList before = list(chapters);
        // The leading :: picks the helper, since the fetched column of the same name hides it
        // here.
        check_edit(shift_chapters(before, ::rows(before, rows), amount), before, expected,
                   new_rows);
    }

    void drift_data()
    {
        // Two chapters and their right times define a straight line, and each time in the list is
        // mapped along it.
        QTest::addColumn<QString>("chapters");
        QTest::addColumn<int>("first_row");
        QTest::addColumn<qint64>("first_target");
        QTest::addColumn<int>("second_row");
        QTest::addColumn<qint64>("second_target");
        QTest::addColumn<QString>("expected");

        // 10 s to 12 s and 20 s to 22 s is a slope of 1, so every chapter just moves by 2 s, also
        // A, which lies before both points.
        QTest::newRow("an offset alone") << ABC << 1 << qint64(12000) << 2 << qint64(22000)
                                         << "00:00:07.000|A;00:00:12.000|B;00:00:22.000|C";
        // 5215210 / 5005000 = 1.042. B at 2502500 ms becomes 2607605 ms, which is 00:43:27.605.
        QTest::newRow("a stretch of 4.2 %")
            << "00:00:00.000|A;00:41:42.500|B;01:23:25.000|C" << 0 << qint64(0) << 2
            << qint64(5215210) << "00:00:00.000|A;00:43:27.605|B;01:26:55.210|C";
        // Points (2 -> 4) and (4 -> 7): a slope of 1.5, so 1 and 3 fall on
        // halves: 2.5 and 5.5, rounded away from zero: 2 and 6.
        QTest::newRow("halves away from zero, on both sides of the point")
            << "00:00:00.001|a;00:00:00.002|b;00:00:00.003|c;00:00:00.004|d" << 1 << qint64(4) << 3
            << qint64(7) << "00:00:00.002|a;00:00:00.004|b;00:00:00.006|c;00:00:00.007|d";
        // The order in which the two points are given must not matter: the result is that of the
        // first row.
        QTest::newRow("the later chapter given first")
            << ABC << 2 << qint64(22000) << 1 << qint64(12000)
            << "00:00:07.000|A;00:00:12.000|B;00:00:22.000|C";
        QTest::newRow("an offset that brings the first chapter to zero exactly")
            << ABC << 0 << qint64(0) << 2 << qint64(15000)
            << "00:00:00.000|A;00:00:05.000|B;00:00:15.000|C";
        QTest::newRow("one chapter twice") << ABC << 1 << qint64(0) << 1 << qint64(5)
                                           << "!two different chapters";
        // The distance between the two chapters is the divisor of the slope, so it must not be
        // zero.
        QTest::newRow("two chapters at the same time")
            << "00:00:05.000|A;00:00:05.000|B;00:00:20.000|C" << 0 << qint64(1000) << 1
            << qint64(2000) << "!Chapters 1 and 2 are both at 00:00:05.000";
        // 5 s to 20 s and 20 s to 5 s would be a falling line and turn the list round. Equal
        // targets, in the next row, would put every chapter on one time.
        QTest::newRow("targets turned round")
            << ABC << 0 << qint64(20000) << 2 << qint64(5000)
            << "!keep the order of the two chapters";
        QTest::newRow("both targets the same") << ABC << 0 << qint64(7000) << 2 << qint64(7000)
                                               << "!keep the order";
        // The points move B and C back by 6 s, to times that are valid in themselves, but A
        // follows the same line from 5 s to -1 s.
        QTest::newRow("below zero: the first chapter named")
            << ABC << 1 << qint64(4000) << 2 << qint64(14000)
            << "!would put chapter 1 \"A\" (00:00:05.000) before 00:00:00.000, at "
               "-00:00:01.000.";
    }

    void drift()
    {
        QFETCH(QString, chapters);
        QFETCH(int, first_row);
        QFETCH(qint64, first_target);
        QFETCH(int, second_row);
        QFETCH(qint64, second_target);
        QFETCH(QString, expected);
        const ChapterList before = list(chapters);
        const ChapterEdit edit =
            fix_drift(before, {first_row, first_target}, {second_row, second_target});
        // A rising line cannot change the order of a sorted list, so each chapter is expected in
        // its old row.
        QStringList rows;
        for (qsizetype row = 0; row < before.size(); ++row)
            rows.append(QString::number(row));
        check_edit(edit, before, expected, rows.join(u','));
    }

    void every_data()
    {
        QTest::addColumn<QString>("present");
        QTest::addColumn<qint64>("interval");
        QTest::addColumn<qint64>("length");
        QTest::addColumn<QString>("name_template");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("new_rows"); // of the present chapters

        const QString plain = QLatin1String(DEFAULT_CHAPTER_NAME_TEMPLATE);
        // A chapter is made at each multiple of the interval below the length. 30000 ms is the end
        // itself and gets none; with 30001 ms, in the next row, the multiple at 30 s lies inside.
        QTest::newRow("a length that is a multiple: no chapter at the length")
            << "" << qint64(10000) << qint64(30000) << plain
            << "00:00:00.000|Chapter 1;00:00:10.000|Chapter 2;00:00:20.000|Chapter 3" << "";
        QTest::newRow("one millisecond more: a chapter at the last multiple")
            << "" << qint64(10000) << qint64(30001) << plain
            << "00:00:00.000|Chapter 1;00:00:10.000|Chapter 2;00:00:20.000|Chapter 3;"
               "00:00:30.000|Chapter 4"
            << "";
        // The chapter at zero is made whatever the interval, as long as the length is above 0.
        QTest::newRow("a length below the interval") << "" << qint64(10000) << qint64(1) << plain
                                                     << "00:00:00.000|Chapter 1" << "";
        // The present chapters come unsorted and are sorted along with the new ones. 10 s is
        // taken, so "Keep" stays and no number is used up: the new chapter at 20 s is "Chapter 2".
        // Credits, Intro and Keep end in rows 3, 1 and 2.
        QTest::newRow("merged in time order; a taken time keeps its chapter")
            << "00:00:15.000|Credits;00:00:05.000|Intro;00:00:10.000|Keep" << qint64(10000)
            << qint64(30000) << plain
            << "00:00:00.000|Chapter 1;00:00:05.000|Intro;00:00:10.000|Keep;"
               "00:00:15.000|Credits;00:00:20.000|Chapter 2"
            << "3,1,2";
        // A new chapter has no name yet, so {name} adds nothing.
        QTest::newRow("a template with fields")
            << "" << qint64(90000) << qint64(180000) << "Scene {nn} at {time}{name}"
            << "00:00:00.000|Scene 01 at 00:00:00.000;00:01:30.000|Scene 02 at 00:01:30.000" << "";
        QTest::newRow("no interval") << "" << qint64(0) << qint64(30000) << plain
                                     << "!The time between chapters must be longer than 0."
                                     << "";
        QTest::newRow("no length") << "00:00:05.000|Intro" << qint64(10000) << qint64(0)
                                   << plain << "!The length must be longer than 0." << "";
        QTest::newRow("a template that does not read")
            << "" << qint64(10000) << qint64(30000) << "Chapter {x}" << "!Unknown field {x}"
            << "";
        // The new chapters have to be placed among the present ones, so an unreadable present time
        // refuses the edit.
        QTest::newRow("a present time that does not read")
            << "soon|Intro" << qint64(10000) << qint64(30000) << plain
            << "!Chapter 1 \"Intro\" has no valid time" << "";
        // MP4_MAX_CHAPTERS: 255 chapters fit, one more does not.
        QTest::newRow("256 chapters")
            << "" << qint64(1000) << qint64(255001) << plain
            << "!Chapters every 00:00:01.000 up to 00:04:15.001 would make 256 chapters; an MP4 "
               "file holds at most 255."
            << "";
        // 255000 ms at 1 s intervals makes 255 chapters, which would just fit. Intro at 0.5 s is
        // on none of their times and comes on top as number 256.
        QTest::newRow("256 with the present ones")
            << "00:00:00.500|Intro" << qint64(1000) << qint64(255000) << plain
            << "!would make 256 chapters with the 1 present ones; an MP4 file holds at most 255."
            << "";
        // The count has to be worked out by arithmetic and compared with the cap before any
        // chapter is built. It equals the largest qint64, so rounding the division up by first
        // adding to the length would overflow.
        QTest::newRow("billions, refused at once")
            << "" << qint64(1) << std::numeric_limits<qint64>::max() << plain
            << "!would make 9223372036854775807 chapters" << "";
    }

    void every()
    {
        QFETCH(QString, present);
        QFETCH(qint64, interval);
        QFETCH(qint64, length);
        QFETCH(QString, name_template);
        QFETCH(QString, expected);
        QFETCH(QString, new_rows);
        const ChapterList before = list(present);
        check_edit(chapters_every(before, interval, length, name_template), before, expected,
                   new_rows);
    }

    // The cap counts what the list would hold: present chapters on taken
    // times add none.
    void every_up_to_the_cap()
    {
        // There are 255 multiples from 0 to 254 s and two of them are taken. That makes 253 new
        // chapters and 255 in all, exactly the cap.
        const ChapterList present = list(QStringLiteral("00:00:00.000|Start;00:00:01.000|One"));
        const ChapterEdit edit = chapters_every(present, 1000, 255000);
        QVERIFY2(edit.ok(), qPrintable(edit.refusal));
        QCOMPARE(edit.chapters.size(), MP4_MAX_CHAPTERS);
        QCOMPARE(edit.chapters.first(), present.first());
        QCOMPARE(edit.chapters[1], present[1]);
        // The first free time is 2 s, and numbering starts there at 1. The extra parentheses keep
        // the commas in the braces from splitting the macro's arguments.
        QCOMPARE(edit.chapters[2], (Chapter{QStringLiteral("00:00:02.000"), QStringLiteral("Chapter 1")}));
        QCOMPARE(edit.chapters.last(),
                 (Chapter{QStringLiteral("00:04:14.000"), QStringLiteral("Chapter 253")}));
        // The MP4 rules must accept what the tool lets through; an empty text means no refusal.
        QCOMPARE(mp4_chapter_refusal(edit.chapters), QString());
    }

    void rename_data()
    {
        QTest::addColumn<QString>("rows");
        QTest::addColumn<QString>("name_template");
        QTest::addColumn<QString>("expected"); // the names, or "!" and the refusal

        QTest::newRow("number") << "all" << "Chapter {n}" << "Chapter 1;Chapter 2;Chapter 3";
        // The numbers follow the list, not the order of the selection: A becomes 1 and C becomes
        // 2, although row 2 is given first.
        QTest::newRow("chosen rows numbered in list order")
            << "2,0" << "Scene {n}" << "Scene 1;B;Scene 2";
        QTest::newRow("padded numbers") << "all" << "{nn}/{nnn}" << "01/001;02/002;03/003";
        QTest::newRow("time and present name")
            << "1" << "{name} @ {time}" << "A;B @ 00:00:10.000;C";
        // Read from the left, "{{" gives "{", then "n", then "}}" gives "}". After the space, "}}"
        // gives "}", {n} gives 1 and "{{" gives "{".
        QTest::newRow("doubled braces are braces") << "0" << "{{n}} }}{n}{{" << "{n} }1{;B;C";
        QTest::newRow("no field at all") << "all" << "Scene" << "Scene;Scene;Scene";
        // An empty template is valid and clears the name instead of keeping the present one.
        QTest::newRow("empty template: empty names") << "0" << "" << ";B;C";
        QTest::newRow("unknown field")
            << "all" << "Chapter {x}"
            << "!Unknown field {x} in the name. The fields are {n}, {nn}, {nnn}, {time} and "
               "{name}; a brace of the name itself is written twice: {{ or }}.";
        QTest::newRow("fields are lower case") << "all" << "{N}" << "!Unknown field {N}";
        QTest::newRow("empty field") << "all" << "a{}b" << "!Unknown field {}";
        QTest::newRow("four n") << "all" << "{nnnn}" << "!Unknown field {nnnn}";
        // Positions in the messages count from 1: "Chapter " takes eight characters, so the brace
        // is character 9.
        QTest::newRow("unclosed field")
            << "all" << "Chapter {n" << "!The \"{\" at character 9 opens a field that is never closed.";
        QTest::newRow("single closing brace")
            << "all" << "Chapter n}" << "!The \"}\" at character 10 closes no field.";
    }

    void rename()
    {
        QFETCH(QString, rows);
        QFETCH(QString, name_template);
        QFETCH(QString, expected);
        const ChapterList before = list(ABC);
        const ChapterEdit edit = rename_chapters(before, ::rows(before, rows), name_template);
        // The tool must refuse with exactly the text that the separate template check gives, so a
        // dialog can show it before anything is renamed. For a valid template both are empty.
        QCOMPARE(edit.refusal, name_template_refusal(name_template));
        if (expected.startsWith(u'!')) {
            check_edit(edit, before, expected, QString());
            return;
        }
        QVERIFY2(edit.ok(), qPrintable(edit.refusal));
        QStringList names;
        for (qsizetype row = 0; row < edit.chapters.size(); ++row) {
            // Renaming must leave the time text and the order alone.
            QCOMPARE(edit.chapters[row].time, before[row].time);
            names.append(edit.chapters[row].name);
        }
        QCOMPARE(names.join(u';'), expected);
        QCOMPARE(numbers(edit.new_rows), QStringLiteral("0,1,2"));
    }

    void numbers_wider_than_their_field()
    {
        const Chapter chapter{QStringLiteral("00:00:01.000"), QStringLiteral("x")};
        // The number of n's is a minimum width: 123 is not cut to two digits, while 7 is filled up
        // to 007.
        QCOMPARE(format_chapter_name(QStringLiteral("{nn}"), 123, chapter), QStringLiteral("123"));
        QCOMPARE(format_chapter_name(QStringLiteral("{nnn}"), 7, chapter), QStringLiteral("007"));
    }

    void nudge_data()
    {
        QTest::addColumn<int>("row");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("new_rows");

        QTest::newRow("within its place") << 1 << qint64(100)
                                          << "00:00:05.000|A;00:00:10.100|B;00:00:20.000|C"
                                          << "0,1,2";
        // 5000 + 5001 = 10001 ms, one past B, so A and B change places and the new rows are
        // "1,0,2".
        QTest::newRow("past the next chapter") << 0 << qint64(5001)
                                               << "00:00:10.000|B;00:00:10.001|A;00:00:20.000|C"
                                               << "1,0,2";
        // At equal times the former order decides: A reaches B's 10 s from below and stays before
        // it, and in the next row C comes down to the same time and stays after it.
        QTest::newRow("onto the next chapter's time: stays before it")
            << 0 << qint64(5000) << "00:00:10.000|A;00:00:10.000|B;00:00:20.000|C" << "0,1,2";
        QTest::newRow("onto the previous chapter's time: stays after it")
            << 2 << qint64(-10000) << "00:00:05.000|A;00:00:10.000|B;00:00:10.000|C" << "0,1,2";
        QTest::newRow("back before the first") << 2 << qint64(-19000)
                                               << "00:00:01.000|C;00:00:05.000|A;00:00:10.000|B"
                                               << "1,2,0";
        // 5000 - 6000 would be below zero. A nudge stops at 0 here, whereas shift_chapters refuses
        // such a move.
        QTest::newRow("back past the start: stops at zero")
            << 0 << qint64(-6000) << "00:00:00.000|A;00:00:10.000|B;00:00:20.000|C" << "0,1,2";
        // The valid rows are 0 to 2, so 3 is the first one outside.
        QTest::newRow("a row outside the list") << 3 << qint64(100)
                                                << "!Choose a chapter of the list." << "";
        // Only the lower end is clamped; a sum past the largest qint64 is refused.
        QTest::newRow("past the largest time") << 1 << std::numeric_limits<qint64>::max()
                                               << "!Chapter 2 \"B\" (00:00:10.000) cannot move"
                                               << "";
    }

    void nudge()
    {
        QFETCH(int, row);
        QFETCH(qint64, amount);
        QFETCH(QString, expected);
        QFETCH(QString, new_rows);
        const ChapterList before = list(ABC);
        const NudgeEdit edit = nudge_chapter(before, row, amount);
        // A NudgeEdit is accepted as a ChapterEdit, so the shared check covers the list and the
        // row mapping, and only its extra row remains to be compared.
        check_edit(edit, before, expected, new_rows);
        // Where the nudged chapter went, for the selection; on a refusal, where it was.
        QCOMPARE(edit.row, expected.startsWith(u'!') ? qsizetype(row) : edit.new_rows[row]);
    }
};

QTEST_GUILESS_MAIN(TestChapterTools)
#include "test_chapter_tools.moc"
