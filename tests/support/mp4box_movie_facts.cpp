/*
 * Reads the report in one pass, line by line, filling in the facts as their lines turn up. Two
 * flags carry the context between lines: in_movie limits reading to the movie's section, in_tags
 * marks the tag lines within it. A fact whose line is absent or doesn't match keeps its default.
 */
#include "mp4box_movie_facts.h"

#include "core/chapters/chapter_time.h"
#include "core/mp4/mp4box_runner.h"

#include <QRegularExpression>
#include <QStringList>
#include <QStringTokenizer>
#include <QStringView>

namespace sorvane {

MovieFacts read_movie_facts(const QString &mp4_info)
{
    static const QRegularExpression movie_heading(
        QStringLiteral("^# Movie Info - .* - TimeScale ([0-9]+)"));
    static const QRegularExpression duration(
        QStringLiteral("^Duration (?:([0-9]+) Days, )?([0-9]+:[0-9]{2}:[0-9]{2}\\.[0-9]{3})"));
    static const QRegularExpression brands(
        QStringLiteral("^Major Brand .* - compatible brands: (.*)$"));
    MovieFacts facts;
    bool in_movie = false;
    bool in_tags = false;
    // Escapes go first, since the tests below look at the start of a line. The lines are views
    // into this string, so it must outlive the loop.
    const QString report = strip_terminal_escapes(mp4_info);
    for (const QStringView line : QStringTokenizer(report, QLatin1Char('\n'))) {
        // Any heading ends the section before it, so a "Duration" line under a later heading can't
        // replace the movie's.
        if (line.startsWith(QLatin1Char('#'))) {
            in_tags = false;
            in_movie = line.startsWith(QLatin1String("# Movie Info"));
            if (in_movie) {
                facts.iso_media = true;
                const QRegularExpressionMatch match = movie_heading.match(line);
                if (match.hasMatch())
                    facts.timescale = match.capturedView(1).toLongLong();
            }
            continue;
        }
        if (!in_movie)
            continue;
        if (line.trimmed() == QLatin1String("Meta-Data Tags:")) {
            in_tags = true;
            continue;
        }
        if (in_tags) {
            // The first line without a tab ends the tags but still goes through the tests below,
            // so a fact on it isn't lost.
            if (!line.startsWith(QLatin1Char('\t'))) {
                in_tags = false;
            } else if (line.sliced(1).startsWith(QLatin1String("tool: "))) {
                // Seven characters are the tab and "tool: ".
                facts.tool = line.sliced(7).toString();
                continue;
            }
        }
        if (const QRegularExpressionMatch match = duration.match(line); match.hasMatch()) {
            const std::optional<qint64> within_day = time_to_ms(match.capturedView(2));
            // Without a "Days" part the first capture is empty and converts to 0. One day and one
            // second give 86400000 + 1000 ms; on overflow the duration stays unset.
            qint64 days_ms = 0;
            if (within_day && !qMulOverflow(match.capturedView(1).toLongLong(), qint64(86400000), &days_ms)
                && !qAddOverflow(days_ms, *within_day, &days_ms))
                facts.duration_ms = days_ms;
        } else if (const QRegularExpressionMatch match = brands.match(line); match.hasMatch()) {
            // Brands are four characters each (spaces included: "qt  "), one
            // space apart.
            const QStringView list = match.capturedView(1);
            // For "isom mp42", nine characters, pos takes 0 and 5; a tail shorter than four is
            // dropped.
            for (qsizetype pos = 0; pos + 4 <= list.size(); pos += 5)
                facts.compatible_brands.append(list.sliced(pos, 4).toString());
        } else if (line.startsWith(QLatin1String("File has root IOD"))) {
            facts.root_iod = true;
        }
    }
    return facts;
}

} // namespace sorvane
