#include "mp4box_report_reading.h"

#include "core/chapters/chapter_time.h"
#include "core/mp4/mp4box_messages.h"
#include "core/mp4/mp4box_runner.h"
#include "core/text/ascii.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <QStringList>
#include <QStringTokenizer>
#include <QStringView>

#include <algorithm>
#include <optional>

namespace sorvane::testing {

namespace {

bool starts_chapter_section(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    return trimmed == QLatin1String("Chapters:") || trimmed == QLatin1String("Chapter Track:");
}

// A cursor over one line that reads the pieces of an entry.
struct EntryReader {
    QStringView line;
    qsizetype pos = 0;

    void skip_space()
    {
        while (pos < line.size() && line[pos].isSpace())
            ++pos;
    }
    bool take(QChar c)
    {
        if (pos < line.size() && line[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }
    bool take(QLatin1StringView text)
    {
        if (!line.sliced(pos).startsWith(text))
            return false;
        pos += text.size();
        return true;
    }
    // A run of ASCII digits, exactly count of them when count > 0; empty when
    // there is no such run (and nothing is taken).
    QStringView digits(qsizetype count = 0)
    {
        const qsizetype start = pos;
        while (pos < line.size() && is_ascii_digit(line[pos]) && (count == 0 || pos - start < count))
            ++pos;
        if (pos == start || (count > 0 && pos - start != count)) {
            pos = start;
            return {};
        }
        return line.sliced(start, pos - start);
    }
};

// The chapter time of an entry: as reported, or with the days counted into
// the hours. Nothing when the hours do not fit.
std::optional<QString> entry_time(QStringView days_text, QStringView hours_text, QStringView rest)
{
    if (days_text.isEmpty()) {
        QString time;
        time.reserve(hours_text.size() + 1 + rest.size());
        time.append(hours_text).append(QLatin1Char(':')).append(rest);
        return time;
    }
    bool ok = false;
    const qint64 days = days_text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    qint64 hours = 0;
    if (qMulOverflow(days, qint64(24), &hours)
        || qAddOverflow(hours, qint64(hours_text.toInt()), &hours))
        return std::nullopt;
    // The hours (at least two digits), ':' and the rest, written straight into
    // one string: long reports hold thousands of such entries.
    char digits[20];
    int count = 0;
    for (qint64 left = hours; left > 0 || count < 2; left /= 10)
        digits[count++] = char('0' + left % 10);
    QString time(count + 1 + rest.size(), Qt::Uninitialized);
    QChar *out = time.data();
    while (count > 0)
        *out++ = QLatin1Char(digits[--count]);
    *out++ = QLatin1Char(':');
    std::copy(rest.begin(), rest.end(), out);
    return time;
}

// One entry line, read from its first character as
//     \s*#[0-9]+\s*-\s*(?:DAYS Days, )?HH:MM:SS.mmm\s*-\s*"NAME"
// (DAYS any number of ASCII digits, the time's fields exactly as many as
// shown), NAME running to the last double quote of the line and at least one
// character long; what follows is ignored. Nothing for any other line.
std::optional<Chapter> read_entry(QStringView line)
{
    EntryReader r{line};
    r.skip_space();
    if (!r.take(QLatin1Char('#')) || r.digits().isEmpty())
        return std::nullopt;
    r.skip_space();
    if (!r.take(QLatin1Char('-')))
        return std::nullopt;
    r.skip_space();

    const qsizetype before_days = r.pos;
    QStringView days = r.digits();
    if (!days.isEmpty() && !r.take(QLatin1StringView(" Days, "))) {
        days = {};
        r.pos = before_days;
    }
    const QStringView hours = r.digits(2);
    if (hours.isEmpty() || !r.take(QLatin1Char(':')))
        return std::nullopt;
    const qsizetype rest_start = r.pos;
    if (r.digits(2).isEmpty() || !r.take(QLatin1Char(':')) || r.digits(2).isEmpty()
        || !r.take(QLatin1Char('.')) || r.digits(3).isEmpty())
        return std::nullopt;
    const QStringView rest = line.sliced(rest_start, r.pos - rest_start);
    r.skip_space();
    if (!r.take(QLatin1Char('-')))
        return std::nullopt;
    r.skip_space();
    if (!r.take(QLatin1Char('"')))
        return std::nullopt;
    const QStringView after_quote = line.sliced(r.pos);
    const qsizetype closing = after_quote.lastIndexOf(QLatin1Char('"'));
    if (closing < 1)
        return std::nullopt;
    std::optional<QString> time = entry_time(days, hours, rest);
    if (!time)
        return std::nullopt;
    return Chapter{std::move(*time), after_quote.first(closing).toString()};
}

bool skipped_inside_section(QStringView line)
{
    return line.trimmed().isEmpty() || line.startsWith(QLatin1Char('\t'))
           || line.startsWith(QLatin1String("    "));
}

} // namespace

ChapterList parse_chapters_from_info(const QString &mp4_info)
{
    ChapterList chapters;
    if (mp4_info.isEmpty())
        return chapters;

    // MP4Box glues colour codes to the start of the line after a warning.
    const QString report = strip_terminal_escapes(mp4_info);
    bool in_chapters_section = false;
    // At most one entry per line: one allocation for the list.
    chapters.reserve(QStringView(report).count(QLatin1Char('\n')) + 1);
    for (const QStringView line : QStringTokenizer(report, QLatin1Char('\n'))) {
        if (starts_chapter_section(line)) {
            in_chapters_section = true;
            continue;
        }
        if (!in_chapters_section)
            continue;

        if (std::optional<Chapter> entry = read_entry(line)) {
            chapters.append(std::move(*entry));
            continue;
        }
        if (skipped_inside_section(line))
            continue;
        break;
    }
    return chapters;
}

namespace {

// A track section's heading, "# Track N Info - ID N - ...": the ID captured.
const QRegularExpression &track_heading()
{
    static const QRegularExpression heading(QStringLiteral("^# Track [0-9]+ Info - ID ([0-9]+)\\b"));
    return heading;
}

} // namespace

ReportedChapters reported_chapters(const QString &mp4_info)
{
    const QString report = strip_terminal_escapes(mp4_info);
    for (const QStringView line : QStringTokenizer(report, QLatin1Char('\n'))) {
        const QStringView trimmed = line.trimmed();
        if (trimmed == QLatin1String("Chapters:"))
            return ReportedChapters::List;
        if (trimmed == QLatin1String("Chapter Track:"))
            return ReportedChapters::Track;
    }
    return ReportedChapters::None;
}

bool has_chapters(const QString &mp4_info)
{
    return reported_chapters(mp4_info) != ReportedChapters::None;
}

int next_track_id(const QString &mp4_info)
{
    int highest = 0;
    for (const QString &line : strip_terminal_escapes(mp4_info).split(QLatin1Char('\n')))
        if (const QRegularExpressionMatch heading = track_heading().match(line); heading.hasMatch())
            highest = std::max(highest, heading.captured(1).toInt());
    return highest + 1;
}

QStringList chapter_track_ids(const QString &mp4_info)
{
    QStringList ids;
    QString current_track; // the ID of the track section we are in, if any
    for (const QString &line : strip_terminal_escapes(mp4_info).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('#'))) {
            const QRegularExpressionMatch heading = track_heading().match(line);
            current_track = heading.hasMatch() ? heading.captured(1) : QString();
            continue;
        }
        if (!current_track.isEmpty() && line.trimmed() == QLatin1String("Chapter Labels")
            && !ids.contains(current_track))
            ids.append(current_track);
    }
    return ids;
}

namespace {

// MP4Box writes a character outside the BMP as two character references, one
// per UTF-16 unit ("&#55356;&#57260;"), which XML does not allow: each such
// pair becomes one reference.
QString surrogate_pairs_joined(const QString &ttxt)
{
    static const QRegularExpression pair(QStringLiteral("&#(\\d{5});&#(\\d{5});"));
    QString joined;
    qsizetype copied = 0;
    for (QRegularExpressionMatchIterator it = pair.globalMatch(ttxt); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const uint high = match.captured(1).toUInt();
        const uint low = match.captured(2).toUInt();
        if (!QChar::isHighSurrogate(high) || !QChar::isLowSurrogate(low))
            continue;
        joined += QStringView(ttxt).sliced(copied, match.capturedStart() - copied);
        joined += QStringLiteral("&#%1;").arg(QChar::surrogateToUcs4(char16_t(high), char16_t(low)));
        copied = match.capturedEnd();
    }
    if (copied == 0)
        return ttxt;
    joined += QStringView(ttxt).sliced(copied);
    return joined;
}

} // namespace

std::optional<ChapterList> parse_chapter_track_ttxt(const QString &ttxt)
{
    QXmlStreamReader xml(surrogate_pairs_joined(ttxt));
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("TextStream"))
        return std::nullopt;
    ChapterList chapters;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("TextSample")) {
            xml.skipCurrentElement();
            continue;
        }
        const QXmlStreamAttributes attributes = xml.attributes();
        const std::optional<qint64> ms = time_to_ms(attributes.value(QLatin1String("sampleTime")));
        const bool closing_marker = attributes.hasAttribute(QLatin1String("text"));
        const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
        if (closing_marker)
            continue;
        if (!ms)
            return std::nullopt;
        chapters.append(Chapter{ms_to_time(*ms), text});
    }
    if (xml.hasError())
        return std::nullopt;
    return chapters;
}

} // namespace sorvane::testing
