#include "core/chapters/chapter_time.h"

#include "core/text/ascii.h"

#include <QtNumeric>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace sorvane {

namespace {

// A cursor over the text that reads the pieces of the two forms.
struct Reader {
    QStringView text;
    qsizetype pos = 0;
    bool overflow = false;

    // A run of one or more ASCII digits; its value, or nothing when there is no
    // digit. A value beyond 64 bits sets overflow.
    std::optional<qint64> digits()
    {
        if (pos >= text.size() || !is_ascii_digit(text[pos]))
            return std::nullopt;
        qint64 value = 0;
        while (pos < text.size() && is_ascii_digit(text[pos])) {
            const int digit = text[pos].unicode() - '0';
            if (qMulOverflow(value, qint64(10), &value)
                || qAddOverflow(value, qint64(digit), &value))
                overflow = true;
            ++pos;
        }
        return value;
    }

    bool take(QChar c)
    {
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }

    // A decimal fraction of a second after "." or ",": its value in whole
    // milliseconds, rounded to the nearest (".5" is 500, ".0005" is 1). Zero
    // when there is no separator; nothing when a separator has no digit after it.
    std::optional<qint64> fraction()
    {
        if (!take(QLatin1Char('.')) && !take(QLatin1Char(',')))
            return qint64(0);
        if (pos >= text.size() || !is_ascii_digit(text[pos]))
            return std::nullopt;
        qint64 milliseconds = 0;
        int count = 0;
        for (; pos < text.size() && is_ascii_digit(text[pos]); ++pos, ++count) {
            const int digit = text[pos].unicode() - '0';
            if (count < 3)
                milliseconds = milliseconds * 10 + digit;
            else if (count == 3 && digit >= 5)
                ++milliseconds; // may reach 1000: a carry into the seconds
        }
        for (; count < 3; ++count)
            milliseconds *= 10;
        return milliseconds;
    }
};

// Reads units.size() digit runs joined by ":" and an optional fraction,
// weighting them by units; the whole text must have this form. Nothing when it
// does not; -1 when its value does not fit 64 bits.
std::optional<qint64> read_form(QStringView text, std::initializer_list<qint64> units)
{
    Reader r{text};
    qint64 total = 0;
    bool first = true;
    for (const qint64 unit : units) {
        if (!first && !r.take(QLatin1Char(':')))
            return std::nullopt;
        first = false;
        const auto field = r.digits();
        if (!field)
            return std::nullopt;
        qint64 part = 0;
        if (qMulOverflow(*field, unit, &part) || qAddOverflow(total, part, &total))
            r.overflow = true;
    }
    const auto fraction = r.fraction();
    if (!fraction || r.pos != text.size())
        return std::nullopt;
    if (r.overflow || qAddOverflow(total, *fraction, &total))
        return qint64(-1);
    return total;
}

qint64 floor_div(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

qint64 floor_mod(qint64 a, qint64 b)
{
    const qint64 r = a % b;
    return (r != 0 && ((r < 0) != (b < 0))) ? r + b : r;
}

} // namespace

std::optional<qint64> time_to_ms(QStringView time_str)
{
    const QStringView text = time_str.trimmed();
    // A form that matches but whose value is too large is refused as a whole
    // (reported as -1 by the readers); the short form is not tried then.
    auto value = read_form(text, {3600000, 60000, 1000}); // hours:minutes:seconds
    if (!value)
        value = read_form(text, {60000, 1000}); // minutes:seconds
    if (!value || *value < 0)
        return std::nullopt;
    return value;
}

QString ms_to_time(qint64 milliseconds_total)
{
    const qint64 whole_seconds = floor_div(milliseconds_total, 1000);
    const qint64 millis = floor_mod(milliseconds_total, 1000);
    const qint64 hours = floor_div(whole_seconds, 3600);
    const qint64 minutes = floor_div(floor_mod(whole_seconds, 3600), 60);
    const qint64 seconds = floor_mod(whole_seconds, 60);
    // Written digit by digit into one buffer: this runs once per line of a
    // chapter file.
    char16_t text[32];
    int at = 0;
    const auto two_digits = [&](qint64 value) {
        text[at++] = char16_t(u'0' + value / 10);
        text[at++] = char16_t(u'0' + value % 10);
    };
    // The hours: at least two characters, a sign included ("07", "-7", "123").
    char16_t hour_digits[20];
    int count = 0;
    quint64 magnitude = hours < 0 ? 0 - quint64(hours) : quint64(hours);
    do {
        hour_digits[count++] = char16_t(u'0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (hours < 0)
        hour_digits[count++] = u'-';
    else if (count < 2)
        hour_digits[count++] = u'0';
    while (count > 0)
        text[at++] = hour_digits[--count];
    text[at++] = u':';
    two_digits(minutes);
    text[at++] = u':';
    two_digits(seconds);
    text[at++] = u'.';
    text[at++] = char16_t(u'0' + millis / 100);
    two_digits(millis % 100);
    return QString(reinterpret_cast<const QChar *>(text), at);
}

void sort_by_time(ChapterList &chapters)
{
    // Each time is read once, not once per comparison.
    struct Keyed {
        qint64 ms;
        qsizetype place;
    };
    std::vector<Keyed> keys;
    keys.reserve(size_t(chapters.size()));
    bool sorted = true;
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        keys.push_back({time_to_ms(chapters[i].time).value_or(0), i});
        sorted = sorted && (i == 0 || keys[size_t(i) - 1].ms <= keys[size_t(i)].ms);
    }
    if (sorted)
        return;
    std::stable_sort(keys.begin(), keys.end(),
                     [](const Keyed &a, const Keyed &b) { return a.ms < b.ms; });
    ChapterList result;
    result.reserve(chapters.size());
    for (const Keyed &key : keys)
        result.append(std::move(chapters[key.place]));
    chapters = std::move(result);
}

} // namespace sorvane
