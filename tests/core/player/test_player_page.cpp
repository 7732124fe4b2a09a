/*
 * Checks how values are read out of a player's web page. The bytes are decoded first, then one of
 * two separate readings applies: the line reading takes the eighth text line of the body, and the
 * element reading looks for p elements by their id. The line reading has further steps, from text
 * to milliseconds and on to a chapter time. Qt Test runs a slot ending in _data before its partner
 * and then the partner once for each row, so column names and types must match the QFETCH lines.
 */
#include "core/text/text_codec.h"
#include "core/chapters/chapter_time.h"
#include "core/player/player_page.h"
#include "core/player/player_reading.h"

#include "fake_player.h"

#include <QTest>

using namespace sorvane;

namespace {

// A body with the given lines, LF separated.
QByteArray body_page(const QStringList &lines)
{
    return ("<html><head><title>t</title></head>\n<body>\n" + lines.join(QLatin1Char('\n'))
            + "\n</body></html>\n")
        .toUtf8();
}

const QStringList eight_lines{"a", "b", "c", "d", "e", "2", "Playing", "83456"};

} // namespace

// In the columns for the line, the state and the position, a null QString means that the reading
// must give nothing, so it cannot be swapped for an empty literal.
class TestPlayerPage : public QObject {
    Q_OBJECT

private slots:
    // The line reading of "Get Time": the eighth text line, and what it becomes.
    // line: the eighth line, null when there is none; time: the chapter time,
    // empty when the line is not a whole number of milliseconds.
    void line_reading_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("time");

