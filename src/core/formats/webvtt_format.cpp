/*
 * Turns WebVTT text into a chapter list and a chapter list into WebVTT text. The reader gathers
 * the lines, checks the signature, then walks on with one index through blank lines, blocks to
 * pass over and cues; a cue's start becomes the chapter's time and its text the name. Each line's
 * outcome begins as Structure and is relabelled when the walk finds it to be more. The writer
 * takes the chapters in time order and escapes their names, which the reader's unescaped undoes.
 */
#include "core/formats/webvtt_format.h"

#include "core/chapters/chapter_time.h"
#include "core/formats/format_text.h"

#include <QStringList>

#include <vector>

namespace sorvane {

namespace {

using format_text::digits_value;
using webvtt::cue_time_ms;
using webvtt::unescaped;

// The reader takes a line that holds this anywhere for a timing line, and so for the end of the
// cue text before it.
constexpr QLatin1StringView ARROW("-->");

// "WEBVTT" alone or followed by a space or a tab.
bool is_signature(QStringView line)
{
    static constexpr QLatin1StringView signature("WEBVTT");
    return line.startsWith(signature)
           && (line.size() == signature.size() || line[signature.size()] == u' '
               || line[signature.size()] == u'\t');
}

// A block that starts with this word alone, or with it and white space.
bool starts_block(QStringView line, QLatin1StringView word)
{
    return line.startsWith(word)
           && (line.size() == word.size() || line[word.size()] == u' '
               || line[word.size()] == u'\t');
}

} // namespace

std::optional<qint64> webvtt::cue_time_ms(QStringView time)
{
    const qsizetype point = time.lastIndexOf(u'.');
    // The point and exactly three digits make four characters: in "00:01.500" the point is at 5
    // and the size is 9.
    if (point < 0 || time.size() - point != 4)
        return std::nullopt;
    const auto millis = digits_value(time.sliced(point + 1));
    const QStringView clock = time.first(point);
    const qsizetype last_colon = clock.lastIndexOf(u':');
    if (last_colon < 0)
        return std::nullopt;
    const QStringView seconds_text = clock.sliced(last_colon + 1);
    const QStringView rest = clock.first(last_colon);
    const qsizetype hours_colon = rest.lastIndexOf(u':');
    const QStringView minutes_text = hours_colon < 0 ? rest : rest.sliced(hours_colon + 1);
    const auto hours = hours_colon < 0 ? std::optional<qint64>(0) : digits_value(rest.first(hours_colon));
    // The colon's position is the number of hour characters, so "1:02:03.000" (colon at 1) is
    // refused and "01:02:03.000" goes on.
    if (hours_colon >= 0 && hours_colon < 2)
        return std::nullopt;
    const auto minutes = digits_value(minutes_text);
    const auto seconds = digits_value(seconds_text);
    // The optionals are tested before they are dereferenced. Minutes stay below 60 even without
    // hours, so "75:00.000" is no cue time.
    if (!millis || !hours || !minutes || !seconds || minutes_text.size() != 2
        || seconds_text.size() != 2 || *minutes >= 60 || *seconds >= 60)
        return std::nullopt;
    return format_text::clock_ms(*hours, *minutes, *seconds, *millis);
}

QString webvtt::unescaped(const QString &text)
{
    if (!text.contains(u'&'))
        return text;
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'&') {
            result.append(text[i]);
            continue;
        }
        const qsizetype end = text.indexOf(u';', i + 1);
        // A semicolon more than 12 characters on does not belong to this ampersand. The name is
        // then empty, matches nothing below, and the ampersand stays as text.
        const QStringView name = end < 0 || end - i > 12 ? QStringView() : QStringView(text).sliced(i + 1, end - i - 1);
        QString replacement;
        if (name == QLatin1StringView("amp"))
            replacement = QStringLiteral("&");
        else if (name == QLatin1StringView("lt"))
            replacement = QStringLiteral("<");
        else if (name == QLatin1StringView("gt"))
            replacement = QStringLiteral(">");
        else if (name == QLatin1StringView("nbsp"))
            replacement = QString(QChar(0x00A0));
        else if (name == QLatin1StringView("lrm"))
            replacement = QString(QChar(0x200E));
        else if (name == QLatin1StringView("rlm"))
            replacement = QString(QChar(0x200F));
        else if (name.size() > 1 && name[0] == u'#') {
            bool ok = false;
            const uint code = (name[1] == u'x' || name[1] == u'X') ? name.sliced(2).toUInt(&ok, 16)
                                                                   : name.sliced(1).toUInt(&ok, 10);
            // Zero, surrogates and values past the end of Unicode are not turned into characters;
            // such a reference stays in the text as written.
            if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF)) {
                const char32_t character = code;
                replacement = QString::fromUcs4(&character, 1);
            }
        }
        // Only the ampersand is copied, and the scan goes on right after it. In "& &lt;" the first
        // one finds the name " &lt", which is unknown, and the second is still replaced.
        if (replacement.isEmpty()) {
            result.append(text[i]);
            continue;
        }
        result.append(replacement);
        // Goes to the semicolon, which the loop's ++i then passes. Replaced text is not scanned
        // again, so "&amp;lt;" becomes "&lt;" and not "<".
        i = end;
    }
    return result;
}

