#pragma once

// What the chapter formats' readers and writers share: lines, numbers and
// clock times, chapters as milliseconds, names made fit for a format.

#include "core/chapters/chapter.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

namespace sorvane::format_text {

// Calls visit(line_number, line) for every line of text, numbered from 1;
// lines end at LF, CR LF or a lone CR. visit returns false to stop.
template <typename Visit>
void for_each_line(QStringView text, Visit &&visit)
{
    int line_number = 0;
    qsizetype start = 0;
    const qsizetype size = text.size();
    while (start <= size) {
        qsizetype end = start;
        while (end < size && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        ++line_number;
        if (!visit(line_number, text.sliced(start, end - start)))
            return;
        start = end + 1;
        if (end + 1 < size && text[end] == u'\r' && text[end + 1] == u'\n')
            ++start;
        if (start > size)
            return;
    }
}

// Lines in text: one more than its line ends (LF, CR LF and lone CR alike).
qsizetype line_count(QStringView text);

// The text without a byte-order mark at its start.
QStringView without_bom(QStringView text);

// The value of a run of ASCII digits; nothing when the view is empty, holds
// anything else or does not fit 64 bits.
std::optional<qint64> digits_value(QStringView digits);

// Milliseconds of a decimal fraction's digits, rounded half up: "5" is 500,
// "0416" is 42, "9996" is 1000. Nothing when they are not all ASCII digits
// or there are none.
std::optional<qint64> fraction_ms(QStringView digits);

// hours:minutes:seconds plus milliseconds, as milliseconds; nothing on
// overflow.
std::optional<qint64> clock_ms(qint64 hours, qint64 minutes, qint64 seconds, qint64 millis);

// value * numerator / denominator seconds as milliseconds, rounded half up;
// nothing on overflow or a denominator of zero.
std::optional<qint64> scaled_ms(qint64 value, qint64 numerator, qint64 denominator);

// "HH:MM:SS.mmm" with at least two hour digits: ms_to_time for ms >= 0.
QString clock_text(qint64 ms);

// "H:MM:SS" with an optional decimal fraction of a second after a point (any
// number of digits, rounded to the millisecond), white space around it
// allowed; minutes and seconds below 60. With two_digit_fields, minutes and
// seconds have exactly two digits; otherwise one or two.
std::optional<qint64> clock_time_ms(QStringView text, bool two_digit_fields);

// The namespace and local name of the first start element of an XML text (the
// prolog before it is short: only its first 4 KiB are read); nothing when the
// text does not start with markup.
struct XmlRoot {
    QString namespace_uri;
    QString name;
};
std::optional<XmlRoot> xml_root_element(QStringView text);

// One chapter of a list being written: its time in milliseconds and its name.
struct TimedChapter {
    qint64 ms = 0;
    QString name;
    const Chapter *chapter = nullptr; // the chapter in the list given
};

// The chapters in time order (stable), each time in milliseconds; a time
// that does not read counts as zero, as in sort_by_time.
std::vector<TimedChapter> timed_in_order(const ChapterList &chapters);

// Where chapter index of chapters ends: at its own end when it has one after
// its start, else at the next chapter's start; the last at the media's end
// when that is later; else nothing (the list does not say).
std::optional<qint64> chapter_end_ms(const std::vector<TimedChapter> &chapters, size_t index,
                                     std::optional<qint64> media_length_ms);

// The name on one line: each line break (LF, CR LF, lone CR) a space.
QString on_one_line(const QString &name);

// The name with CR LF and lone CR as LF.
QString with_lf_breaks(const QString &name);

// The name without the characters XML 1.0 cannot hold (control characters
// other than tab and line breaks, U+FFFE, U+FFFF, unpaired surrogates), CR
// LF and lone CR as LF.
QString fit_for_xml(const QString &name);

} // namespace sorvane::format_text
