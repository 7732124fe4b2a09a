#include "core/player/player_page.h"

#include "core/text/ascii.h"
#include "core/text/text_codec.h"
#include "core/player/player_reading.h"

#include <QtNumeric>

namespace sorvane {

namespace {

// The page is read by plain scanning, in time linear in its length: a
// backtracking pattern over the whole body gives up silently on large pages.

// The content of the first body element: from the end of the first "<body"
// tag (any case, any attributes) to the first "</body>" after it; nothing
// when either is missing.
std::optional<QStringView> body_content(QStringView page)
{
    const qsizetype open = page.indexOf(u"<body", 0, Qt::CaseInsensitive);
    if (open < 0)
        return std::nullopt;
    const qsizetype open_end = page.indexOf(u'>', open + 5);
    if (open_end < 0)
        return std::nullopt;
    const qsizetype close = page.indexOf(u"</body>", open_end + 1, Qt::CaseInsensitive);
    if (close < 0)
        return std::nullopt;
    return page.sliced(open_end + 1, close - open_end - 1);
}

// The text with every tag deleted: a '<', one or more characters other than
// '>', and the '>'. A '<' that does not open such a tag stays.
QString without_tags(QStringView text)
{
    QString result;
    result.reserve(text.size());
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype open = text.indexOf(u'<', pos);
        if (open < 0)
            break;
        const qsizetype close = text.indexOf(u'>', open + 1);
        if (close < 0)
            break; // no tag can end any more: the rest stays as it is
        if (close == open + 1) {
            // "<>" is no tag; its '<' stays and the scan goes on after it.
            result.append(text.sliced(pos, open + 1 - pos));
            pos = open + 1;
            continue;
        }
        result.append(text.sliced(pos, open - pos));
        pos = close + 1;
    }
    result.append(text.sliced(pos));
    return result;
}

// The content of the first element that starts with opening, holds one or
// more characters without '<' that pass accept, and ends with "</p>".
template<typename Accept>
std::optional<QStringView> element_content(QStringView page, QStringView opening, Accept accept)
{
    static constexpr QStringView closing = u"</p>";
    qsizetype from = 0;
    while (true) {
        const qsizetype open = page.indexOf(opening, from);
        if (open < 0)
            return std::nullopt;
        const qsizetype start = open + opening.size();
        qsizetype end = start;
        while (end < page.size() && page[end] != u'<' && accept(page[end]))
            ++end;
        if (end > start && page.sliced(end).startsWith(closing))
            return page.sliced(start, end - start);
        from = open + 1;
    }
}

} // namespace

std::optional<QString> decode_player_page(const QByteArray &body)
{
    if (body.size() > PLAYER_REPLY_MAX_BYTES)
        return std::nullopt;
    return decode_utf8_lossy(body);
}

QStringList player_page_lines(const QString &page)
{
    const std::optional<QStringView> body = body_content(page);
    const QString text = body ? without_tags(*body) : page;
    QStringList lines;
    for (QStringView raw : QStringView(text).trimmed().split(u'\n')) {
        const QStringView line = raw.trimmed();
        if (!line.isEmpty())
            lines.append(line.toString());
    }
    return lines;
}

std::optional<QString> read_position_line(const QString &page)
{
    const QStringList lines = player_page_lines(page);
    if (lines.size() <= 7)
        return std::nullopt;
    return lines.at(7);
}

std::optional<QString> read_state_element(const QString &page)
{
    const std::optional<QStringView> content =
        element_content(page, u"<p id=\"state\">", [](QChar) { return true; });
    if (!content)
        return std::nullopt;
    const QStringView state = content->trimmed();
    if (state.isEmpty())
        return std::nullopt;
    return state.toString();
}

std::optional<QString> read_position_element(const QString &page)
{
    const std::optional<QStringView> content =
        element_content(page, u"<p id=\"position\">", is_ascii_digit);
    if (!content)
        return std::nullopt;
    return content->toString();
}

std::optional<qint64> parse_milliseconds(const QString &text)
{
    // An optional sign, then one or more decimal digits.
    qsizetype pos = 0;
    const bool negative = text.startsWith(QLatin1Char('-'));
    if (negative || text.startsWith(QLatin1Char('+')))
        pos = 1;
    if (pos >= text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; pos < text.size(); ++pos) {
        const QChar c = text[pos];
        if (!is_ascii_digit(c))
            return std::nullopt;
        // Accumulated with the sign, so that the most negative value fits too.
        const qint64 digit = c.unicode() - '0';
        if (qMulOverflow(value, qint64(10), &value)
            || (negative ? qSubOverflow(value, digit, &value) : qAddOverflow(value, digit, &value)))
            return std::nullopt;
    }
    return value;
}

} // namespace sorvane