QString webvtt::escaped_text(const QString &line)
{
    QString text;
    text.reserve(line.size() + 8);
    for (const QChar c : line) {
        // Each character is looked at once, so the ampersands added here are not escaped again.
        // Escaping ">" also keeps "-->" in a name from being read back as a timing line.
        if (c == u'&')
            text += QStringLiteral("&amp;");
        else if (c == u'<')
            text += QStringLiteral("&lt;");
        else if (c == u'>')
            text += QStringLiteral("&gt;");
        else
            text.append(c);
    }
    return text;
}

namespace {

using webvtt::escaped_text;

// The text is a view into what read_webvtt was given and holds only as long as that does. The
// number is for outcomes and refusals; the walk itself uses indexes from 0.
struct Line {
    int number;
    QStringView text;
};

} // namespace

ChapterReading read_webvtt(QStringView text)
{
    // All lines are gathered first because a cue's identifier can be told only by looking at the
    // line after it.
    std::vector<Line> lines;
    lines.reserve(size_t(format_text::line_count(text)));
    format_text::for_each_line(format_text::without_bom(text), [&](int number, QStringView line) {
        lines.push_back({number, line});
        return true;
    });
    if (lines.empty() || !is_signature(lines[0].text))
        return refused(invalid_line(1, lines.empty() ? QString() : lines[0].text.toString()));
    ChapterReading reading;
    reading.chapters.reserve(qsizetype(lines.size() / 3) + 1);
    // Every line is the format's own (header, blank) until it is found to be
    // more.
    reading.lines.reserve(qsizetype(lines.size()));
    // One outcome per line in the same order, so that note can use an index into lines for
    // reading.lines too.
    for (const Line &line : lines)
        reading.lines.append(ChapterLineOutcome{line.number, ChapterLineOutcome::Kind::Structure,
                                                -1, QString()});
    const auto note = [&](size_t line, ChapterLineOutcome::Kind kind, qsizetype chapter) {
        reading.lines[qsizetype(line)].kind = kind;
        reading.lines[qsizetype(line)].chapter = chapter;
    };
    size_t i = 1;
    // The header runs to the first empty line.
    while (i < lines.size() && !lines[i].text.isEmpty())
        ++i;
    while (i < lines.size()) {
        if (lines[i].text.isEmpty()) {
            ++i;
            continue;
        }
        if (starts_block(lines[i].text, QLatin1StringView("NOTE"))
            || starts_block(lines[i].text, QLatin1StringView("STYLE"))
            || starts_block(lines[i].text, QLatin1StringView("REGION"))) {
            // Runs to the next empty line even if a line of the block holds an arrow, so a cue
            // inside a NOTE makes no chapter.
            while (i < lines.size() && !lines[i].text.isEmpty())
                note(i++, ChapterLineOutcome::Kind::Prose, -1);
            continue;
        }
        // The index this cue's chapter will get when it is appended at the end of the pass; its
        // lines are noted with it before then.
        const qsizetype chapter = reading.chapters.size();
        // An identifier may come before the timing line.
        if (!lines[i].text.contains(ARROW)) {
            // The line after an identifier has to be the timing line. Otherwise the whole text is
            // refused, and the chapters read so far are not returned.
            if (i + 1 >= lines.size() || !lines[i + 1].text.contains(ARROW))
                return refused(invalid_line(lines[i].number, lines[i].text.toString()));
            note(i, ChapterLineOutcome::Kind::Part, chapter);
            ++i;
        }
        note(i, ChapterLineOutcome::Kind::Chapter, chapter);
        const Line &timing = lines[i];
        const qsizetype arrow = timing.text.indexOf(ARROW);
        const QStringView start_text = timing.text.first(arrow).trimmed();
        QStringView end_text = timing.text.sliced(arrow + ARROW.size()).trimmed();
        qsizetype end_size = 0;
        // Cue settings may follow the end time, as in "00:05.000 align:start", so only the part
        // before the first white space is taken.
        while (end_size < end_text.size() && !end_text[end_size].isSpace())
            ++end_size;
        end_text = end_text.first(end_size);
        const auto start = cue_time_ms(start_text);
        if (!start)
            return refused(invalid_time(timing.number, start_text.toString()));
        // The end is checked but not kept: a chapter gets only its start, yet a cue with an
        // unreadable end refuses the text.
        if (!cue_time_ms(end_text))
            return refused(invalid_time(timing.number, end_text.toString()));
        ++i;
        QString name;
        // The text ends at an empty line or at the next timing line, so a cue that follows without
        // an empty line still starts its own chapter. A line of spaces is not empty and stays in
        // the name.
        for (bool first = true; i < lines.size() && !lines[i].text.isEmpty()
                                && !lines[i].text.contains(ARROW);
             ++i, first = false) {
            note(i, ChapterLineOutcome::Kind::Part, chapter);
            if (!first)
                name.append(u'\n');
            name.append(lines[i].text);
        }
        reading.chapters.append(Chapter{ms_to_time(*start), unescaped(name)});
    }
    return reading;
}

