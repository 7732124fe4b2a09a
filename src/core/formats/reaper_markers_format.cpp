/*
 * Reads marker and region rows from CSV text, one line at a time. The first line that is not blank
 * must be the header; it fixes the column numbers by which the later rows are read. Each row then
 * goes through csv_fields, an id check and ruler_time_ms. The first row that fails sets the shared
 * refusal and ends the pass, and the chapters read until then are dropped.
 */
#include "core/formats/reaper_markers_format.h"

#include "core/chapters/chapter_time.h"
#include "core/formats/format_text.h"
#include "core/text/ascii.h"

#include <QStringList>

namespace sorvane {

namespace {

using format_text::digits_value;

// m:ss[.fff] or h:mm:ss[.fff].
std::optional<qint64> ruler_time_ms(QStringView time)
{
    // Two colons mean hours, minutes and seconds, which the shared clock reader handles; the code
    // below deals with a single colon.
    if (time.count(u':') == 2)
        return format_text::clock_time_ms(time, true);
    const qsizetype colon = time.indexOf(u':');
    if (colon < 0)
        return std::nullopt;
    QStringView seconds_text = time.sliced(colon + 1);
    // Starts at zero rather than empty, so a time without a fraction passes the check below.
    std::optional<qint64> millis = 0;
    if (const qsizetype point = seconds_text.indexOf(u'.'); point >= 0) {
        millis = format_text::fraction_ms(seconds_text.sliced(point + 1));
        seconds_text = seconds_text.first(point);
    }
    const auto minutes = digits_value(time.first(colon));
    const auto seconds = digits_value(seconds_text);
    // Seconds need two digits below 60, while minutes have no limit here: "75:30.5" is 75 minutes
    // and 30.5 seconds, but "1:5" and "1:60" are no times.
    if (!minutes || !seconds || !millis || seconds_text.size() != 2 || *seconds >= 60)
        return std::nullopt;
    return format_text::clock_ms(0, *minutes, *seconds, *millis);
}

// "5.1.00", "12.3": measures and beats (and hundredths of a beat).
bool is_measures_and_beats(QStringView time)
{
    // Asked once ruler_time_ms has failed, to pick the more helpful refusal. A colon rules
    // measures out, so "1:75.000" stays an ordinary invalid time, while "5.1.00" counts as
    // measures and beats.
    if (!time.contains(u'.') || time.contains(u':'))
        return false;
    for (const QChar c : time)
        if (!is_ascii_digit(c) && c != u'.' && c != u'-')
            return false;
    return true;
}

ChapterTextRefusal measures_refusal(int line_number, QStringView time, QStringView line)
{
    return ChapterTextRefusal{
        ChapterTextRefusal::Kind::Line, line_number, QStringLiteral("Error"),
        QStringLiteral("Time %1 on line %2 is in measures and beats: set Reaper's ruler to "
                       "Minutes:Seconds before exporting the markers.\n%3")
            .arg(time.toString(), QString::number(line_number), line.toString())};
}

bool is_header(const QStringList &fields)
{
    return fields.size() >= 3 && fields[0].trimmed() == QLatin1StringView("#")
           && fields[1].trimmed().compare(QLatin1StringView("Name"), Qt::CaseInsensitive) == 0
           && fields[2].trimmed().compare(QLatin1StringView("Start"), Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<QStringList> reaper_markers::csv_fields(QStringView line)
{
    // Walks the line in two states, inside and outside quotes. A comma ends a field outside quotes
    // and is text inside them: R1,"Verse, first",0:10.000 gives three fields, the second being
    // Verse, first.
    QStringList fields;
    QString field;
    bool quoted = false;
    bool in_quotes = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (in_quotes) {
            if (c == u'"') {
                // A doubled quote stands for one quote character; the extra step skips its second
                // half, which would otherwise close the field.
                if (i + 1 < line.size() && line[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    in_quotes = false;
                }
            } else {
                field += c;
            }
        } else if (c == u',') {
            // Blanks around a plain field are dropped, those inside quotes belong to the value.
            fields.append(quoted ? field : field.trimmed());
            field.clear();
            // A quote opens a quoted field only where nothing but blanks came before it; in the
            // middle of a plain field it is an ordinary character.
            quoted = false;
        } else if (c == u'"' && field.trimmed().isEmpty() && !quoted) {
            field.clear();
            quoted = in_quotes = true;
        } else {
            field += c;
        }
    }
    if (in_quotes)
        return std::nullopt;
    // The last field has no comma after it. An empty line therefore gives one empty field, not
    // none.
    fields.append(quoted ? field : field.trimmed());
    return fields;
}

ChapterReading read_reaper_markers(QStringView text)
{
    ChapterReading reading;
    std::optional<ChapterTextRefusal> refusal;
    // Column numbers, -1 until the header names them. is_header guarantees a name and a start
    // column; end and color may stay -1.
    qsizetype name_column = -1, start_column = -1, end_column = -1, color_column = -1;
    bool header_seen = false;
    format_text::for_each_line(format_text::without_bom(text), [&](int number, QStringView raw) {
        const QStringView line = raw.trimmed();
        if (line.isEmpty()) {
            reading.lines.append({number, ChapterLineOutcome::Kind::Structure, -1, QString()});
            return true;
        }
        const auto fields = reaper_markers::csv_fields(line);
        if (!fields) {
            refusal = refused_line(QStringLiteral("Quote not closed"), number, line.toString());
            return false;
        }
        if (!header_seen) {
            if (!is_header(*fields)) {
                refusal = refused_line(QStringLiteral("No header #,Name,Start,End"), number,
                                       line.toString());
                return false;
            }
            header_seen = true;
            // Searched by name so that further columns may stand in another order. A name given
            // twice takes the later column.
            for (qsizetype i = 0; i < fields->size(); ++i) {
                const QString name = fields->at(i).trimmed().toLower();
                if (name == QLatin1StringView("name"))
                    name_column = i;
                else if (name == QLatin1StringView("start"))
                    start_column = i;
                else if (name == QLatin1StringView("end"))
                    end_column = i;
                else if (name == QLatin1StringView("color"))
                    color_column = i;
            }
            reading.lines.append({number, ChapterLineOutcome::Kind::Structure, -1, QString()});
            return true;
        }
        const QString id = fields->first().trimmed();
        const bool region = id.startsWith(u'R');
        const bool marker = id.startsWith(u'M');
        // An id is R or M and a number, as in "R1". The start column must exist in the row; the
        // columns after it may be missing.
        if ((!region && !marker) || !digits_value(QStringView(id).sliced(1))
            || fields->size() <= start_column) {
            refusal = invalid_line(number, line.toString());
            return false;
        }
        // A column the header lacks and a row cut short both read as an empty field.
        const auto field = [&](qsizetype column) {
            return column >= 0 && column < fields->size() ? fields->at(column) : QString();
        };
        // Sets refusal itself when the time does not read, so callers just return false to stop
        // the pass.
        const auto read_time = [&](const QString &time) -> std::optional<qint64> {
            const auto ms = ruler_time_ms(time);
            if (!ms)
                refusal = is_measures_and_beats(time) ? measures_refusal(number, time, line)
                                                      : invalid_time(number, time);
            return ms;
        };
        const auto start = read_time(field(start_column));
        if (!start)
            return false;
        Chapter chapter{ms_to_time(*start), field(name_column)};
        if (region) {
            const QString end_text = field(end_column);
            if (end_text.isEmpty()) {
                refusal = refused_line(QStringLiteral("Region without an end"), number,
                                       line.toString());
                return false;
            }
            const auto end = read_time(end_text);
            if (!end)
                return false;
            // An end at or before the start is dropped and the region kept as a chapter without an
            // end.
            if (*end > *start)
                chapter.end = ms_to_time(*end);
        }
        if (const QString color = field(color_column); !color.isEmpty())
            chapter.origin.fields.insert(QStringLiteral("color"), color);
        reading.lines.append(
            {number, ChapterLineOutcome::Kind::Chapter, reading.chapters.size(), QString()});
        reading.chapters.append(std::move(chapter));
        return true;
    });
    if (refusal)
        return refused(std::move(*refusal));
    return reading;
}

bool looks_like_reaper_markers(QStringView text)
{
    bool found = false;
    format_text::for_each_line(format_text::without_bom(text), [&](int, QStringView line) {
        if (line.trimmed().isEmpty())
            return true;
        const auto fields = reaper_markers::csv_fields(line.trimmed());
        found = fields && is_header(*fields);
        return false;
    });
    return found;
}

} // namespace sorvane
