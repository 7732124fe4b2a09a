/*
 * Small stateless helpers that turn text into numbers and times, put chapters in order for writing
 * and clean names. The parsing ones return nothing on bad input or overflow, so a caller can
 * refuse the line instead of using a wrong time. clock_time_ms splits a clock time and leaves its
 * parts to digits_value, fraction_ms and clock_ms. For writing, timed_in_order comes first, and
 * chapter_end_ms then works on the sorted result.
 */
#include "core/formats/format_text.h"

#include <QXmlStreamReader>

#include "core/chapters/chapter_time.h"
#include "core/text/ascii.h"

#include <QtNumeric>

#include <algorithm>
#include <limits>

namespace sorvane::format_text {

// A CR is counted only when no LF follows, so a CR LF pair counts once, at its LF. An empty text
// is one line.
qsizetype line_count(QStringView text)
{
    qsizetype lines = 1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n')
            ++lines;
        else if (text[i] == u'\r' && (i + 1 == text.size() || text[i + 1] != u'\n'))
            ++lines;
    }
    return lines;
}

QStringView without_bom(QStringView text)
{
    return text.startsWith(QChar(0xFEFF)) ? text.sliced(1) : text;
}

// Signs and spaces are not digits, so the result is never negative.
std::optional<qint64> digits_value(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    qint64 value = 0;
    for (const QChar c : digits) {
        if (!is_ascii_digit(c))
            return std::nullopt;
        // Both steps need the check: 9223372036854775808 passes the multiplication and fails only
        // when its last digit is added.
        if (qMulOverflow(value, qint64(10), &value)
            || qAddOverflow(value, qint64(c.unicode() - u'0'), &value))
            return std::nullopt;
    }
    return value;
}

std::optional<qint64> fraction_ms(QStringView digits)
{
    if (digits.isEmpty())
        return std::nullopt;
    qint64 ms = 0;
    // The first three digits make the milliseconds and the fourth alone decides the rounding;
    // later ones are still checked to be digits.
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (!is_ascii_digit(digits[i]))
            return std::nullopt;
        const int digit = digits[i].unicode() - u'0';
        if (i < 3)
            ms = ms * 10 + digit;
        else if (i == 3 && digit >= 5)
            ++ms;
    }
    // Fewer than three digits are scaled up: "07" gives 7, then 70.
    for (qsizetype i = digits.size(); i < 3; ++i)
        ms *= 10;
    return ms;
}

// The conditions run left to right, each adding one field to total, so their order matters. millis
// may be 1000 after rounding and simply carries: 59 seconds and 1000 make 60000.
std::optional<qint64> clock_ms(qint64 hours, qint64 minutes, qint64 seconds, qint64 millis)
{
    qint64 total = 0;
    qint64 part = 0;
    if (qMulOverflow(hours, qint64(3600000), &total)
        || qMulOverflow(minutes, qint64(60000), &part) || qAddOverflow(total, part, &total)
        || qMulOverflow(seconds, qint64(1000), &part) || qAddOverflow(total, part, &total)
        || qAddOverflow(total, millis, &total))
        return std::nullopt;
    return total;
}

std::optional<qint64> scaled_ms(qint64 value, qint64 numerator, qint64 denominator)
{
    if (denominator <= 0 || numerator < 0 || value < 0)
        return std::nullopt;
    // Whole units of the denominator first, so that a large count in a fine
    // time base does not overflow on the way; the rest rounded.
    const qint64 whole = value / denominator;
    // 100 units of 1001/30000 give whole 0 and rest 100; 100100000 / 30000 is 3336 with 20000
    // left, at least half of 30000, so the result is 3337.
    const qint64 rest = value % denominator;
    qint64 ms = 0;
    qint64 rest_scaled = 0;
    if (!qMulOverflow(whole, numerator, &ms) && !qMulOverflow(ms, qint64(1000), &ms)
        && !qMulOverflow(rest, numerator, &rest_scaled)
        && !qMulOverflow(rest_scaled, qint64(1000), &rest_scaled)) {
        // Comparing with denominator - denominator / 2 rounds half up without doubling the
        // remainder, which could overflow.
        const qint64 rounded = rest_scaled / denominator
                               + (rest_scaled % denominator >= denominator - denominator / 2 ? 1 : 0);
        if (!qAddOverflow(ms, rounded, &ms))
            return ms;
    }
    // Out of exact reach: in floating point, where it still fits.
    const long double exact = (long double)value * numerator * 1000 / denominator;
    // The limit lies just under the largest qint64, about 9.22e18, so the conversion below stays
    // in range.
    if (exact >= 9.2e18L)
        return std::nullopt;
    return qint64(exact + 0.5L);
}

QString clock_text(qint64 ms)
{
    return ms_to_time(ms);
}