        QTest::newRow("the player's page") << testing::player_status_page("2", "83456")
                                           << "83456" << "00:01:23.456";
        QTest::newRow("exactly eight lines") << body_page(eight_lines) << "83456"
                                             << "00:01:23.456";
        QTest::newRow("exactly seven lines") << body_page(eight_lines.mid(0, 7)) << QString()
                                             << QString();
        // Lines that are blank once their tags are gone are skipped: a, b, c, d, e, f and g make
        // seven, so 1000 is the eighth.
        QTest::newRow("blank and tag-only lines do not count")
            << body_page({"a", "", "   \t", "<p></p>", "<br/>", "b", "c", "d", "e", "f",
                          "<p id=\"x\"> </p>", "g", "1000"})
            << "1000" << "00:00:01.000";
        QTest::newRow("two elements on one line make one line, run together")
            << body_page({"a", "b", "c", "d", "e", "f", "g", "<p>12</p><p>34</p>"}) << "1234"
            << "00:00:01.234";
        QTest::newRow("upper-case body and tags")
            << QByteArray("<HTML><BODY BGCOLOR=white>\n<P>a</P>\nb\nc\nd\ne\nf\n<B>g</B>\n"
                          "<P ID=x>61000</P>\n</BODY></HTML>")
            << "61000" << "00:01:01.000";
        QTest::newRow("mixed-case body tags")
            << QByteArray("<Body>a\nb\nc\nd\ne\nf\ng\n7\n</bOdY>") << "7" << "00:00:00.007";
        // The first body has seven lines, a to g. Reading on into the second would make h the
        // eighth.
        QTest::newRow("only the first body element")
            << QByteArray("<body>a\nb\nc\nd\ne\nf\ng\n</body><body>h\n</body>") << QString()
            << QString();
        // The whole tag must be gone before lines are counted, so b and c join: a, bc, d, e, f, g,
        // h, 9.
        QTest::newRow("tag across lines goes with its line breaks")
            << QByteArray("<body>a\nb<p\nclass=x\n>c\nd\ne\nf\ng\nh\n9\n</body>") << "9"
            << "00:00:00.009";
        QTest::newRow("CR LF line ends")
            << QByteArray("<body>\r\na\r\nb\r\nc\r\nd\r\ne\r\nf\r\ng\r\n3600000\r\n</body>")
            << "3600000" << "01:00:00.000";
        QTest::newRow("character references stay") << body_page(
            {"a", "b", "c", "d", "e", "f", "g", "1&#48;"})
                                                    << "1&#48;" << QString();
        // Tags are text here, but the blank line still does not count: the html line is the first
        // and the position line the eighth.
        QTest::newRow("no body element: raw lines, tags kept")
            << QByteArray("<html>\n<p id=\"file\">x</p>\n\n<p>b</p>\nc\nd\ne\nf\n"
                          "<p id=\"position\">5</p>\n")
            << "<p id=\"position\">5</p>" << QString();
        // The opening tag itself is now the first line, which makes 1000 the eighth. Taken as body
        // text it would be the seventh, and nothing would be read.
        QTest::newRow("no end of body: raw lines")
            << QByteArray("<body>\na\nb\nc\nd\ne\nf\n1000\n") << "1000" << "00:00:01.000";
        QTest::newRow("eighth line 12.5") << body_page({"a", "b", "c", "d", "e", "f", "g", "12.5"})
                                          << "12.5" << QString();
        QTest::newRow("eighth line 0:01:02")
            << body_page({"a", "b", "c", "d", "e", "f", "g", "0:01:02"}) << "0:01:02"
            << QString();
        QTest::newRow("eighth line with a unit")
            << body_page({"a", "b", "c", "d", "e", "f", "g", "1234 ms"}) << "1234 ms"
            << QString();
        // The sign is accepted and the hour is rounded down: -1000 ms is -1 hour plus 59 minutes
        // and 59 seconds.
        QTest::newRow("eighth line negative")
            << body_page({"a", "b", "c", "d", "e", "f", "g", "-1000"}) << "-1000" << "-1:59:59.000";
        QTest::newRow("eighth line with plus sign")
            << body_page({"a", "b", "c", "d", "e", "f", "g", "+5"}) << "+5" << "00:00:00.005";
        QTest::newRow("eighth line sign only")
            << body_page({"a", "b", "c", "d", "e", "f", "g", "-"}) << "-" << QString();
        QTest::newRow("eighth line beyond 64 bits, negative")
            << body_page({"a", "b", "c", "d", "e", "f", "g", "-99999999999999999999"})
            << "-99999999999999999999" << QString();
        QTest::newRow("eighth line beyond 64 bits")
            << body_page({"a", "b", "c", "d", "e", "f", "g", "99999999999999999999"})
            << "99999999999999999999" << QString();
        // The line of two bad bytes still counts as text, and the lone lead byte after b must not
        // swallow the line break. Otherwise 4000 would be the seventh line.
        QTest::newRow("invalid UTF-8 bytes")
            << QByteArray("<body>\n\xff\xfe\nb\xc3\nc\nd\ne\nf\ng\n4000\n</body>") << "4000"
            << "00:00:04.000";
    }

    void line_reading()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, line);
        QFETCH(QString, time);
        const std::optional<QString> read = read_position_line(decode_utf8_lossy(page));
        if (line.isNull()) {
            QVERIFY2(!read, qPrintable(read.value_or(QString())));
            return;
        }
        QVERIFY(read);
        QCOMPARE(*read, line);
        const std::optional<qint64> milliseconds = parse_milliseconds(*read);
        // A line can be found and still have no time. In the other branch value_or avoids reading
        // an empty optional: a failed parse becomes -1 ms, which no row expects.
        if (time.isEmpty())
            QVERIFY(!milliseconds);
        else
            QCOMPARE(ms_to_time(milliseconds.value_or(-1)), time);
    }

    void invalid_bytes_become_replacement_characters()
    {
        // The literal is split after the ff escape because a hex escape takes in every hex digit
        // that follows, and c is one.
        const QStringList lines = player_page_lines(
            decode_utf8_lossy(QByteArray("<body>\nab\xff" "c\n\xc3(\n</body>")));
        QCOMPARE(lines, (QStringList{QStringLiteral(u"ab\uFFFDc"), QStringLiteral(u"\uFFFD(")}));
    }

    // A body of ten million characters and more reads the same as a small one;
    // the size limit for what comes from the player is checked apart.
    void huge_page_reads_the_right_line()
    {
        QString filler;
        const QString filler_line = QStringLiteral("<p class=\"x\">filler text</p>\n");
        while (filler.size() < 10'000'000)
            filler += filler_line;
        // The closing body tag comes after all the filler and must still be found. Without it the
        // raw lines would count from the html tag on, and the eighth would be d instead of 83456.
        const QString page = QStringLiteral("<html><head>\n<title>t</title>\n</head>\n<body>\n")
                             + eight_lines.join(QLatin1Char('\n')) + QLatin1Char('\n') + filler
                             + QStringLiteral("</body></html>\n");
        QCOMPARE(read_position_line(page).value_or(QStringLiteral("<none>")), "83456");
        const QString elements = filler + QStringLiteral("<p id=\"state\">1</p>\n")
                                 + filler + QStringLiteral("<p id=\"position\">83456</p>\n");
        QCOMPARE(read_state_element(elements).value_or(QStringLiteral("<none>")), "1");
        QCOMPARE(read_position_element(elements).value_or(QStringLiteral("<none>")), "83456");
    }

    void page_size_limit()
    {
        // Spaces fill the page up to the limit without changing its own text. Exactly the limit is
        // still read; one byte more gives nothing at all, not a shortened page.
        const QByteArray at_limit = testing::player_status_page("2", "83456").leftJustified(
            PLAYER_REPLY_MAX_BYTES, ' ');
        const std::optional<QString> read = decode_player_page(at_limit);
        QVERIFY(read);
        QCOMPARE(read_position_line(*read).value_or(QString()), "83456");
        QVERIFY(!decode_player_page(at_limit + ' '));
    }

    // The element reading of the pause detection. A null expected value: nothing.
    void element_reading_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("position");

        QTest::newRow("the player's page")
            << QString::fromUtf8(testing::player_status_page("1", "83456")) << "1" << "83456";
        QTest::newRow("state with spaces around")
            << "<p id=\"state\">  2 </p><p id=\"position\">0</p>" << "2" << "0";
        QTest::newRow("state across lines") << "<p id=\"state\">\n2\r\n</p>" << "2" << QString();
        QTest::newRow("state 02 is kept as it stands") << "<p id=\"state\">02</p>" << "02"
                                                       << QString();
        QTest::newRow("empty state") << "<p id=\"state\"></p><p id=\"position\">5</p>" << QString()
                                     << "5";
        QTest::newRow("blank state") << "<p id=\"state\">  </p>" << QString() << QString();
        QTest::newRow("upper-case elements do not count")
            << "<P id=\"state\">2</P><p ID=\"position\">5</p>" << QString() << QString();
        QTest::newRow("single quotes do not count")
            << "<p id='state'>2</p><p id='position'>5</p>" << QString() << QString();
        QTest::newRow("another attribute does not count")
            << "<p class=\"x\" id=\"state\">2</p>" << QString() << QString();
        QTest::newRow("first element counts")
            << "<p id=\"state\">1</p><p id=\"state\">2</p><p id=\"position\">7</p>"
                   "<p id=\"position\">8</p>"
            << "1" << "7";
        // The position is read more strictly than the state: spaces that are trimmed there make
        // the position unreadable here. The order of the two elements does not matter.
        QTest::newRow("spaces inside the position")
            << "<p id=\"position\"> 83456</p><p id=\"state\">1</p>" << "1" << QString();
        // A sign is refused here, though the line reading turns -1000 into a time.
        QTest::newRow("position with a sign") << "<p id=\"position\">-5</p>" << QString()
                                              << QString();
        QTest::newRow("nothing of the player") << "<html><body>404</body></html>" << QString()
                                               << QString();
    }

    void element_reading()
    {
        QFETCH(QString, page);
        QFETCH(QString, state);
        QFETCH(QString, position);
        QCOMPARE(read_state_element(page).value_or(QString()), state);
        // A null and an empty QString compare equal, so the text alone cannot tell nothing from an
        // empty value. Presence is therefore compared apart.
        QCOMPARE(read_state_element(page).has_value(), !state.isNull());
        QCOMPARE(read_position_element(page).value_or(QString()), position);
        QCOMPARE(read_position_element(page).has_value(), !position.isNull());
    }
};

QTEST_APPLESS_MAIN(TestPlayerPage)
#include "test_player_page.moc"
