/*
 * Turns an ffmpeg metadata text into chapters and a chapter list back into such a text. The reader
 * walks the body once, cutting it into logical lines that escaped breaks may continue, and gathers
 * the fields of the open section until the next "[" line or the end of the text closes it. Closing
 * is the step that appends a chapter, so times are scaled only when the whole section is known.
 * The first problem found ends the reading with a refusal. The writer sorts the chapters by time
 * and escapes their names so that the reader gets them back.
 */
#include "core/formats/ffmetadata_format.h"

#include "core/chapters/chapter_time.h"
#include "core/formats/format_text.h"

#include <algorithm>

namespace sorvane {

namespace {

// The digit after this prefix is not part of the test, so a header with another version number is
// taken too.
constexpr QLatin1StringView HEADER(";FFMETADATA");

bool is_line_end(QChar c)
{
    return c == u'\n' || c == u'\r';
}

// The text without its escapes: a backslash keeps the character after it (a
// line break after it, CR LF included, is one LF).
QString unescaped(QStringView raw)
{
    // A backslash that is the very last character has nothing to keep and stays in the text as
    // itself.
    QString text;
    text.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == u'\\' && i + 1 < raw.size()) {
            ++i;
            if (is_line_end(raw[i])) {
                // Both halves of an escaped CR LF are consumed here; otherwise the LF would be
                // appended as a second line break.
                if (raw[i] == u'\r' && i + 1 < raw.size() && raw[i + 1] == u'\n')
                    ++i;
                text.append(u'\n');
                continue;
            }
        }
        text.append(raw[i]);
    }
    return text;
}

// Where the first "=" that no backslash escapes stands, or -1.
qsizetype unescaped_equals(QStringView raw)
{
    // Skips the character after each backslash, whatever it is: in "a\=b=c" the "=" at index 2 is
    // passed over and 4 is returned.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == u'\\')
            ++i;
        else if (raw[i] == u'=')
            return i;
    }
    return -1;
}

// The fields of the section being read, replaced as a whole at each "[" line so that nothing
// carries over to the next. The line numbers and shown texts are kept because some refusals are
// found only when the section closes, lines after their cause.
struct Section {
    bool is_chapter = false;
    int line_number = 0;
    QString shown;
    std::optional<qint64> start;
    int start_line = 0;
    QString start_shown;
    // One over 1000000000, nanoseconds, holds until a TIMEBASE line replaces it: START=1500000000
    // alone is 1500 ms.
    qint64 numerator = 1;
    qint64 denominator = 1000000000;
    QString title;
};

} // namespace

QString ffmetadata::escaped(const QString &value)
{
    QString text;
    text.reserve(value.size() + 8);
    for (const QChar c : value) {
        // A lone CR is not escaped here, so a caller folds line breaks to LF first.
        if (c == u'=' || c == u';' || c == u'#' || c == u'\\' || c == u'\n')
            text.append(u'\\');
        text.append(c);
    }
    return text;
}

