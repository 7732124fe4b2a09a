/*
 * Reads and writes chapters kept as pairs of a time line and a name line that share a number. The
 * reader passes each line through ogm_line, gathers entries by number, and notes both the order of
 * the time lines and the entry each line belongs to. Chapters and line outcomes are built only
 * after the whole text is seen, because a name may come before its time. The line callback can
 * only stop the walk, so it leaves its refusal in a variable that is checked afterwards. Entries
 * hold views into the text until the chapters copy the names.
 */
#include "core/formats/ogm_format.h"

#include "core/chapters/chapter_time.h"
#include "core/formats/format_text.h"
#include "core/text/ascii.h"

#include <QHash>

namespace sorvane {

namespace {

using format_text::digits_value;

// Holds views into the line it was parsed from, so it must not outlive that text.
struct OgmLine {
    // Compared as text, so a number of any length works without overflow, and CHAPTER1 pairs with
    // CHAPTER001NAME.
    QStringView number; // without leading zeros ("" for 0)
    bool is_name = false;
    QStringView value;
};

// "CHAPTERnn=" or "CHAPTERnnNAME=" and its value; nothing for any other line.
std::optional<OgmLine> ogm_line(QStringView line)
{
    static constexpr QLatin1StringView chapter("CHAPTER");
    static constexpr QLatin1StringView name("NAME=");
    if (!line.startsWith(chapter, Qt::CaseInsensitive))
        return std::nullopt;
    qsizetype pos = chapter.size();
    const qsizetype digits_start = pos;
    while (pos < line.size() && is_ascii_digit(line[pos]))
        ++pos;
    if (pos == digits_start)
        return std::nullopt;
    OgmLine result;
    qsizetype number_start = digits_start;
    while (number_start < pos && line[number_start] == u'0')
        ++number_start;
    // For "CHAPTER010NAME=Intro" this is "10": the leading zero is dropped and the inner digits
    // stay.
    result.number = line.sliced(number_start, pos - number_start);
    // The "=" or "NAME=" must follow the digits directly; "CHAPTER01 =" with a space is no chapter
    // line.
    if (pos < line.size() && line[pos] == u'=') {
        result.value = line.sliced(pos + 1);
        return result;
    }
    if (line.sliced(pos).startsWith(name, Qt::CaseInsensitive)) {
        result.is_name = true;
        result.value = line.sliced(pos + name.size());
        return result;
    }
    return std::nullopt;
}

// H:MM:SS with an optional decimal fraction of a second.
std::optional<qint64> ogm_time_ms(QStringView text)
{
    return format_text::clock_time_ms(text, false);
}

} // namespace

ChapterReading read_ogm_chapters(QStringView text)
{
    struct Entry {
        qint64 ms = -1; // -1 until its time line is read
        QStringView name; // in text, which outlives the reading
        // 0 until a name line is read. This, and not an empty name, shows whether there was one,
        // so a second name line is refused even after an empty first.
        int name_line = 0;
        QStringView name_line_text;
    };
    QList<Entry> entries;
    QHash<QStringView, qsizetype> by_number;
    QList<qsizetype> time_order; // entries in the order of their time lines
    // An estimate of two lines per chapter, used only to reserve memory: 4 line feeds give 3.
    const qsizetype expected = text.count(u'\n') / 2 + 1;
    entries.reserve(expected);
    by_number.reserve(expected);
    time_order.reserve(expected);
    std::optional<ChapterTextRefusal> refusal;
    // Each line with the entry it belongs to (-1 for a blank one): its time
    // line starts the chapter, its name line is part of it.
    struct LineOf {
        int number = 0;
        qsizetype entry = -1;
        bool is_name = false;
    };
    QList<LineOf> line_entries;
    // Returning true goes on to the next line, false ends the walk.
    format_text::for_each_line(format_text::without_bom(text), [&](int number, QStringView raw) {
        const QStringView line = raw.trimmed();
        if (line.isEmpty()) {
            line_entries.append(LineOf{number});
            return true;
        }
        const auto parsed = ogm_line(line);
        if (!parsed) {
            refusal = invalid_line(number, line.toString());
            return false;
        }
        qsizetype index = by_number.value(parsed->number, -1);
        // Whichever line of a number comes first, time or name, creates the entry.
        if (index < 0) {
            index = entries.size();
            entries.append(Entry{});
            by_number.insert(parsed->number, index);
        }
        // The reference stays valid because nothing is added to entries after this point in the
        // callback.
        Entry &entry = entries[index];
        line_entries.append(LineOf{number, index, parsed->is_name});
        if (parsed->is_name) {
            if (entry.name_line != 0) {
                refusal = refused_line(QStringLiteral("Second name for one chapter"), number,
                                       line.toString());
                return false;
            }
            entry.name = parsed->value;
            entry.name_line = number;
            entry.name_line_text = line;
            return true;
        }
        if (entry.ms >= 0) {
            refusal = refused_line(QStringLiteral("Second time for one chapter"), number,
                                   line.toString());
            return false;
        }
        const auto ms = ogm_time_ms(parsed->value);
        if (!ms) {
            refusal = invalid_time(number, parsed->value.trimmed().toString());
            return false;
        }
        entry.ms = *ms;
        // A second time line is refused above, so an entry gets in here at most once.
        time_order.append(index);
        return true;
    });
    if (refusal)
        return refused(std::move(*refusal));
    // Can be checked only now, since a time may follow its name at any distance. Entries are in
    // the order of first mention, so the refusal names the earliest such chapter.
    for (const Entry &entry : entries)
        if (entry.ms < 0)
            return refused(refused_line(QStringLiteral("Chapter name without a time"),
                                        entry.name_line, entry.name_line_text.toString()));
    ChapterReading reading;
    reading.chapters.reserve(time_order.size());
    // Maps an entry to its chapter. For the lines CHAPTER02NAME, CHAPTER01, CHAPTER02 the entries
    // are 2 and 1, time_order is 1, 0, and this becomes 1, 0.
    QList<qsizetype> chapter_of_entry(entries.size(), -1);
    for (const qsizetype index : time_order) {
        chapter_of_entry[index] = reading.chapters.size();
        reading.chapters.append(Chapter{ms_to_time(entries[index].ms), entries[index].name.toString()});
    }
    reading.lines.reserve(line_entries.size());
    // Done after the chapters are built, because a name line above its time line has no chapter
    // index until then.
    for (const LineOf &line : line_entries) {
        ChapterLineOutcome outcome;
        outcome.line_number = line.number;
        if (line.entry < 0) {
            outcome.kind = ChapterLineOutcome::Kind::Structure;
        } else {
            outcome.kind = line.is_name ? ChapterLineOutcome::Kind::Part
                                        : ChapterLineOutcome::Kind::Chapter;
            outcome.chapter = chapter_of_entry[line.entry];
        }
        reading.lines.append(outcome);
    }
    return reading;
}

QByteArray write_ogm_chapters(const ChapterList &chapters, const ChapterWriteOptions &)
{
    const auto timed = format_text::timed_in_order(chapters);
    // All labels share one width: two digits up to 99 chapters, three from 100, where the first is
    // CHAPTER001.
    const int width = std::max(2, int(QString::number(qsizetype(timed.size())).size()));
    QString text;
    text.reserve(qsizetype(timed.size()) * 64);
    int number = 0;
    for (const auto &chapter : timed) {
        const QString label = QStringLiteral("CHAPTER%1").arg(++number, width, 10, QLatin1Char('0'));
        text += label + QLatin1Char('=') + format_text::clock_text(chapter.ms) + QLatin1Char('\n');
        // A line break left in a name would start a line that the reader refuses.
        text += label + QStringLiteral("NAME=") + format_text::on_one_line(chapter.name)
                + QLatin1Char('\n');
    }
    return text.toUtf8();
}

bool looks_like_ogm_chapters(QStringView text)
{
    bool found = false;
    format_text::for_each_line(format_text::without_bom(text), [&](int, QStringView line) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty())
            return true;
        // The first line that is not blank decides and ends the walk; text with blank lines only
        // leaves found false.
        found = ogm_line(trimmed).has_value();
        return false;
    });
    return found;
}

} // namespace sorvane
