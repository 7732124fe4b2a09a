/*
 * Checks the conversion between time text and milliseconds in both directions. time_to_ms returns
 * an optional that is empty for a refused text, and ms_to_time formats a number in the normal form
 * with at least two hour digits and three decimals. Accepted texts go to a number, to the normal
 * form and back to the same number, while the limits of qint64 are tested from both sides.
 * Negative numbers can be formatted but do not read back.
 */
#include "core/chapters/chapter_time.h"

#include <QTest>

using sorvane::ms_to_time;
using sorvane::time_to_ms;

class TestChapterTime : public QObject {
    Q_OBJECT

private slots:
    void accepted_texts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("chapter_time");
        QTest::newRow("long form") << "1:02:03" << "01:02:03.000";
        // A fraction is a decimal fraction of a second, rounded to the
        // millisecond; a comma reads as a point.
        QTest::newRow("one fraction digit") << "01:02:03.5" << "01:02:03.500";
        QTest::newRow("two fraction digits") << "1:02:03.05" << "01:02:03.050";
        QTest::newRow("three fraction digits") << "01:02:03.500" << "01:02:03.500";
        QTest::newRow("fraction with leading zero") << "1:02:03.050" << "01:02:03.050";
        // 3.4564 s is 3456.4 ms and gives .456; the next row's 3456.5 ms is a half and goes up to
        // .457.
        QTest::newRow("four digits round down") << "1:2:3.4564" << "01:02:03.456";
        QTest::newRow("four digits round up") << "1:2:3.4565" << "01:02:03.457";
        // 59.9996 s rounds to 60.000 s, so the carry must run on into the minutes.
        QTest::newRow("rounding carries into the seconds") << "0:59.9996" << "00:01:00.000";
        // The fraction has more digits than a 64-bit integer can hold, so it cannot simply be read
        // as a number; it still rounds to one full second.
        QTest::newRow("many fraction digits") << "0:0.99999999999999999999" << "00:00:01.000";
        QTest::newRow("short form, one digit") << "0:45.5" << "00:00:45.500";
        QTest::newRow("long form, one digit") << "1:02:03.4" << "01:02:03.400";
        QTest::newRow("decimal comma") << "00:00:05,5" << "00:00:05.500";
        QTest::newRow("decimal comma, short form") << "12:34,25" << "00:12:34.250";
        QTest::newRow("short form") << "12:34" << "00:12:34.000";
        // Fields are not held to 59; the excess carries upwards. In the row "12:345", 720 s + 345
        // s = 1065 s, which is 17:45.
        QTest::newRow("minutes above 59") << "90:00" << "01:30:00.000";
        QTest::newRow("seconds above 59") << "0:75" << "00:01:15.000";
        QTest::newRow("three-digit seconds") << "12:345" << "00:17:45.000";
        QTest::newRow("surrounding spaces") << "  00:05:00 \t" << "00:05:00.000";
        QTest::newRow("largest two-digit hours") << "99:59:59.999" << "99:59:59.999";
        QTest::newRow("three-digit hours") << "100:00:00" << "100:00:00.000";
        QTest::newRow("zero") << "0:0" << "00:00:00.000";
        // Leading zeros add nothing to the value, so the length of a field alone is no reason to
        // refuse it.
        QTest::newRow("many leading zeros") << "0000000000000000000000001:00" << "00:01:00.000";
        // This is 9223372036854775807 ms, the largest qint64.
        QTest::newRow("huge hours that still fit")
            << "2562047788015:12:55.807" << "2562047788015:12:55.807";
    }

    void accepted_texts()
    {
        QFETCH(QString, text);
        QFETCH(QString, chapter_time);
        const auto ms = time_to_ms(text);
        // Ends the test for a refused text before the optional is dereferenced.
        QVERIFY2(ms.has_value(), qPrintable(text));
        QCOMPARE(ms_to_time(*ms), chapter_time);
        // The chapter time reads back to the same number.
        QCOMPARE(time_to_ms(chapter_time), ms);
    }

    void refused_texts_data()
    {
        // The overflow rows sit just past the limit, so each step of the sum needs its own check,
        // not just the final result.
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("white space only") << "  \t ";
        QTest::newRow("no colon") << "5";
        QTest::newRow("no minutes") << ":30";
        QTest::newRow("no seconds") << "1:";
        QTest::newRow("empty field") << "1::2";
        QTest::newRow("space before colon") << "12 :34";
        QTest::newRow("minus sign") << "-1:00";
        QTest::newRow("plus sign") << "+1:00";
        QTest::newRow("point in first field") << "1.5:30";
        QTest::newRow("units") << "1h20m";
        QTest::newRow("30-digit hours") << "123456789012345678901234567890:00:00";
        // 2562047788016 h times 3600000 is already more than a qint64 holds. In the next row the
        // product fits and adding the rest goes over by 1 ms.
        QTest::newRow("hours overflow in product") << "2562047788016:00:00";
        QTest::newRow("sum overflows") << "2562047788015:12:55.808";
        // .8075 rounds to .808, one past the limit: rounding has to come before the last overflow
        // check.
        QTest::newRow("rounding overflows") << "2562047788015:12:55.8075";
        // Times 60 this is 9223372036854775860 s, past the largest qint64 even before the step to
        // milliseconds.
        QTest::newRow("short form overflow") << "153722867280912931:00";
        // Anything left over after a time is refused, not dropped.
        QTest::newRow("trailing letters") << "12:34:56abc";
        QTest::newRow("trailing words") << "12:34 intro";
        QTest::newRow("fourth field") << "1:02:03:04";
        QTest::newRow("trailing colon") << "1:2:";
        QTest::newRow("point in minutes field") << "1:02.5:03";
        QTest::newRow("point without digits") << "1:02:03.";
        QTest::newRow("comma without digits") << "1:02:03,";
        QTest::newRow("second point") << "1:2:3.4.5";
        QTest::newRow("space before fraction") << "1:2:3 .5";
        QTest::newRow("point and comma") << "1:2:3.4,5";
        // These are digits to QChar::isDigit too, but only 0 to 9 are accepted.
        QTest::newRow("non-ASCII digits") << QString::fromUtf8("١:٢٣");
    }

    void refused_texts()
    {
        QFETCH(QString, text);
        QCOMPARE(time_to_ms(text), std::nullopt);
    }

    void ms_to_time_values_data()
    {
        QTest::addColumn<qint64>("ms");
        QTest::addColumn<QString>("chapter_time");
        QTest::newRow("0") << qint64(0) << "00:00:00.000";
        QTest::newRow("999") << qint64(999) << "00:00:00.999";
        QTest::newRow("1000") << qint64(1000) << "00:00:01.000";
        QTest::newRow("hour less 1 ms") << qint64(3599999) << "00:59:59.999";
        QTest::newRow("one hour") << qint64(3600000) << "01:00:00.000";
        QTest::newRow("24 hours") << qint64(86400000) << "24:00:00.000";
        QTest::newRow("100 hours") << qint64(360000000) << "100:00:00.000";
        // The hours are rounded down and carry the only sign; minutes, seconds and milliseconds
        // stay positive. So -1 ms is -1 h plus 59:59.999, and -3600001 ms is -2 h plus 59:59.999.
        QTest::newRow("minus 1 ms") << qint64(-1) << "-1:59:59.999";
        QTest::newRow("minus one hour") << qint64(-3600000) << "-1:00:00.000";
        QTest::newRow("minus hour and 1 ms") << qint64(-3600001) << "-2:59:59.999";
        QTest::newRow("minus 25 hours") << qint64(-90000000) << "-25:00:00.000";
        QTest::newRow("int64 max") << std::numeric_limits<qint64>::max()
                                   << "2562047788015:12:55.807";
        // The smallest qint64 has no positive counterpart, so negating it first would overflow.
        // Rounded down, it is -2562047788016 h plus 47:04.192.
        QTest::newRow("int64 min") << std::numeric_limits<qint64>::min()
                                   << "-2562047788016:47:04.192";
    }

    void ms_to_time_values()
    {
        QFETCH(qint64, ms);
        QFETCH(QString, chapter_time);
        QCOMPARE(ms_to_time(ms), chapter_time);
    }

    void negative_times_do_not_read_back()
    {
        // -1 ms is shown as "-1:59:59.999", and the minus sign makes the reader refuse it instead
        // of returning some other number.
        QCOMPARE(time_to_ms(ms_to_time(-1)), std::nullopt);
    }
};

// Needs no application object, as only plain functions are called.
QTEST_APPLESS_MAIN(TestChapterTime)
#include "test_chapter_time.moc"
