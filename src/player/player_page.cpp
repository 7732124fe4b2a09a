/*
 * Reads the player's state and position out of its HTML status page. The position can be found in
 * two ways: by its place among the text lines that player_page_lines makes, or by the id of its
 * element, as the state is. Both ways return text, which parse_milliseconds turns into a number.
 * Nothing is shared between calls, so the poller and the GUI thread may read pages at the same
 * time.
 */
#include "player/player_page.h"

#include <QRegularExpression>
#include <QtNumeric>

namespace sorvane {

QStringList player_page_lines(const QString &page)
{
    // The expressions are made per call: the poller thread reads pages too, and
    // a page a second costs nothing worth sharing them for.
    const QRegularExpression body_pattern(
        QStringLiteral("<body[^>]*>(.*?)</body>"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString text;
    const QRegularExpressionMatch body = body_pattern.match(page);
    if (body.hasMatch()) {
        const QRegularExpression tag_pattern(QStringLiteral("<[^>]+>"));
        text = body.captured(1);
        // Tags vanish without a line break in their place, so elements that share a line of the
        // source come out joined.
        text.remove(tag_pattern);
    } else {
        // Without a complete body element the page is used as it stands, with any tags left in.
        text = page;
    }
    QStringList lines;
    const QStringList raw_lines = text.trimmed().split(QLatin1Char('\n'));
    for (const QString &raw : raw_lines) {
        const QString line = raw.trimmed();
        // Blank lines are dropped, so positions in the list count only lines with text.
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

std::optional<QString> read_position_line(const QString &page)
{
    const QStringList lines = player_page_lines(page);
    // Index 7 is the eighth line, so at least eight are needed.
    if (lines.size() <= 7)
        return std::nullopt;
    return lines.at(7);
}

std::optional<QString> read_state_element(const QString &page)
{
    const QRegularExpression state_pattern(QStringLiteral("<p id=\"state\">([^<]+)</p>"));
    const QRegularExpressionMatch match = state_pattern.match(page);
    if (!match.hasMatch())
        return std::nullopt;
    // The poller compares the state with "2" and "1" exactly, so surrounding blanks have to go.
    const QString state = match.captured(1).trimmed();
    if (state.isEmpty())
        return std::nullopt;
    return state;
}

std::optional<QString> read_position_element(const QString &page)
{
    const QRegularExpression position_pattern(QStringLiteral("<p id=\"position\">(\\d+)</p>"));
    const QRegularExpressionMatch match = position_pattern.match(page);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

std::optional<qint64> parse_milliseconds(const QString &text)
{
    // An optional sign, then one or more decimal digits.
    qsizetype pos = 0;
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative || text.startsWith(QLatin1Char('+')))
        pos = 1;
    // Rejects an empty text and a lone sign.
    if (pos >= text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; pos < text.size(); ++pos) {
        const QChar c = text[pos];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        // Accumulated with the sign, so that the most negative value fits too.
        const qint64 digit = c.unicode() - '0';
        // "-12" goes from 0 to -1 and then to -12. 9223372036854775808 overflows at its last
        // digit, but fits with a minus sign.
        if (qMulOverflow(value, qint64(10), &value)
            || (negative ? qSubOverflow(value, digit, &value) : qAddOverflow(value, digit, &value)))
            return std::nullopt;
    }
    return value;
}

} // namespace sorvane