QByteArray write_webvtt(const ChapterList &chapters, const ChapterWriteOptions &options)
{
    const auto timed = format_text::timed_in_order(chapters);
    QString text = QStringLiteral("WEBVTT\n");
    text.reserve(qsizetype(timed.size()) * 64 + text.size());
    for (size_t i = 0; i < timed.size(); ++i) {
        text += QLatin1Char('\n');
        text += format_text::clock_text(timed[i].ms);
        text += QStringLiteral(" --> ");
        // A cue needs an end: without the media's length, the last lasts a
        // second (missing_media_length says so beforehand).
        const auto end = format_text::chapter_end_ms(timed, i, options.media_length_ms);
        // For example, a last chapter at 61000 ms without a known end is written as ending at
        // 62000 ms.
        text += format_text::clock_text(end.value_or(timed[i].ms + 1000));
        text += QLatin1Char('\n');
        // Breaks become LF first so that the split finds each line and can skip the empty ones. An
        // empty name leaves a cue with just its timing line.
        const QString name = format_text::with_lf_breaks(timed[i].name);
        for (const QStringView line : QStringView(name).split(u'\n', Qt::SkipEmptyParts))
            text += escaped_text(line.toString()) + QLatin1Char('\n');
    }
    return text.toUtf8();
}

bool looks_like_webvtt(QStringView text)
{
    const QStringView body = format_text::without_bom(text);
    qsizetype end = 0;
    // Only the first line is looked at, ended by LF or CR, so the rest of a long text costs
    // nothing.
    while (end < body.size() && body[end] != u'\n' && body[end] != u'\r')
        ++end;
    return is_signature(body.first(end));
}

} // namespace sorvane
