#include "core/formats/youtube_format.h"

#include "core/chapters/chapter_time.h"
#include "core/formats/format_text.h"
#include "core/text/ascii.h"

namespace sorvane {

namespace {

using format_text::digits_value;

bool is_stamp_char(QChar c)
{
    return is_ascii_digit(c) || c == u':' || c == u'.';
}

// The characters that may stand between a timestamp and its title.
bool is_separator(QChar c)
{
    return c == u'-' || c == u'\u2013' || c == u'\u2014' || c == u':' || c == u'|';
}

QChar closing_of(QChar opening)
{
    return opening == u'[' ? QChar(u']') : QChar(u')');
}

// A YouTube timestamp: M:SS (any number of minutes) or H:MM:SS.
std::optional<qint64> stamp_ms(QStringView token)
{
    QStringView parts[3];
    int count = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= token.size(); ++i) {
        if (i == token.size() || token[i] == u':') {
            if (count == 3)
                return std::nullopt;
            parts[count++] = token.sliced(start, i - start);
            start = i + 1;
        }
    }
    if (count < 2)
        return std::nullopt;
    const QStringView seconds_text = parts[count - 1];
    const QStringView minutes_text = parts[count - 2];
    if (seconds_text.size() != 2 || (count == 3 && minutes_text.size() != 2))
        return std::nullopt;
    const auto seconds = digits_value(seconds_text);
    const auto minutes = digits_value(minutes_text);
    const auto hours = count == 3 ? digits_value(parts[0]) : std::optional<qint64>(0);
    if (!seconds || !minutes || !hours || *seconds >= 60 || (count == 3 && *minutes >= 60))
        return std::nullopt;
    return format_text::clock_ms(*hours, *minutes, *seconds, 0);
}

struct LineChapter {
    enum class Kind { None, Chapter, BadTime } kind = Kind::None;
    qint64 ms = 0;
    QString title;
    QString shown; // the time as read, for a refusal
    bool separated = false;
};

// A line that starts with a timestamp, bare or in brackets.
LineChapter leading_chapter(QStringView line)
{
    LineChapter result;
    qsizetype pos = 0;
    QChar opening;
    if (pos < line.size() && (line[pos] == u'[' || line[pos] == u'(')) {
        opening = line[pos];
        ++pos;
    }
    const qsizetype token_start = pos;
    while (pos < line.size() && is_stamp_char(line[pos]))
        ++pos;
    const QStringView token = line.sliced(token_start, pos - token_start);
    if (token.isEmpty() || !is_ascii_digit(token[0]) || !token.contains(u':'))
        return result;
    if (!opening.isNull()) {
        if (pos >= line.size() || line[pos] != closing_of(opening))
            return result;
        ++pos;
    }
    // "10:30am" is no timestamp: a letter or digit may not follow it.
    if (pos < line.size() && !line[pos].isSpace() && !is_separator(line[pos]))
        return result;
    const auto ms = stamp_ms(token);
    if (!ms) {
        result.kind = LineChapter::Kind::BadTime;
        result.shown = token.toString();
        return result;
    }
    while (pos < line.size() && line[pos].isSpace())
        ++pos;
    if (pos < line.size() && is_separator(line[pos])
        && (pos + 1 == line.size() || line[pos + 1].isSpace())) {
        result.separated = true;
        ++pos;
    }
    result.kind = LineChapter::Kind::Chapter;
    result.ms = *ms;
    result.title = line.sliced(pos).trimmed().toString();
    return result;
}

// A line that ends with a timestamp, bare or in brackets, after a title.
LineChapter trailing_chapter(QStringView line)
{
    LineChapter result;
    qsizetype end = line.size();
    QChar closing;
    if (end > 0 && (line[end - 1] == u']' || line[end - 1] == u')')) {
        closing = line[end - 1];
        --end;
    }
    qsizetype start = end;
    while (start > 0 && is_stamp_char(line[start - 1]))
        --start;
    if (!closing.isNull()) {
        if (start == 0 || line[start - 1] != (closing == u']' ? u'[' : u'('))
            return result;
        --start;
    }
    if (start == 0 || !line[start - 1].isSpace())
        return result;
    const QStringView token = line.sliced(start, end - start)
                                  .sliced(closing.isNull() ? 0 : 1);
    const auto ms = stamp_ms(token);
    if (!ms)
        return result;
    QStringView title = line.first(start).trimmed();
    if (!title.isEmpty() && is_separator(title.back())
        && (title.size() == 1 || title[title.size() - 2].isSpace())) {
        title.chop(1);
        title = title.trimmed();
        result.separated = true;
    }
    result.kind = LineChapter::Kind::Chapter;
    result.ms = *ms;
    result.title = title.toString();
    return result;
}

} // namespace

YouTubeListReading read_youtube_list(QStringView text)
{
    YouTubeListReading result;
    ChapterList &chapters = result.reading.chapters;
    std::optional<ChapterTextRefusal> refusal;
    const QStringView body = format_text::without_bom(text);
    chapters.reserve(body.count(u'\n') + 1);
    format_text::for_each_line(body, [&](int number, QStringView line) {
        const LineChapter chapter = leading_chapter(line.trimmed());
        if (chapter.kind == LineChapter::Kind::BadTime) {
            refusal = invalid_time(number, chapter.shown);
            return false;
        }
        if (chapter.kind == LineChapter::Kind::Chapter) {
            chapters.append(Chapter{ms_to_time(chapter.ms), chapter.title});
            ++result.chapter_lines;
            result.separated_lines += chapter.separated ? 1 : 0;
        }
        return true;
    });
    if (refusal) {
        result = {};
        result.reading.refusal = std::move(refusal);
        return result;
    }
    if (chapters.isEmpty()) {
        format_text::for_each_line(body, [&](int, QStringView line) {
            const LineChapter chapter = trailing_chapter(line.trimmed());
            if (chapter.kind == LineChapter::Kind::Chapter) {
                chapters.append(Chapter{ms_to_time(chapter.ms), chapter.title});
                ++result.chapter_lines;
                result.separated_lines += chapter.separated ? 1 : 0;
            }
            return true;
        });
    }
    if (chapters.isEmpty())
        result.reading.refusal = ChapterTextRefusal{
            ChapterTextRefusal::Kind::Unknown, 0, QStringLiteral("Error"),
            QStringLiteral("No line of the text starts or ends with a time such as 1:23.")};
    return result;
}

ChapterReading read_youtube_description(QStringView text)
{
    return read_youtube_list(text).reading;
}

QString youtube_timestamp(qint64 ms)
{
    const qint64 seconds_total = std::max<qint64>(ms, 0) / 1000;
    const qint64 hours = seconds_total / 3600;
    const qint64 minutes = seconds_total / 60 % 60;
    const qint64 seconds = seconds_total % 60;
    if (hours > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(hours)
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(seconds, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(minutes).arg(seconds, 2, 10, QLatin1Char('0'));
}

QByteArray write_youtube_description(const ChapterList &chapters, const ChapterWriteOptions &)
{
    const auto timed = format_text::timed_in_order(chapters);
    QString text;
    text.reserve(qsizetype(timed.size()) * 32);
    if (!timed.empty() && timed.front().ms >= 1000)
        text += QStringLiteral("0:00 - Intro\n");
    for (const auto &chapter : timed) {
        const QString name = format_text::on_one_line(chapter.name).trimmed();
        text += youtube_timestamp(chapter.ms);
        if (!name.isEmpty())
            text += QStringLiteral(" - ") + name;
        text += QLatin1Char('\n');
    }
    return text.toUtf8();
}

} // namespace sorvane
