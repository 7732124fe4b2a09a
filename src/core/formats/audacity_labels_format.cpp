/*
 * Converts between chapters and label lines of the form start, tab, end, tab, text, with times in
 * seconds. The reader splits each line at its tabs, turns both times into milliseconds and appends
 * a chapter; the first line it can't accept ends the walk and refuses the whole text. The writer
 * produces lines that the same field rules can split again. The format check applies those rules
 * to the first line that isn't blank and leaves the rest to the reader.
 */
#include "core/formats/audacity_labels_format.h"

#include "core/chapters/chapter_time.h"
#include "core/formats/format_text.h"

namespace sorvane {

namespace {

// Seconds with an optional decimal fraction after a point: "12", "3.400000".
std::optional<qint64> seconds_ms(QStringView text)
{
    const qsizetype point = text.indexOf(u'.');
    const QStringView whole = point < 0 ? text : text.first(point);
    const auto seconds = format_text::digits_value(whole);
    // Starts at 0, not empty, so that "12" without a point is valid; "3.400000" is split into "3"
    // and "400000".
    std::optional<qint64> millis = 0;
    if (point >= 0)
        millis = format_text::fraction_ms(text.sliced(point + 1));
    if (!seconds || !millis)
        return std::nullopt;
    return format_text::clock_ms(0, 0, *seconds, *millis);
}

// The fields are views into the line and hold no text of their own, so they must not outlive it.
struct LabelLine {
    QStringView start;
    QStringView end;
    QStringView text;
    bool has_end = false;
};

// The fields of a line with at least one tab.
std::optional<LabelLine> label_fields(QStringView line)
{
    const qsizetype first = line.indexOf(u'\t');
    if (first < 0)
        return std::nullopt;
    LabelLine label;
    label.start = line.first(first).trimmed();
    const qsizetype second = line.indexOf(u'\t', first + 1);
    label.has_end = true;
    // "1.0", tab, "2.0" is a label without text. Only the first two tabs separate fields: later
    // ones stay in the text, which is not trimmed, unlike the times.
    if (second < 0) {
        label.end = line.sliced(first + 1).trimmed();
    } else {
        label.end = line.sliced(first + 1, second - first - 1).trimmed();
        label.text = line.sliced(second + 1);
    }
    return label;
}

} // namespace

bool audacity_labels::is_spectral_line(QStringView line)
{
    return line.size() >= 2 && line[0] == u'\\' && line[1] == u'\t';
}

ChapterReading read_audacity_labels(QStringView text)
{
    ChapterReading reading;
    std::optional<ChapterTextRefusal> refusal;
    reading.chapters.reserve(text.count(u'\n') + 1);
    // The callback returns true to go on and false to stop; the reason for a stop is carried out
    // in refusal.
    format_text::for_each_line(format_text::without_bom(text), [&](int number, QStringView raw) {
        // The text keeps its spaces; only the line end goes.
        if (raw.trimmed().isEmpty()) {
            reading.lines.append({number, ChapterLineOutcome::Kind::Structure, -1, QString()});
            return true;
        }
        // Must come before label_fields(): this line has a tab too and would be split with the
        // backslash as its start time.
        if (audacity_labels::is_spectral_line(raw)) {
            if (reading.chapters.isEmpty()) {
                refusal = refused_line(QStringLiteral("Spectral selection before any label"), number,
                                       raw.toString());
                return false;
            }
            reading.lines.append({number, ChapterLineOutcome::Kind::Structure, -1, QString()});
            return true;
        }
        const auto label = label_fields(raw);
        if (!label) {
            refusal = invalid_line(number, raw.toString());
            return false;
        }
        const auto start = seconds_ms(label->start);
        if (!start) {
            refusal = invalid_time(number, label->start.toString());
            return false;
        }
        const auto end = seconds_ms(label->end);
        if (!end) {
            refusal = invalid_time(number, label->end.toString());
            return false;
        }
        if (*end < *start) {
            refusal = refused_line(QStringLiteral("Label ending before it starts"), number,
                                   raw.toString());
            return false;
        }
        Chapter chapter{ms_to_time(*start), label->text.toString()};
        // Equal times mark a point, so the chapter gets no end: 2.0 and 2.0 set only the start,
        // 2.0 and 5.5 also set the end.
        if (*end > *start)
            chapter.end = ms_to_time(*end);
        // Recorded before the append, while the size is still the index that the new chapter will
        // get.
        reading.lines.append(
            {number, ChapterLineOutcome::Kind::Chapter, reading.chapters.size(), QString()});
        reading.chapters.append(std::move(chapter));
        return true;
    });
    if (refusal)
        return refused(std::move(*refusal));
    return reading;
}

// Expects zero or more. 3400 gives "3.400000" and 65 gives "0.065000"; without the padding to
// three digits, 65 ms would read as 0.65 s.
QString audacity_labels::seconds_text(qint64 ms)
{
    return QString::number(ms / 1000) + u'.' + QStringLiteral("%1").arg(ms % 1000, 3, 10, QLatin1Char('0'))
           + QStringLiteral("000");
}

QString audacity_labels::label_line(qint64 start_ms, qint64 end_ms, const QString &name)
{
    // A line break in the name would start another line, hence on_one_line().
    return seconds_text(start_ms) + u'\t' + seconds_text(end_ms) + u'\t'
           + format_text::on_one_line(name);
}

QByteArray write_audacity_labels(const ChapterList &chapters, const ChapterWriteOptions &)
{
    const auto timed = format_text::timed_in_order(chapters);
    QString text;
    text.reserve(qsizetype(timed.size()) * 48);
    for (const auto &chapter : timed) {
        // A start before zero becomes 0. An end that is missing or not after the start is written
        // as the start again, which the reader takes as a label without an end: 5000 with an end
        // of 4000 gives 5.000000 twice.
        const qint64 start = std::max<qint64>(chapter.ms, 0);
        const auto end = time_to_ms(chapter.chapter->end);
        text += audacity_labels::label_line(start, end && *end > start ? *end : start, chapter.name);
        text += u'\n';
    }
    return text.toUtf8();
}

bool looks_like_audacity_labels(QStringView text)
{
    bool found = false;
    format_text::for_each_line(format_text::without_bom(text), [&](int, QStringView line) {
        if (line.trimmed().isEmpty())
            return true;
        const auto label = label_fields(line);
        found = label && seconds_ms(label->start) && seconds_ms(label->end);
        // Stops at the first line that isn't blank, whatever the result. A label ending before it
        // starts still passes here and is refused by the reader.
        return false;
    });
    return found;
}

} // namespace sorvane
