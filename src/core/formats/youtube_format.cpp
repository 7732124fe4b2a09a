/*
 * Finds timestamps in the lines of free text and writes a chapter list as such lines. A line is
 * tried from its front, then from its back; both ways share stamp_ms and the skipping of list
 * markers, and give positions counted from the start of the line passed in. read_youtube_list
 * turns these results into chapters and one outcome per line. Writing goes through
 * prepare_youtube_export, which sorts a copy of the list and makes it start at 0:00, before the
 * lines are put together in whole seconds.
 */
#include "core/formats/youtube_format.h"

#include "core/chapters/chapter_time.h"
#include "core/formats/format_text.h"
#include "core/text/ascii.h"

#include <algorithm>

namespace sorvane {

namespace {

using format_text::digits_value;

bool is_stamp_char(QChar c)
{
    // The point belongs to no valid timestamp, but taking it in makes "1:23.5" one token that is
    // turned down as a whole, instead of 1:23 with ".5" left over.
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
    // Runs one step past the last character so that the end of the token closes the last part as a
    // colon would. A fourth part ends the reading before it could be stored outside the array.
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
    // Minutes are limited only when hours are given: "75:00" is 75 minutes, while "1:75:00" and
    // "1:75" are no times.
    if (!seconds || !minutes || !hours || *seconds >= 60 || (count == 3 && *minutes >= 60))
        return std::nullopt;
    return format_text::clock_ms(*hours, *minutes, *seconds, 0);
}

bool is_list_bullet(QChar c)
{
    return c == u'-' || c == u'*' || c == u'\u2022' || c == u'\u00b7' || c == u'\u2013'
           || c == u'\u2014' || c == u'\u25b6' || c == u'\u25ba';
}

// Where the text after a list marker ("• ", "- ", "1. ", "12) ") starts, from
// pos; pos when there is none.
qsizetype after_list_marker(QStringView line, qsizetype pos)
{
    qsizetype at = pos;
    if (at < line.size() && is_list_bullet(line[at])) {
        ++at;
    } else {
        // A number counts as a marker only with "." or ")" after it, so the "1" of "1:23 Title" is
        // left for the timestamp.
        while (at < line.size() && is_ascii_digit(line[at]))
            ++at;
        if (at == pos || at >= line.size() || (line[at] != u'.' && line[at] != u')'))
            return pos;
        ++at;
    }
    // Without white space after it, the mark is part of the text: "-Part" and "1.5" keep their
    // start. For "12) Intro" the result is 4.
    if (at >= line.size() || !line[at].isSpace())
        return pos;
    while (at < line.size() && line[at].isSpace())
        ++at;
    return at;
}

qsizetype skip_spaces(QStringView line, qsizetype pos)
{
    while (pos < line.size() && line[pos].isSpace())
        ++pos;
    return pos;
}

// Why a token that looks like a timestamp is none.
QString no_time_why(QStringView token)
{
    return QStringLiteral("%1 is no time such as 1:23 or 1:02:03").arg(token.toString());
}

// A line that starts with a timestamp (after a list marker), bare or in
// brackets.
YouTubeLine leading_chapter(QStringView line)
{
    // Stays Kind::None through the early returns below, which tells read_youtube_line that the
    // line does not open with anything like a time.
    YouTubeLine result;
    qsizetype pos = after_list_marker(line, skip_spaces(line, 0));
    QChar opening;
    if (pos < line.size() && (line[pos] == u'[' || line[pos] == u'(')) {
        opening = line[pos];
        ++pos;
    }
    const qsizetype token_start = pos;
    while (pos < line.size() && is_stamp_char(line[pos]))
        ++pos;
    // "40:00: Title": the colon after the time is a separator.
    if (pos > token_start + 1 && line[pos - 1] == u':' && (pos == line.size() || line[pos].isSpace()))
        --pos;
    const QStringView token = line.sliced(token_start, pos - token_start);
    // Without a digit in front and a colon the token does not even look like a time, so "2024
    // recap" is Kind::None and not NotRead.
    if (token.isEmpty() || !is_ascii_digit(token[0]) || !token.contains(u':'))
        return result;
    if (!opening.isNull()) {
        // The closing bracket has to match the opening one; "[1:23) Title" is not taken.
        if (pos >= line.size() || line[pos] != closing_of(opening))
            return result;
        ++pos;
    }
    // "10:30am" is no timestamp: a letter or digit may not follow it.
    if (pos < line.size() && !line[pos].isSpace() && !is_separator(line[pos]))
        return result;
    const auto ms = stamp_ms(token);
    // Here the token stands alone like a time but has no valid value, as "16:9" with its single
    // digit after the colon. The reason is kept for the line's outcome.
    if (!ms) {
        result.kind = YouTubeLine::Kind::NotRead;
        result.why = no_time_why(token);
        return result;
    }
    // Brackets are outside the range: in "[1:23] Title" it runs from 1 to 5, so a rewrite of the
    // time leaves them in place.
    result.time_begin = token_start;
    result.time_end = token_start + token.size();
    pos = skip_spaces(line, pos);
    // A separator needs white space or the line's end after it, and just one is dropped: "1:23 - -
    // Part" gives "- Part", and "1:23 -Part" keeps "-Part".
    if (pos < line.size() && is_separator(line[pos])
        && (pos + 1 == line.size() || line[pos + 1].isSpace())) {
        result.separated = true;
        pos = skip_spaces(line, pos + 1);
    }
    qsizetype end = line.size();
    while (end > pos && line[end - 1].isSpace())
        --end;
    result.kind = YouTubeLine::Kind::Chapter;
    result.time_first = true;
    result.ms = *ms;
    result.title_begin = pos;
    result.title_end = end;
    result.title = line.sliced(pos, end - pos).toString();
    return result;
}

// A line that ends with a timestamp, bare or in brackets, after a title.
YouTubeLine trailing_chapter(QStringView line)
{
    YouTubeLine result;
    qsizetype end = line.size();
    while (end > 0 && line[end - 1].isSpace())
        --end;
    QChar closing;
    if (end > 0 && (line[end - 1] == u']' || line[end - 1] == u')')) {
        closing = line[end - 1];
        --end;
    }
    // Scans backwards from the end of the line, or from inside a closing bracket, over the
    // timestamp's characters.
    qsizetype start = end;
    while (start > 0 && is_stamp_char(line[start - 1]))
        --start;
    const qsizetype token_start = start;
    if (!closing.isNull()) {
        if (start == 0 || line[start - 1] != (closing == u']' ? u'[' : u'('))
            return result;
        --start;
    }
    // White space has to come before the time or its bracket, so "v1:23" is no match, and neither
    // is a time at the very start of the line.
    if (start == 0 || !line[start - 1].isSpace())
        return result;
    const QStringView token = line.sliced(token_start, end - token_start);
    if (token.isEmpty() || !is_ascii_digit(token[0]) || !token.contains(u':'))
        return result;
    const auto ms = stamp_ms(token);
    // Returns Kind::None without a reason, unlike leading_chapter: a line such as "Score 1:75"
    // counts as prose.
    if (!ms)
        return result;
    const qsizetype title_begin = after_list_marker(line, skip_spaces(line, 0));
    qsizetype title_end = start;
    while (title_end > title_begin && line[title_end - 1].isSpace())
        --title_end;
    // The separator is dropped only when it stands apart from the title: "Title - 1:23" gives
    // "Title", but "Title: 1:23" keeps "Title:".
    if (title_end > title_begin && is_separator(line[title_end - 1])
        && (title_end - 1 == title_begin || line[title_end - 2].isSpace())) {
        --title_end;
        while (title_end > title_begin && line[title_end - 1].isSpace())
            --title_end;
        result.separated = true;
    }
    result.kind = YouTubeLine::Kind::Chapter;
    result.ms = *ms;
    result.time_begin = token_start;
    result.time_end = end;
    result.title_begin = title_begin;
    // Keeps the length given to sliced below from being negative.
    result.title_end = std::max(title_begin, title_end);
    result.title = line.sliced(result.title_begin, result.title_end - result.title_begin).toString();
    return result;
}

} // namespace

qsizetype youtube_list_marker_end(QStringView line)
{
    // White space at the start is not skipped here, unlike in the two line readers, so an indented
    // marker gives 0.
    return after_list_marker(line, 0);
}

YouTubeLine read_youtube_line(QStringView line)
{
    YouTubeLine leading = leading_chapter(line);
    if (leading.kind == YouTubeLine::Kind::Chapter)
        return leading;
    // Tried even when the front was NotRead: "16:9 version 1:23" becomes a chapter "16:9 version"
    // at 1:23. If this fails too, the leading result is returned, as it may hold the reason.
    YouTubeLine trailing = trailing_chapter(line);
    if (trailing.kind == YouTubeLine::Kind::Chapter)
        return trailing;
    return leading;
}

YouTubeListReading read_youtube_list(QStringView text)
{
    YouTubeListReading result;
    ChapterList &chapters = result.reading.chapters;
    QList<ChapterLineOutcome> &lines = result.reading.lines;
    const QStringView body = format_text::without_bom(text);
    chapters.reserve(body.count(u'\n') + 1);
    format_text::for_each_line(body, [&](int number, QStringView line) {
        const YouTubeLine parts = read_youtube_line(line);
        ChapterLineOutcome outcome;
        outcome.line_number = number;
        switch (parts.kind) {
        case YouTubeLine::Kind::Chapter:
            outcome.kind = ChapterLineOutcome::Kind::Chapter;
            // Taken before the append, so it is the index the new chapter gets.
            outcome.chapter = chapters.size();
            chapters.append(Chapter{ms_to_time(parts.ms), parts.title});
            ++result.chapter_lines;
            result.separated_lines += parts.separated ? 1 : 0;
            break;
        case YouTubeLine::Kind::NotRead:
            outcome.kind = ChapterLineOutcome::Kind::NotRead;
            outcome.why = parts.why;
            break;
        case YouTubeLine::Kind::None:
            outcome.kind = line.trimmed().isEmpty() ? ChapterLineOutcome::Kind::Structure
                                                    : ChapterLineOutcome::Kind::Prose;
            break;
        }
        lines.append(std::move(outcome));
        return true;
    });
    // Lines that could not be read do not refuse the text as long as one chapter was found. With a
    // refusal, the outcomes of the lines are still in the result.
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
    // A negative time counts as 0, and part of a second is cut off, not rounded: 3723900 ms gives
    // 3723 s and "1:02:03".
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

YouTubeExport prepare_youtube_export(const ChapterList &chapters)
{
    YouTubeExport result;
    ChapterList sorted = chapters;
    // Stable, so chapters with equal times keep their list order. A time that cannot be read
    // counts as 0 and sorts to the front.
    std::stable_sort(sorted.begin(), sorted.end(), [](const Chapter &a, const Chapter &b) {
        return time_to_ms(a.time).value_or(0) < time_to_ms(b.time).value_or(0);
    });
    if (!sorted.isEmpty()) {
        // Cut to the whole second that would be shown: 900 ms becomes 0 and needs no change, 9999
        // ms becomes 9000 and is moved, 10400 ms becomes 10000 and gets an intro.
        const qint64 first = time_to_ms(sorted.first().time).value_or(0) / 1000 * 1000;
        if (first > 0 && first < 10000) {
            result.changes.append(QStringLiteral("The first chapter moved from %1 to 0:00.")
                                      .arg(youtube_timestamp(first)));
            sorted.first().time = ms_to_time(0);
        } else if (first >= 10000) {
            result.changes.append(QStringLiteral("“Intro” inserted at 0:00: the first chapter "
                                                 "starts at %1.")
                                      .arg(youtube_timestamp(first)));
            Chapter intro{ms_to_time(0), QStringLiteral("Intro")};
            // Marks the chapter as put in here, not taken from the list.
            intro.origin.fields.insert(QStringLiteral("placeholder"), true);
            sorted.prepend(intro);
        }
    }
    // Counted after the intro went in, so two chapters that start at 0:30 make three and raise no
    // problem.
    if (sorted.size() < 3)
        result.problems.append(QStringLiteral("YouTube shows chapters from 3 on; the list has %1.")
                                   .arg(sorted.size()));
    for (qsizetype i = 0; i + 1 < sorted.size(); ++i) {
        // Measured between the seconds as written: starts at 60900 and 70100 ms count as 70 - 60 =
        // 10 s and pass. The last chapter has no next start and is not measured.
        const qint64 length = time_to_ms(sorted[i + 1].time).value_or(0) / 1000
                              - time_to_ms(sorted[i].time).value_or(0) / 1000;
        if (length < 10) {
            result.problems.append(QStringLiteral("Chapter %1 (%2) is shorter than 10 s.")
                                       .arg(i + 1)
                                       .arg(youtube_timestamp(time_to_ms(sorted[i].time).value_or(0))));
        }
    }
    result.chapters = std::move(sorted);
    return result;
}

QByteArray write_youtube_description(const ChapterList &chapters, const ChapterWriteOptions &)
{
    // The changes and problems are dropped here; a caller that wants to show them calls
    // prepare_youtube_export itself.
    const auto timed = format_text::timed_in_order(prepare_youtube_export(chapters).chapters);
    QString text;
    text.reserve(qsizetype(timed.size()) * 32);
    for (const auto &chapter : timed) {
        const QString name = format_text::on_one_line(chapter.name).trimmed();
        text += youtube_timestamp(chapter.ms);
        // A chapter without a name gets the timestamp alone, with no separator left hanging.
        if (!name.isEmpty())
            text += QStringLiteral(" - ") + name;
        text += QLatin1Char('\n');
    }
    return text.toUtf8();
}

} // namespace sorvane