ChapterReading read_ffmetadata(QStringView text)
{
    const QStringView body = format_text::without_bom(text);
    if (!body.startsWith(HEADER)) {
        // The visitor stops after one line, so the refusal shows just the first line and not the
        // whole text.
        QStringView first = body;
        format_text::for_each_line(body, [&](int, QStringView line) {
            first = line;
            return false;
        });
        return refused(invalid_line(1, first.toString()));
    }
    ChapterReading reading;
    // A chapter needs a "[" of its own, so their count is enough room for all chapters.
    reading.chapters.reserve(body.count(u'[') + 1);
    Section section;
    // Ends the section being read: a chapter when it is one.
    const auto close_section = [&]() -> std::optional<ChapterTextRefusal> {
        // Also true of the initial empty section, so the first "[" line closes nothing.
        if (!section.is_chapter)
            return std::nullopt;
        if (!section.start)
            return refused_line(QStringLiteral("Chapter without START"), section.line_number,
                                section.shown);
        // Scaled here and not at the START line, because TIMEBASE may come after START in the
        // section.
        const auto ms = format_text::scaled_ms(*section.start, section.numerator, section.denominator);
        if (!ms)
            return invalid_time(section.start_line, section.start_shown);
        reading.chapters.append(Chapter{ms_to_time(*ms), section.title});
        return std::nullopt;
    };

    int line_number = 1;
    qsizetype pos = 0;
    bool header = true;
    while (pos < body.size()) {
        // One line as ffmpeg reads it: an escaped line break does not end it.
        const qsizetype start = pos;
        const int number = line_number;
        while (pos < body.size() && !is_line_end(body[pos])) {
            // Steps over the escaped character, so that a break after a backslash is counted as a
            // physical line but does not stop the scan.
            if (body[pos] == u'\\' && pos + 1 < body.size()) {
                ++pos;
                if (is_line_end(body[pos])) {
                    ++line_number;
                    if (body[pos] == u'\r' && pos + 1 < body.size() && body[pos + 1] == u'\n')
                        ++pos;
                }
            }
            ++pos;
        }
        const QStringView raw = body.sliced(start, pos - start);
        // False only for a last line that runs to the end of the text; line_number then still
        // names that line, which last_number below relies on.
        const bool ended_by_break = pos < body.size();
        if (ended_by_break) {
            ++line_number;
            if (body[pos] == u'\r' && pos + 1 < body.size() && body[pos + 1] == u'\n')
                ++pos;
            ++pos;
        }
        // What became of the line (every physical line of it when an
        // escaped line break continues it).
        const int last_number = ended_by_break ? line_number - 1 : line_number;
        // A line starting at 5 with one escaped break leaves line_number at 7 after its real end,
        // so last_number is 6 and both 5 and 6 get an outcome.
        const auto note = [&](ChapterLineOutcome::Kind kind, qsizetype chapter) {
            for (int n = number; n <= std::max(number, last_number); ++n)
                reading.lines.append(ChapterLineOutcome{n, kind, chapter, QString()});
        };
        // The open section's chapter is not appended until it closes, so the current size is
        // already the index it will have.
        const qsizetype chapter_index = reading.chapters.size();
        if (header) { // the ";FFMETADATA1" line
            header = false;
            note(ChapterLineOutcome::Kind::Structure, -1);
            continue;
        }
        // Trimmed only to classify the line; fields are cut from raw, which keeps the spaces
        // around a title.
        const QStringView line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#')) {
            note(ChapterLineOutcome::Kind::Structure, -1);
            continue;
        }
        if (line.startsWith(u'[')) {
            // Must run before section is replaced, since it reads the old one.
            if (auto refusal = close_section())
                return refused(std::move(*refusal));
            section = Section{};
            section.is_chapter = line == QLatin1StringView("[CHAPTER]");
            section.line_number = number;
            section.shown = line.toString();
            // Takes the size afresh: close_section may just have appended a chapter, which makes
            // chapter_index one too low for the new section.
            if (section.is_chapter)
                note(ChapterLineOutcome::Kind::Chapter, reading.chapters.size());
            else
                note(ChapterLineOutcome::Kind::Prose, -1);
            continue;
        }
        const qsizetype equals = unescaped_equals(raw);
        if (equals < 0)
            return refused(invalid_line(number, raw.toString()));
        if (!section.is_chapter) {
            // Global tags and stream sections: kept, not read.
            note(ChapterLineOutcome::Kind::Prose, -1);
            continue;
        }
        note(ChapterLineOutcome::Kind::Part, chapter_index);
        const QStringView raw_key = raw.first(equals);
        // Filled only for a key with a backslash; it is declared outside the condition because key
        // may be a view into it.
        QString unescaped_key;
        if (raw_key.contains(u'\\'))
            unescaped_key = unescaped(raw_key);
        const QStringView key = (unescaped_key.isNull() ? raw_key : QStringView(unescaped_key)).trimmed();
        const QStringView value = raw.sliced(equals + 1);
        if (key.compare(QLatin1StringView("TIMEBASE"), Qt::CaseInsensitive) == 0) {
            const QStringView base = value.trimmed();
            const qsizetype slash = base.indexOf(u'/');
            const auto numerator = slash < 0 ? std::nullopt : format_text::digits_value(base.first(slash));
            const auto denominator =
                slash < 0 ? std::nullopt : format_text::digits_value(base.sliced(slash + 1));
            // A zero denominator is refused here, before scaled_ms would divide by it; signs are
            // already refused, as digits_value takes digits only.
            if (!numerator || !denominator || *numerator == 0 || *denominator == 0)
                return refused(refused_line(QStringLiteral("Invalid time base"), number,
                                            raw.toString()));
            section.numerator = *numerator;
            section.denominator = *denominator;
        } else if (key.compare(QLatin1StringView("START"), Qt::CaseInsensitive) == 0) {
            section.start = format_text::digits_value(value.trimmed());
            section.start_line = number;
            section.start_shown = raw.toString();
            if (!section.start)
                return refused(invalid_time(number, raw.toString()));
        } else if (key.compare(QLatin1StringView("END"), Qt::CaseInsensitive) == 0) {
            // Checked for being a number and then dropped: a bad END refuses the text although the
            // value is not used.
            if (!format_text::digits_value(value.trimmed()))
                return refused(invalid_time(number, raw.toString()));
        } else if (key.compare(QLatin1StringView("title"), Qt::CaseInsensitive) == 0) {
            // A repeated title replaces the earlier one, and a section without any gives a chapter
            // with an empty name.
            section.title = unescaped(value);
        }
    }
    // No "[" line follows the last section, so without this call its chapter would be lost.
    if (auto refusal = close_section())
        return refused(std::move(*refusal));
    return reading;
}

QByteArray write_ffmetadata(const ChapterList &chapters, const ChapterWriteOptions &options)
{
    // The entries point into chapters, which stays alive for the whole call; chapter_end_ms looks
    // up each chapter's own end through them.
    const auto timed = format_text::timed_in_order(chapters);
    QString text = QStringLiteral(";FFMETADATA1\n");
    text.reserve(qsizetype(timed.size()) * 96 + text.size());
    for (size_t i = 0; i < timed.size(); ++i) {
        text += QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=");
        text += QString::number(timed[i].ms);
        // Without an end, ffmpeg ends the last chapter at the media's end.
        if (const auto end = format_text::chapter_end_ms(timed, i, options.media_length_ms)) {
            text += QStringLiteral("\nEND=");
            text += QString::number(*end);
        }
        text += QStringLiteral("\ntitle=");
        // Breaks become LF before escaping, as escaped knows LF only and a bare CR would end the
        // line when read back. The name "A=B", CR LF, "C" is written as "A\=B\", LF, "C".
        text += ffmetadata::escaped(format_text::with_lf_breaks(timed[i].name));
        text += QLatin1Char('\n');
    }
    return text.toUtf8();
}

bool looks_like_ffmetadata(QStringView text)
{
    // The same test as the first one in read_ffmetadata, so a text accepted here is not refused
    // there for its header.
    return format_text::without_bom(text).startsWith(HEADER);
}

} // namespace sorvane
