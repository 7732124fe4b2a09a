/*
 * Turns the report text into chapters in one pass over its lines, with a flag that says whether a
 * section heading has been met. Terminal escapes are stripped before the split, since both
 * headings and entries are recognised by how a line begins. Inside the section a line is tried as
 * an entry first and only then as one to skip, so an indented entry still counts.
 */
#include "extractor/chapter_info_parser.h"

#include "mp4box/mp4box_runner.h"

#include <QRegularExpression>
#include <QStringView>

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
    // Both steps are checked because the pattern sets no limit on the digits of the days; 2 days
    // and 03 hours give 51.
    if (qMulOverflow(days, qint64(24), &hours)
        || qAddOverflow(hours, qint64(match.capturedView(u"hours").toInt()), &hours))
        return std::nullopt;
    // The width of 2 is a minimum: 0 days and 05 hours give "05", while 100 hours keep all three
    // digits.
    return QStringLiteral("%1:%2").arg(hours, 2, 10, QLatin1Char('0')).arg(match.capturedView(u"rest"));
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
    for (const QStringView line : QStringView(report).split(QLatin1Char('\n'))) {
        if (starts_chapter_section(line)) {
            in_chapters_section = true;
            continue;
        }
        if (!in_chapters_section)
            continue;

        const QRegularExpressionMatch match = entry_expression().match(
            line.toString(), 0, QRegularExpression::NormalMatch,
            QRegularExpression::AnchorAtOffsetMatchOption);
        if (match.hasMatch()) {
            if (const std::optional<QString> time = entry_time(match)) {
                chapters.append({*time, match.captured(u"name")});
                continue;
            }
        }
        // An entry whose hours overflow also gets here: indented it is passed over, otherwise it
        // ends the section.
        if (skipped_inside_section(line))
            continue;
        break;
    }
    return chapters;
}

} // namespace sorvane
