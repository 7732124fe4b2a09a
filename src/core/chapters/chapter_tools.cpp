/*
 * Computes edits of a chapter list: shifting, stretching over two known points, filling in at a
 * fixed interval, renaming from a template, nudging one entry and dropping hidden ones. The input
 * list is never modified; an edit returns a new list together with a map from old rows to new
 * rows. Edits that move or add times first turn the whole list into milliseconds, change those
 * numbers with overflow checks, and let one shared step sort the result and write times back as
 * text. Renaming leaves times alone, so it neither reads them nor reorders anything. An edit that
 * cannot be done in full returns the list as it was with a sentence saying why, never a
 * half-applied result.
 */
#include "core/chapters/chapter_tools.h"

#include "core/chapters/chapter_time.h"
#include "core/mp4/mp4_chapter_rules.h"
#include "core/text/ascii.h"

#include <QSet>
#include <QtNumeric>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <numeric>
#include <vector>

namespace sorvane {

namespace {

// "chapter 3 "Intro" (00:01:00.000)": how messages name a chapter.
QString chapter_label(qsizetype row, const Chapter &chapter)
{
    // The name and time go in through one arg call, which substitutes both in a single pass. With
    // chained calls, a chapter named "%3" would have its own name replaced by the time.
    return QStringLiteral("chapter %1 \"%2\" (%3)").arg(row + 1).arg(chapter.name, chapter.time);
}

// For a sentence that starts with chapter_label, whose text begins in lower case.
QString capitalized(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

// The list as it is, every chapter in its row.
ChapterEdit unchanged(const ChapterList &chapters)
{
    ChapterEdit edit;
    edit.chapters = chapters;
    // The identity map, so a caller can follow its rows through new_rows whether or not the edit
    // was refused.
    edit.new_rows.resize(chapters.size());
    std::iota(edit.new_rows.begin(), edit.new_rows.end(), qsizetype(0));
    return edit;
}

ChapterEdit refused(const ChapterList &chapters, const QString &why)
{
    ChapterEdit edit = unchanged(chapters);
    edit.refusal = why;
    return edit;
}

// The time of every chapter in milliseconds, or the refusal that names the
// first whose time does not read.
struct Times {
    QList<qint64> ms;
    // When this is set, ms stops short of the row that failed, so it must be checked before ms is
    // indexed by row.
    QString refusal;
};

// One unreadable time refuses the whole list, even if its row is not being edited, because sorting
// needs a time for every chapter. sort_by_time is more lenient and counts such a time as zero.
Times read_times(const ChapterList &chapters)
{
    Times times;
    times.ms.reserve(chapters.size());
    for (qsizetype row = 0; row < chapters.size(); ++row) {
        const std::optional<qint64> ms = time_to_ms(chapters[row].time);
        if (!ms) {
            times.refusal = QStringLiteral("Chapter %1 \"%2\" has no valid time: \"%3\".")
                                .arg(row + 1)
                                .arg(chapters[row].name, chapters[row].time);
            return times;
        }
        times.ms.append(*ms);
    }
    return times;
}

// The list with the given times, sorted by them (stable); the chapters marked
// changed get their new time written out, the others keep their text.
ChapterEdit sorted_edit(const ChapterList &chapters, const QList<qint64> &ms,
                        const QList<bool> &changed)
{
    // order lists old rows by new place, and new_rows is its inverse. Times of 5000, 1000 and 3000
    // give an order of 1, 2, 0 and new_rows of 2, 0, 1.
    std::vector<qsizetype> order(size_t(chapters.size()));
    std::iota(order.begin(), order.end(), qsizetype(0));
    std::stable_sort(order.begin(), order.end(),
                     [&ms](qsizetype a, qsizetype b) { return ms[a] < ms[b]; });
    ChapterEdit edit;
    edit.chapters.reserve(chapters.size());
    edit.new_rows.resize(chapters.size());
    for (const qsizetype row : order) {
        // The size before the append is the place this chapter is about to take.
        edit.new_rows[row] = edit.chapters.size();
        Chapter chapter = chapters[row];
        // An untouched chapter keeps its own spelling: "1:05.5" stays so, and becomes
        // "00:01:05.500" only when marked changed.
        if (changed[row])
            chapter.time = ms_to_time(ms[row]);
        edit.chapters.append(std::move(chapter));
    }
    return edit;
}

// The valid rows among rows, each once, in list order.
QList<qsizetype> valid_rows(const ChapterList &chapters, const QList<qsizetype> &rows)
{
    QList<qsizetype> result;
    for (const qsizetype row : rows)
        if (row >= 0 && row < chapters.size())
            result.append(row);
    // std::unique drops only neighbouring duplicates, so the sort must come first. Without this a
    // row given twice would be shifted twice, or use up two numbers in a renaming.
    std::sort(result.begin(), result.end());
    result.erase(std::unique(result.begin(), result.end()), result.end());
    return result;
}

// num / den rounded to the nearest whole number, halves away from zero; den
// is not zero, and the quotient is not the one that overflows.
qint64 divide_rounded(qint64 num, qint64 den)
{
    // Division truncates toward zero, so the step below moves away from zero: 7 / 2 gives 3 with
    // remainder 1, and 1 >= 2 - 1 makes it 4; -7 / 2 goes from -3 to -4.
    qint64 quotient = num / den;
    const qint64 remainder = num % den;
    if (remainder != 0) {
        // Magnitudes are taken as unsigned because negating the most negative 64-bit value would
        // overflow.
        const quint64 r = remainder < 0 ? 0 - quint64(remainder) : quint64(remainder);
        const quint64 d = den < 0 ? 0 - quint64(den) : quint64(den);
        // Comparing with d - r avoids doubling r, which could overflow. The direction comes from
        // the operands, not the quotient, which has no sign when it is 0, as in -1 / 2.
        if (r >= d - r) // the remainder is at least half the divisor
            quotient += (num < 0) != (den < 0) ? -1 : 1;
    }
    return quotient;
}

// A name template, read into its pieces.
struct TemplatePiece {
    enum class Kind { Text, Number, Time, Name };
    Kind kind = Kind::Text;
    QString text;  // Text
    int width = 1; // Number: the least count of digits
};

// Returns an empty string when the template is good, otherwise the refusal. pieces may be null to
// check only; after a refusal it may hold the pieces read up to that point.
QString read_name_template(const QString &name_template, QList<TemplatePiece> *pieces)
{
    static const QString fields = QStringLiteral(
        "The fields are {n}, {nn}, {nnn}, {time} and {name}; a brace of the name itself is "
        "written twice: {{ or }}.");
    QString text;
    // Literal text gathers across doubled braces, so "a{{b" ends up as the single piece "a{b".
    const auto flush_text = [&] {
        if (!text.isEmpty() && pieces)
            pieces->append({TemplatePiece::Kind::Text, text});
        text.clear();
    };
    qsizetype pos = 0;
    while (pos < name_template.size()) {
        const QChar c = name_template[pos];
        const bool doubled = pos + 1 < name_template.size() && name_template[pos + 1] == c;
        if (c == u'}') {
            if (!doubled)
                return QStringLiteral("The \"}\" at character %1 closes no field. ").arg(pos + 1)
                       + fields;
            text.append(c);
            pos += 2;
            continue;
        }
        if (c != u'{') {
            text.append(c);
            ++pos;
            continue;
        }
        // Tested before looking for a closing brace, so "{{n}" reads as a literal "{" and "n",
        // after which the lone "}" at character 4 is refused.
        if (doubled) {
            text.append(c);
            pos += 2;
            continue;
        }
        const qsizetype close = name_template.indexOf(u'}', pos + 1);
        if (close < 0)
            return QStringLiteral("The \"{\" at character %1 opens a field that is never "
                                  "closed. ")
                       .arg(pos + 1)
                   + fields;
        // Everything up to the next "}" is the field, so "{}" and "{a{n}" are refused as unknown
        // fields, named "" and "a{n".
        const QString field = name_template.mid(pos + 1, close - pos - 1);
        TemplatePiece piece;
        if (field == QLatin1String("n") || field == QLatin1String("nn")
            || field == QLatin1String("nnn")) {
            piece.kind = TemplatePiece::Kind::Number;
            // The count of letters is the width: 7 is written "07" for {nn}, while 123 keeps all
            // its digits.
            piece.width = int(field.size());
        } else if (field == QLatin1String("time")) {
            piece.kind = TemplatePiece::Kind::Time;
        } else if (field == QLatin1String("name")) {
            piece.kind = TemplatePiece::Kind::Name;
        } else {
            return QStringLiteral("Unknown field {%1} in the name. ").arg(field) + fields;
        }
        // The literal text before the field must go in first, or the pieces would be out of order.
        flush_text();
        if (pieces)
            pieces->append(piece);
        pos = close + 1;
    }
    flush_text();
    return QString();
}

// Field values are inserted as they are and not read as template text again, so braces in a
// chapter's old name do no harm.
QString format_pieces(const QList<TemplatePiece> &pieces, int number, const Chapter &chapter)
{
    QString name;
    for (const TemplatePiece &piece : pieces) {
        switch (piece.kind) {
        case TemplatePiece::Kind::Text:
            name += piece.text;
            break;
        case TemplatePiece::Kind::Number:
            name += QString::number(number).rightJustified(piece.width, u'0');
            break;
        case TemplatePiece::Kind::Time:
            name += chapter.time;
            break;
        case TemplatePiece::Kind::Name:
            name += chapter.name;
            break;
        }
    }
    return name;
}

} // namespace

QList<qsizetype> all_rows(const ChapterList &chapters)
{
    return rows_from(chapters, 0);
}

// A negative first starts at row 0, and one past the end gives no rows.
QList<qsizetype> rows_from(const ChapterList &chapters, qsizetype first)
{
    QList<qsizetype> rows;
    for (qsizetype row = std::max(first, qsizetype(0)); row < chapters.size(); ++row)
        rows.append(row);
    return rows;
}

QList<qsizetype> rows_in_scope(const ChapterList &chapters, const QList<int> &selected,
                               ToolScope scope)
{
    switch (scope) {
    case ToolScope::All:
        break;
    case ToolScope::Selected:
        // Passed on in the order given and unchecked; shift_chapters and rename_chapters clean the
        // rows through valid_rows.
        return QList<qsizetype>(selected.begin(), selected.end());
    case ToolScope::FromSelected:
        if (selected.isEmpty())
            return {};
        // Starts from the first entry of selected, which is the topmost row only if the caller
        // keeps selected in ascending order.
        return rows_from(chapters, selected.first());
    }
    return all_rows(chapters);
}

// Accepts an optional sign, then either a time with a colon or plain seconds: "+1:30" is 90000 and
// "-1.5" is -1500. Anything else gives nothing.
std::optional<qint64> parse_time_amount(QStringView text)
{
    QStringView rest = text.trimmed();
    bool negative = false;
    if (rest.startsWith(u'+') || rest.startsWith(u'-')) {
        negative = rest.front() == u'-';
        rest = rest.sliced(1);
        // Refused here because time_to_ms trims its text and would otherwise accept "- 1:30".
        if (rest.isEmpty() || rest.front().isSpace())
            return std::nullopt;
    }
    if (rest.isEmpty())
        return std::nullopt;

    qint64 magnitude = 0;
    if (rest.contains(u':')) {
        // This form follows the rules of time_to_ms, which rounds a fraction longer than three
        // digits; the plain seconds below refuse one.
        const std::optional<qint64> time = time_to_ms(rest);
        if (!time)
            return std::nullopt;
        magnitude = *time;
    } else {
        // Seconds, then an optional point or comma and one to three decimals.
        qsizetype pos = 0;
        qint64 seconds = 0;
        while (pos < rest.size() && is_ascii_digit(rest[pos])) {
            if (qMulOverflow(seconds, qint64(10), &seconds)
                || qAddOverflow(seconds, qint64(rest[pos].unicode() - u'0'), &seconds))
                return std::nullopt;
            ++pos;
        }
        // Lets ".5" through as 500 ms while text with neither digits nor a separator is refused.
        const bool has_whole = pos > 0;
        qint64 millis = 0;
        if (pos < rest.size() && (rest[pos] == u'.' || rest[pos] == u',')) {
            ++pos;
            int decimals = 0;
            // The weight of the next decimal in milliseconds: ".25" adds 2 * 100 and 5 * 10,
            // giving 250.
            qint64 scale = 100;
            while (pos < rest.size() && is_ascii_digit(rest[pos])) {
                if (++decimals > 3)
                    return std::nullopt;
                millis += scale * (rest[pos].unicode() - u'0');
                scale /= 10;
                ++pos;
            }
            if (decimals == 0)
                return std::nullopt;
        } else if (!has_whole) {
            return std::nullopt;
        }
        // Anything left over, such as the "s" in "5s", refuses the amount.
        if (pos != rest.size())
            return std::nullopt;
        if (qMulOverflow(seconds, qint64(1000), &magnitude)
            || qAddOverflow(magnitude, millis, &magnitude))
            return std::nullopt;
    }
    // magnitude is never negative here, so negating it cannot overflow.
    return negative ? -magnitude : magnitude;
}

QString format_time_amount(qint64 amount_ms)
{
    // The magnitude of the most negative value does not fit: it is no amount
    // anyone types, and reads as the largest one.
    const qint64 magnitude = amount_ms == std::numeric_limits<qint64>::min()
                                 ? std::numeric_limits<qint64>::max()
                                 : std::abs(amount_ms);
    // Zero takes the plus sign; -1500 reads "-00:00:01.500".
    return (amount_ms < 0 ? QStringLiteral("-") : QStringLiteral("+")) + ms_to_time(magnitude);
}

ChapterEdit shift_chapters(const ChapterList &chapters, const QList<qsizetype> &rows,
                           qint64 amount_ms)
{
    const Times times = read_times(chapters);
    if (!times.refusal.isEmpty())
        return refused(chapters, times.refusal);
    // Moves are made on this copy, so a refusal at a later row leaves nothing of the earlier ones
    // behind.
    QList<qint64> ms = times.ms;
    QList<bool> changed(chapters.size(), false);
    for (const qsizetype row : valid_rows(chapters, rows)) {
        qint64 moved = 0;
        if (qAddOverflow(ms[row], amount_ms, &moved))
            return refused(chapters, QStringLiteral("Shifting by %1 would move %2 past the "
                                                    "largest time there is.")
                                         .arg(format_time_amount(amount_ms),
                                              chapter_label(row, chapters[row])));
        if (moved < 0)
            return refused(chapters, QStringLiteral("Shifting by %1 would put %2 before "
                                                    "00:00:00.000.")
                                         .arg(format_time_amount(amount_ms),
                                              chapter_label(row, chapters[row])));
        ms[row] = moved;
        changed[row] = true;
    }
    return sorted_edit(chapters, ms, changed);
}

// Puts every chapter on the straight line through the two points, those outside the points
// included: target + (time - old_first) * rise / run. If 60000 is to be 61000 and 120000 is to be
// 123000, run is 60000 and rise 62000, so a chapter at 90000 moves to 61000 + 31000 = 92000. The
// points may come in either order, since run and rise then both turn negative.
ChapterEdit fix_drift(const ChapterList &chapters, DriftPoint first, DriftPoint second)
{
    const auto valid = [&](qsizetype row) { return row >= 0 && row < chapters.size(); };
    if (!valid(first.row) || !valid(second.row))
        return refused(chapters, QStringLiteral("Choose two chapters of the list."));
    if (first.row == second.row)
        return refused(chapters, QStringLiteral("Choose two different chapters: the "
                                                "correction needs two points."));
    const Times times = read_times(chapters);
    if (!times.refusal.isEmpty())
        return refused(chapters, times.refusal);
    const qint64 old_first = times.ms[first.row];
    const qint64 old_second = times.ms[second.row];
    // Equal times would make run zero, and run is the divisor below.
    if (old_first == old_second)
        return refused(chapters,
                       QStringLiteral("Chapters %1 and %2 are both at %3: choose two chapters "
                                      "at different times.")
                           .arg(first.row + 1)
                           .arg(second.row + 1)
                           .arg(ms_to_time(old_first)));
    // The two points' spans, old and new, as the line's run and rise.
    qint64 run = 0;
    qint64 rise = 0;
    const bool overflow = qSubOverflow(old_second, old_first, &run)
                          || qSubOverflow(second.target_ms, first.target_ms, &rise);
    // A zero rise would put all chapters at one time, and opposite signs would reverse the list.
    // An overflow is left to the loop, as rise may not have been computed.
    if (!overflow && (rise == 0 || (rise < 0) != (run < 0)))
        return refused(chapters,
                       QStringLiteral("The new times must keep the order of the two chapters: "
                                      "%1 comes %2 %3.")
                           .arg(chapter_label(first.row, chapters[first.row]),
                                run > 0 ? QStringLiteral("before") : QStringLiteral("after"),
                                chapter_label(second.row, chapters[second.row])));

    QList<qint64> ms(chapters.size());
    for (qsizetype row = 0; row < chapters.size(); ++row) {
        qint64 offset = 0;
        qint64 product = 0;
        qint64 moved = 0;
        // Multiplying before dividing keeps the precision, at the price of a product that may
        // overflow. The most negative product over -1 is the one quotient that does not fit, so it
        // is caught before divide_rounded.
        if (overflow || qSubOverflow(times.ms[row], old_first, &offset)
            || qMulOverflow(offset, rise, &product)
            || (product == std::numeric_limits<qint64>::min() && run == -1)
            || qAddOverflow(first.target_ms, divide_rounded(product, run), &moved))
            return refused(chapters, QStringLiteral("The times are too large to correct."));
        if (moved < 0)
            return refused(chapters, QStringLiteral("The correction would put %1 before "
                                                    "00:00:00.000, at %2.")
                                         .arg(chapter_label(row, chapters[row]),
                                              format_time_amount(moved)));
        ms[row] = moved;
    }
    // All are marked changed, so even a chapter that did not move gets its time in canonical form.
    return sorted_edit(chapters, ms, QList<bool>(chapters.size(), true));
}

ChapterEdit chapters_every(const ChapterList &present, qint64 interval_ms, qint64 length_ms,
                           const QString &name_template)
{
    if (interval_ms <= 0)
        return refused(present, QStringLiteral("The time between chapters must be longer than "
                                               "0."));
    if (length_ms <= 0)
        return refused(present, QStringLiteral("The length must be longer than 0."));
    QList<TemplatePiece> pieces;
    if (const QString why = read_name_template(name_template, &pieces); !why.isEmpty())
        return refused(present, why);
    const Times times = read_times(present);
    if (!times.refusal.isEmpty())
        return refused(present, times.refusal);

    // Every multiple of the interval below the length, but those a present
    // chapter already stands on.
    QSet<qint64> taken;
    // A set, so two present chapters on the same multiple take away only one new chapter from the
    // count.
    for (const qint64 ms : times.ms)
        if (ms < length_ms && ms % interval_ms == 0)
            taken.insert(ms);
    // Multiples from 0 up to, but not including, the length: 600000 at every 300000 gives 599999 /
    // 300000 + 1 = 2, at 0 and 300000.
    const qint64 new_count = (length_ms - 1) / interval_ms + 1 - taken.size();
    const qint64 total = present.size() + new_count;
    // Checked before the loop, so a tiny interval over a long length is refused without first
    // building a huge list.
    if (total > MP4_MAX_CHAPTERS) {
        const QString span = QStringLiteral("Chapters every %1 up to %2")
                                 .arg(ms_to_time(interval_ms), ms_to_time(length_ms));
        const QString count =
            present.isEmpty()
                ? QStringLiteral("would make %1 chapters").arg(total)
                : QStringLiteral("would make %1 chapters with the %2 present ones")
                      .arg(total)
                      .arg(present.size());
        return refused(present, QStringLiteral("%1 %2; an MP4 file holds at most %3.")
                                    .arg(span, count)
                                    .arg(MP4_MAX_CHAPTERS));
    }

    ChapterList chapters = present;
    QList<qint64> ms = times.ms;
    int number = 0;
    for (qint64 at = 0; at < length_ms; at += interval_ms) {
        // A place already taken uses up no number, so the new chapters are numbered without gaps.
        if (!taken.contains(at)) {
            Chapter chapter{ms_to_time(at), QString()};
            // The chapter has its time but no name yet, so {time} is filled in and {name} adds
            // nothing.
            chapter.name = format_pieces(pieces, ++number, chapter);
            chapters.append(chapter);
            ms.append(at);
        }
        if (at > length_ms - interval_ms) // the next step would pass the length (or overflow)
            break;
    }
    // Present chapters keep their text; the new ones have theirs already.
    ChapterEdit edit = sorted_edit(chapters, ms, QList<bool>(chapters.size(), false));
    // The present chapters came first in the combined list, so cutting the map to their count
    // leaves exactly the rows the caller knows.
    edit.new_rows.resize(present.size());
    return edit;
}

QString name_template_refusal(const QString &name_template)
{
    return read_name_template(name_template, nullptr);
}

QString format_chapter_name(const QString &name_template, int number, const Chapter &chapter)
{
    QList<TemplatePiece> pieces;
    // The refusal is not looked at here, so check the template with name_template_refusal first; a
    // refused one yields only the pieces read before the fault.
    read_name_template(name_template, &pieces);
    return format_pieces(pieces, number, chapter);
}

ChapterEdit rename_chapters(const ChapterList &chapters, const QList<qsizetype> &rows,
                            const QString &name_template)
{
    QList<TemplatePiece> pieces;
    if (const QString why = read_name_template(name_template, &pieces); !why.isEmpty())
        return refused(chapters, why);
    ChapterEdit edit = unchanged(chapters);
    int number = 0;
    // Numbers follow list order, not the order of rows: for rows 5 and 2, row 2 gets number 1 and
    // row 5 number 2. {name} takes the name from the input list.
    for (const qsizetype row : valid_rows(chapters, rows))
        edit.chapters[row].name = format_pieces(pieces, ++number, chapters[row]);
    return edit;
}

NudgeEdit nudge_chapter(const ChapterList &chapters, qsizetype row, qint64 amount_ms)
{
    NudgeEdit nudge;
    const auto refuse = [&](const QString &why) {
        // Fills only the ChapterEdit part of the result; the row is then handed back as it came,
        // even when it is outside the list.
        static_cast<ChapterEdit &>(nudge) = refused(chapters, why);
        nudge.row = row;
        return nudge;
    };
    if (row < 0 || row >= chapters.size())
        return refuse(QStringLiteral("Choose a chapter of the list."));
    const Times times = read_times(chapters);
    if (!times.refusal.isEmpty())
        return refuse(times.refusal);
    QList<qint64> ms = times.ms;
    qint64 moved = 0;
    if (qAddOverflow(ms[row], amount_ms, &moved))
        return refuse(capitalized(QStringLiteral("%1 cannot move by %2.")
                                      .arg(chapter_label(row, chapters[row]),
                                           format_time_amount(amount_ms))));
    // Stops at zero where shift_chapters would refuse: a chapter at 300 nudged by -500 lands on 0.
    ms[row] = std::max(moved, qint64(0));
    QList<bool> changed(chapters.size(), false);
    changed[row] = true;
    static_cast<ChapterEdit &>(nudge) = sorted_edit(chapters, ms, changed);
    // The sort may carry the chapter past its neighbours; this is where it ended up, so a further
    // nudge can use it.
    nudge.row = nudge.new_rows[row];
    return nudge;
}

} // namespace sorvane

namespace sorvane {

// Keeps the visible chapters in their order and counts the others, so a caller can tell how many
// were left out.
VisibleChapters without_hidden(const ChapterList &chapters)
{
    VisibleChapters visible;
    visible.chapters.reserve(chapters.size());
    for (const Chapter &chapter : chapters) {
        if (chapter.hidden)
            ++visible.hidden;
        else
            visible.chapters.append(chapter);
    }
    return visible;
}

} // namespace sorvane
