/*
 * Reads the chapters out of MP4Box's text report and compares them with those that were meant to
 * be written. Parsing skips everything up to a chapter heading, then collects entries until a line
 * that does not belong to the section. Times stay strings in the chapters and become milliseconds
 * only for the comparison, which yields the first mismatch; a last function puts that into words
 * for the user.
 */
#include "mp4box/chapter_info_parser.h"

#include "mp4box/mp4box_runner.h"

#include <QRegularExpression>
#include <QStringView>

#include <algorithm>
#include <optional>

namespace sorvane {

namespace {

bool starts_chapter_section(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    return trimmed == QLatin1String("Chapters:") || trimmed == QLatin1String("Chapter Track:");
}

// One entry line; group "days" only in the Days form.
const QRegularExpression &entry_expression()
{
    // Built once and kept. The name runs to the last quote on the line, so quotes inside a name
    // survive: "a "b" c" gives a "b" c. The Unicode option widens \s, while digits stay ASCII
    // through [0-9].
    static const QRegularExpression expression(
        QStringLiteral("\\s*#[0-9]+\\s*-\\s*"
                       "(?:(?<days>[0-9]+) Days, )?"
                       "(?<hours>[0-9]{2}):(?<rest>[0-9]{2}:[0-9]{2}\\.[0-9]{3})"
                       "\\s*-\\s*\"(?<name>.+)\""),
        QRegularExpression::UseUnicodePropertiesOption);
    return expression;
}

// The chapter time of an entry: as reported, or with the days counted into
// the hours. Nothing when the hours do not fit.
std::optional<QString> entry_time(const QRegularExpressionMatch &match)
{
    const QStringView days_text = match.capturedView(u"days");
    if (days_text.isEmpty())
        return match.captured(u"hours") + QLatin1Char(':') + match.captured(u"rest");

    bool ok = false;
    const qint64 days = days_text.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    qint64 hours = 0;
    // 1 Days, 02:03:04.500 gives 1 * 24 + 2 = 26 hours, so the time becomes 26:03:04.500. Both
    // steps are checked because the count of days can have any number of digits.
    if (qMulOverflow(days, qint64(24), &hours)
        || qAddOverflow(hours, qint64(match.capturedView(u"hours").toInt()), &hours))
        return std::nullopt;
    return QStringLiteral("%1:%2").arg(hours, 2, 10, QLatin1Char('0')).arg(match.capturedView(u"rest"));
}

// Blank lines and lines indented by a tab or four spaces may stand between entries without ending
// the section.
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
    for (const QStringView line : QStringView(report).split(QLatin1Char('\n'))) {
        // A further heading inside the section is passed over, and its entries join the same list.
        if (starts_chapter_section(line)) {
            in_chapters_section = true;
            continue;
        }
        if (!in_chapters_section)
            continue;

        // Anchored at offset 0, so an entry must begin the line, apart from white space, and is
        // not found in the middle of other text.
        const QRegularExpressionMatch match = entry_expression().match(
            line.toString(), 0, QRegularExpression::NormalMatch,
            QRegularExpression::AnchorAtOffsetMatchOption);
        if (match.hasMatch()) {
            // An entry whose time does not fit is not added; it goes on to the test for lines that
            // may be skipped.
            if (const std::optional<QString> time = entry_time(match)) {
                chapters.append({*time, match.captured(u"name")});
                continue;
            }
        }
        if (skipped_inside_section(line))
            continue;
        // The first line that is neither an entry nor skippable ends the parsing, so nothing after
        // it is read as a chapter.
        break;
    }
    return chapters;
}

// Turns 01:02:03.004 into 3600000 + 120000 + 3000 + 4 = 3723004. Hours may have any number of
// digits, so their product and the sum are checked for overflow; the other fields have a fixed
// width. Text of another form gives nothing.
std::optional<qint64> report_time_ms(QStringView time)
{
    static const QRegularExpression expression(
        QStringLiteral("^([0-9]+):([0-9]{2}):([0-9]{2})\\.([0-9]{3})$"));
    const QRegularExpressionMatch match = expression.match(time.toString());
    if (!match.hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 hours = match.capturedView(1).toLongLong(&ok);
    qint64 ms = 0;
    if (!ok || qMulOverflow(hours, qint64(3600000), &ms))
        return std::nullopt;
    const qint64 rest = match.capturedView(2).toLongLong() * 60000
                        + match.capturedView(3).toLongLong() * 1000
                        + match.capturedView(4).toLongLong();
    if (qAddOverflow(ms, rest, &ms))
        return std::nullopt;
    return ms;
}

std::optional<ChapterDifference> first_chapter_difference(const ChapterList &written,
                                                          const ChapterList &found)
{
    ChapterList expected = written;
    // Compared in time order, whatever order the chapters were written in. The stable sort keeps
    // chapters with equal times in their given order; unreadable times count as -1 and come first.
    std::stable_sort(expected.begin(), expected.end(), [](const Chapter &a, const Chapter &b) {
        return report_time_ms(a.time).value_or(-1) < report_time_ms(b.time).value_or(-1);
    });
    const auto same = [](const Chapter &a, const Chapter &b) {
        const std::optional<qint64> a_ms = report_time_ms(a.time);
        // Times are equal by value, so 1:00:00.000 matches 01:00:00.000. An unreadable time
        // matches nothing, not even the same text.
        return a_ms && a_ms == report_time_ms(b.time) && a.name == b.name;
    };
    // The longer list sets the count, so a missing or surplus chapter is a difference too: 2
    // written and 3 found, the first 2 alike, gives number 3 with no expected chapter.
    const qsizetype count = std::max(expected.size(), found.size());
    for (qsizetype i = 0; i < count; ++i) {
        ChapterDifference difference{int(i + 1), std::nullopt, std::nullopt};
        if (i < expected.size())
            difference.expected = expected[i];
        if (i < found.size())
            difference.found = found[i];
        // The tests for presence come first, so both indexes are in range when same is called.
        if (!difference.expected || !difference.found || !same(expected[i], found[i]))
            return difference;
    }
    return std::nullopt;
}

QString chapter_difference_text(const ChapterDifference &difference)
{
    const auto shown = [](const std::optional<Chapter> &chapter) {
        return chapter ? QStringLiteral("%1 \"%2\"").arg(chapter->time, chapter->name)
                       : QStringLiteral("no chapter");
    };
    // One arg call fills all the places in a single pass, so a %1 inside a chapter name is not
    // replaced.
    return QStringLiteral("The output file does not hold the chapters that were written.\n\n"
                          "Chapter %1:\nwritten: %2\nfound: %3")
        .arg(QString::number(difference.number), shown(difference.expected),
             shown(difference.found));
}

} // namespace sorvane
