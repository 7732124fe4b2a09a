#pragma once

// Edits of a whole chapter list that the Creator's tools make: shift, drift
// correction, chapters at a fixed interval, names from a template, and the
// nudge of one chapter. Each is a pure function: it gives the new list, or
// refuses with a sentence for the user that names the first chapter the edit
// would break, and then leaves the list as it was.
//
// Rows are indexes into the list as given (0-based); messages count chapters
// from 1, as the window shows them. Every edited list is sorted by time,
// chapters at the same time in the order they had. A time the edit changes is
// written as "HH:MM:SS.mmm"; the others keep their text. A chapter whose time
// does not read refuses every edit that needs its time.

#include "core/chapters/chapter.h"

#include <QList>
#include <QString>

#include <optional>

namespace sorvane {

// What an edit gives.
struct ChapterEdit {
    // The edited list; on a refusal, the list as given.
    ChapterList chapters;
    // For each row of the list as given, its row in chapters (the chapters an
    // edit adds have no entry), so that a view can keep its selection.
    QList<qsizetype> new_rows;
    // Why the edit was refused, in the user's words; empty when it was made.
    QString refusal;

    bool ok() const { return refusal.isEmpty(); }
};

// The rows of every chapter, and of the chapters from first on, for the
// tools that take a set of rows.
QList<qsizetype> all_rows(const ChapterList &chapters);
QList<qsizetype> rows_from(const ChapterList &chapters, qsizetype first);

// Which chapters a tool works on.
enum class ToolScope {
    All,          // every chapter
    Selected,     // the selected chapters
    FromSelected, // the first selected chapter and every later one
};

// The rows a scope names, given the selected rows (ascending): none for
// Selected and FromSelected without a selection.
QList<qsizetype> rows_in_scope(const ChapterList &chapters, const QList<int> &selected,
                               ToolScope scope);

// An amount of time as the user types it for a shift or a nudge: an optional
// sign ("+" or "-"; none is forward), then either
//   - a time as the chapter time reader reads it ("1:30", "00:00:02.000"), or
//   - whole seconds with an optional decimal fraction of at most three digits
//     after a point or a comma ("90", "0.250", "1,5" is 1.5 s),
// with white space allowed around it but not after the sign. Nothing for any
// other text (units, a fourth decimal, a sign alone, an empty text).
std::optional<qint64> parse_time_amount(QStringView text);

// A signed amount as the tools show it: "+00:01:30.000", "-00:00:00.250".
QString format_time_amount(qint64 amount_ms);

// Moves the chapters at rows by amount_ms (negative: earlier). Refused when a
// chapter would come before 00:00:00.000, naming the first in list order that
// would. Rows outside the list are ignored; a row given twice moves once.
ChapterEdit shift_chapters(const ChapterList &chapters, const QList<qsizetype> &rows,
                           qint64 amount_ms);

// Drift correction: two chapters (by row) and the times where each really
// belongs. Every chapter is mapped by the straight line through the two points
// (an offset and a stretch): new = target_a + (old - old_a) * (target_b -
// target_a) / (old_b - old_a), rounded to the millisecond, halves away from
// zero. The two chapters land on their targets exactly.
//
// Refused when the two chapters are the same or at the same time (no line goes
// through them), when the targets do not keep their order (a stretch of zero or
// below would put every chapter on one time or turn the list round), and when a
// chapter would come before 00:00:00.000 (the first such is named).
struct DriftPoint {
    qsizetype row = 0;
    qint64 target_ms = 0;
};
ChapterEdit fix_drift(const ChapterList &chapters, DriftPoint first, DriftPoint second);

// The name a new chapter gets when none is given.
inline constexpr const char *DEFAULT_CHAPTER_NAME_TEMPLATE = "Chapter {n}";

// Chapters every interval_ms from 00:00:00.000 up to length_ms, the length
// itself excluded (a length that is a multiple of the interval gets no chapter
// at its end), named from name_template (see format_chapter_name; {n} counts
// the new chapters from 1, {name} is empty). They are merged into present in
// time order; where a present chapter already stands at a time, it stays and
// no new one is made there. Refused when the interval or the length is not
// above zero, or when the list would hold more chapters than an MP4 file can
// (MP4_MAX_CHAPTERS), saying how many it would hold.
ChapterEdit chapters_every(const ChapterList &present, qint64 interval_ms, qint64 length_ms,
                           const QString &name_template = QLatin1String(DEFAULT_CHAPTER_NAME_TEMPLATE));

// Name templates: text with fields in braces, replaced per chapter:
//   {n}    the chapter's number, from 1, in list order among the chapters named
//   {nn}   the same at least two digits wide, zero-padded ("07"); {nnn}: three
//   {time} the chapter's time as the list shows it ("00:01:30.000")
//   {name} the chapter's present name
// A brace of the name itself is doubled: "{{" gives "{", "}}" gives "}".
// Why the template cannot be used ("Unknown field {x} ..."), or an empty text.
QString name_template_refusal(const QString &name_template);
// The name for one chapter; the template must have no refusal.
QString format_chapter_name(const QString &name_template, int number, const Chapter &chapter);

// Names the chapters at rows from the template (all_rows() for every
// chapter), numbered in list order whatever the order of rows. Refused, and
// nothing renamed, when the template has a refusal. Rows outside the list are
// ignored; the order of the list does not change.
ChapterEdit rename_chapters(const ChapterList &chapters, const QList<qsizetype> &rows,
                            const QString &name_template);

// Moves the chapter at row by amount_ms. A move below 00:00:00.000 stops at
// 00:00:00.000 (a nudge is a small step pressed repeatedly: the earliest time
// is what it asks for then). The list stays sorted: a chapter moved onto
// another's time stays on the side it came from. Refused for a row outside
// the list or a time that does not read. row: where the chapter went (on a
// refusal, the row given).
struct NudgeEdit : ChapterEdit {
    qsizetype row = -1;
};
NudgeEdit nudge_chapter(const ChapterList &chapters, qsizetype row, qint64 amount_ms);

// The chapters an MP4 file gets: the list without its hidden chapters, and
// how many were left out (for the status line).
struct VisibleChapters {
    ChapterList chapters;
    qsizetype hidden = 0;
};
VisibleChapters without_hidden(const ChapterList &chapters);

} // namespace sorvane