std::vector<TimedChapter> timed_in_order(const ChapterList &chapters)
{
    std::vector<TimedChapter> timed;
    timed.reserve(size_t(chapters.size()));
    // Each entry keeps a pointer to its chapter in the list, so the list must outlive the result
    // and stay unchanged meanwhile.
    for (const Chapter &chapter : chapters)
        timed.push_back({time_to_ms(chapter.time).value_or(0), chapter.name, &chapter});
    std::stable_sort(timed.begin(), timed.end(),
                     [](const TimedChapter &a, const TimedChapter &b) { return a.ms < b.ms; });
    return timed;
}

std::optional<qint64> chapter_end_ms(const std::vector<TimedChapter> &chapters, size_t index,
                                     std::optional<qint64> media_length_ms)
{
    // The index must be within chapters, which must be in time order for the next entry to be a
    // sensible end. With a start of 5000, an own end of 4000 is passed over and a next start of
    // 9000 is returned.
    const qint64 start = chapters[index].ms;
    if (chapters[index].chapter) {
        if (const auto end = time_to_ms(chapters[index].chapter->end); end && *end > start)
            return end;
    }
    if (index + 1 < chapters.size())
        return chapters[index + 1].ms;
    if (media_length_ms && *media_length_ms > start)
        return *media_length_ms;
    return std::nullopt;
}

QString on_one_line(const QString &name)
{
    if (!name.contains(u'\n') && !name.contains(u'\r'))
        return name;
    // Folding CR LF to one LF first makes such a break one space, not two.
    QString line = with_lf_breaks(name);
    line.replace(u'\n', u' ');
    return line;
}

QString with_lf_breaks(const QString &name)
{
    if (!name.contains(u'\r'))
        return name;
    QString text = name;
    // Pairs go before lone CRs; the other way round each CR LF would become two LFs.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

QString fit_for_xml(const QString &name)
{
    // Line breaks are folded before the filter, which would otherwise drop a lone CR as a control
    // character and join the words around it.
    const QString text = with_lf_breaks(name);
    QString fit;
    fit.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (u < 0x20 && u != u'\t' && u != u'\n')
            continue;
        if (u == 0xFFFE || u == 0xFFFF)
            continue;
        // A valid pair is copied whole and its low half skipped, or the test for a stray low
        // surrogate would drop it on the next turn.
        if (c.isHighSurrogate()) {
            if (i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                fit.append(c).append(text[i + 1]);
                ++i;
            }
            continue;
        }
        if (c.isLowSurrogate())
            continue;
        fit.append(c);
    }
    return fit;
}

std::optional<qint64> clock_time_ms(QStringView text, bool two_digit_fields)
{
    const QStringView time = text.trimmed();
    // Only the first two colons split the text; a third stays in the seconds, where digits_value
    // refuses it.
    const qsizetype first = time.indexOf(u':');
    const qsizetype second = first < 0 ? -1 : time.indexOf(u':', first + 1);
    if (second < 0)
        return std::nullopt;
    QStringView seconds_text = time.sliced(second + 1);
    // Zero stands when there is no point. A point with no digits after it makes fraction_ms return
    // nothing, and the time is refused.
    std::optional<qint64> millis = 0;
    if (const qsizetype point = seconds_text.indexOf(u'.'); point >= 0) {
        millis = fraction_ms(seconds_text.sliced(point + 1));
        seconds_text = seconds_text.first(point);
    }
    const QStringView minutes_text = time.sliced(first + 1, second - first - 1);
    const auto hours = digits_value(time.first(first));
    const auto minutes = digits_value(minutes_text);
    const auto seconds = digits_value(seconds_text);
    const auto field_fits = [two_digit_fields](QStringView field) {
        return two_digit_fields ? field.size() == 2 : field.size() <= 2;
    };
    // Hours have no upper bound or fixed width. "1:02:03.5" passes with one-digit hours and gives
    // 3600000 + 120000 + 3000 + 500 = 3723500.
    if (!hours || !minutes || !seconds || !millis || !field_fits(minutes_text)
        || !field_fits(seconds_text) || *minutes >= 60 || *seconds >= 60)
        return std::nullopt;
    return clock_ms(*hours, *minutes, *seconds, *millis);
}

std::optional<XmlRoot> xml_root_element(QStringView text)
{
    const QStringView body = without_bom(text).trimmed();
    if (!body.startsWith(u'<'))
        return std::nullopt;
    // The cut counts UTF-16 units and may fall inside a tag; the reader then reports an error,
    // atEnd becomes true and the loop ends without a root.
    QXmlStreamReader xml(body.first(std::min<qsizetype>(body.size(), 4096)).toString());
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement)
            return XmlRoot{xml.namespaceUri().toString(), xml.name().toString()};
    }
    return std::nullopt;
}

} // namespace sorvane::format_text
