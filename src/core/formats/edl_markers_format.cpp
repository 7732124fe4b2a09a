/*
 * Reads the markers of an EDL as chapters, from "* LOC:" locator lines and from "|C: |M: |D:"
 * comments that follow an event. The text does not state its frame rate, so the work is done in
 * two passes: the first collects marks with their raw timecodes and notes the highest frame
 * number, any drop-frame sign and the earliest hour. The second derives a rate and a starting hour
 * from these and converts every mark. Notes in the result tell the user what was assumed. The
 * first refusal discards everything read so far.
 */
#include "core/formats/edl_markers_format.h"

#include "core/chapters/chapter_time.h"
#include "core/formats/format_text.h"
#include "core/text/ascii.h"

#include <QStringList>

#include <algorithm>

namespace sorvane {

namespace {

using format_text::digits_value;

// A timecode as written: hours, minutes, seconds and frames.
struct Timecode {
    qint64 hours = 0, minutes = 0, seconds = 0, frames = 0;
    bool drop = false; // ";" before the frames
};

std::optional<Timecode> timecode(QStringView text)
{
    // Three separators and three two-digit parts take 9 characters, which leaves 2 to 5 digits for
    // the hours.
    if (text.size() < 11 || text.size() > 14)
        return std::nullopt;
    const QList<QStringView> parts = [&] {
        QList<QStringView> out;
        qsizetype start = 0;
        // Runs one step past the end so that the last part, which has no separator after it, is
        // added too.
        for (qsizetype i = 0; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == u':' || text[i] == u';' || text[i] == u'.') {
                out.append(text.sliced(start, i - start));
                start = i + 1;
            }
        }
        return out;
    }();
    if (parts.size() != 4)
        return std::nullopt;
    Timecode tc;
    const auto hours = digits_value(parts[0]);
    const auto minutes = digits_value(parts[1]);
    const auto seconds = digits_value(parts[2]);
    const auto frames = digits_value(parts[3]);
    // Frames are accepted up to 59, because the rate is not known yet when a timecode is read.
    if (!hours || !minutes || !seconds || !frames || parts[1].size() != 2 || parts[2].size() != 2
        || parts[3].size() != 2 || *minutes >= 60 || *seconds >= 60 || *frames >= 60)
        return std::nullopt;
    tc = Timecode{*hours, *minutes, *seconds, *frames, text.contains(u';')};
    return tc;
}

bool is_timecode(QStringView word)
{
    return timecode(word).has_value();
}

// The words of a line, split at white space.
QList<QStringView> words_of(QStringView line)
{
    // Runs of white space count as one gap, so no empty words come out and a blank line gives an
    // empty list.
    QList<QStringView> words;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i].isSpace())
            ++i;
        const qsizetype start = i;
        while (i < line.size() && !line[i].isSpace())
            ++i;
        if (i > start)
            words.append(line.sliced(start, i - start));
    }
    return words;
}

// An event: its number first, four timecodes last (source in and out,
// record in and out); the record-in.
std::optional<QStringView> event_record_in(QStringView line)
{
    const QList<QStringView> words = words_of(line);
    // Seven words are a number, at least two columns and four timecodes. The number needs three or
    // more characters, as in "001".
    if (words.size() < 7 || !digits_value(words[0]) || words[0].size() < 3)
        return std::nullopt;
    const qsizetype n = words.size();
    for (qsizetype i = n - 4; i < n; ++i)
        if (!is_timecode(words[i]))
            return std::nullopt;
    // The last four words are source in, source out, record in, record out, so the third of them
    // is at n - 2: with 8 words the timecodes are words 4 to 7 and this is word 6.
    return words[n - 2];
}

const char *const LOCATOR_COLORS[] = {"RED", "GREEN", "BLUE", "CYAN", "MAGENTA", "YELLOW",
                                      "BLACK", "WHITE", "ORANGE", "PURPLE", "PINK"};

// Case matters: "RED" is a colour, while "Red" stays part of the locator's name.
bool is_locator_color(QStringView word)
{
    for (const char *color : LOCATOR_COLORS)
        if (word == QLatin1StringView(color))
            return true;
    return false;
}

// " |C:ResolveColorBlue |M:Name |D:1": the marker comment's fields.
struct MarkerComment {
    QString color;
    QString name;
    std::optional<qint64> duration_frames;
};

std::optional<MarkerComment> marker_comment(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    if (!trimmed.startsWith(u'|'))
        return std::nullopt;
    MarkerComment comment;
    bool named = false;
    // Fields start at " |X:"; a name may hold "|" itself.
    QList<std::pair<QChar, qsizetype>> starts;
    // The "|" must open the line or follow a space, so "A|B" in a name is not split. In
    // "|C:ResolveColorBlue |M:Intro |D:1" fields start at 0, 20 and 29.
    for (qsizetype i = 0; i + 2 < trimmed.size(); ++i)
        if (trimmed[i] == u'|' && (i == 0 || trimmed[i - 1] == u' ') && trimmed[i + 2] == u':')
            starts.append({trimmed[i + 1], i});
    for (qsizetype k = 0; k < starts.size(); ++k) {
        // Skips the three characters "|X:". A value runs up to the next field's "|" and so
        // includes the space before it, which is why each value is trimmed.
        const qsizetype begin = starts[k].second + 3;
        const qsizetype end = k + 1 < starts.size() ? starts[k + 1].second : trimmed.size();
        const QStringView value = trimmed.sliced(begin, std::max<qsizetype>(end - begin, 0));
        switch (starts[k].first.unicode()) {
        case u'M':
            comment.name = value.trimmed().toString();
            named = true;
            break;
        case u'C':
            comment.color = value.trimmed().toString();
            break;
        case u'D':
            comment.duration_frames = digits_value(value.trimmed());
            break;
        default:
            break;
        }
    }
    // The M field makes the line a marker. An empty one is enough and gives a marker without a
    // name, whereas C or D alone do not count.
    if (!named)
        return std::nullopt;
    return comment;
}

// Holds the timecode as written, since it cannot become milliseconds before the whole text has
// been seen.
struct Mark {
    int line_number = 0;
    int event_line = 0; // the event a marker comment follows; 0 for a locator
    Timecode time;
    QString name;
    QString color;
    qint64 duration_frames = 0;
};

// Timecode to milliseconds at a frame rate: nominal frames a second, drop
// frame or not.
std::optional<qint64> timecode_ms(const Timecode &tc, qint64 fps, bool drop_frame, qint64 less_hours)
{
    qint64 total_minutes = 0;
    qint64 frames = 0;
    // less_hours comes off before anything is multiplied, and every step is checked for overflow.
    if (qMulOverflow(tc.hours - less_hours, qint64(60), &total_minutes)
        || qAddOverflow(total_minutes, tc.minutes, &total_minutes))
        return std::nullopt;
    qint64 seconds = 0;
    if (qMulOverflow(total_minutes, qint64(60), &seconds) || qAddOverflow(seconds, tc.seconds, &seconds)
        || qMulOverflow(seconds, fps, &frames) || qAddOverflow(frames, tc.frames, &frames))
        return std::nullopt;
    if (frames < 0)
        return std::nullopt;
    if (drop_frame) {
        // 29.97 drop frame: frame numbers 0 and 1 are left out of every
        // minute but each tenth; each frame lasts 1001/30 ms.
        frames -= 2 * (total_minutes - total_minutes / 10);
        // Example: 00:01:00;02 is number 1802; one minute has passed that is no tenth, so 2 come
        // off and 1800 frames give 60060 ms. Taking off whole hours beforehand does not disturb
        // this, as an hour holds exactly six tenth minutes.
        return format_text::scaled_ms(frames, 1001, 30000);
    }
    // At 25 frames a second, 00:00:10:12 is frame 262, or 10480 ms.
    return format_text::scaled_ms(frames, 1, fps);
}

} // namespace

ChapterReading read_edl_markers(QStringView text)
{
    ChapterReading reading;
    QList<Mark> marks;
    bool says_drop_frame = false;
    bool drop_timecodes = false;
    qint64 highest_frame = 0;
    std::optional<qint64> earliest_hours;
    // The last event's line and record-in, for a marker comment after it.
    int last_event_line = 0;
    std::optional<Timecode> last_event_in;
    // Called for locator times and for the record-in of events. Source timecodes are left out, so
    // their hours and frame numbers do not influence the starting hour or the rate.
    const auto saw = [&](const Timecode &tc) {
        highest_frame = std::max(highest_frame, tc.frames);
        drop_timecodes = drop_timecodes || tc.drop;
        earliest_hours = std::min(earliest_hours.value_or(tc.hours), tc.hours);
    };
    std::optional<ChapterTextRefusal> refusal;
    format_text::for_each_line(format_text::without_bom(text), [&](int number, QStringView raw) {
        const QStringView line = raw.trimmed();
        ChapterLineOutcome outcome{number, ChapterLineOutcome::Kind::Prose, -1, QString()};
        if (line.isEmpty() || line.startsWith(QLatin1StringView("TITLE:"))) {
            outcome.kind = ChapterLineOutcome::Kind::Structure;
        } else if (line.startsWith(QLatin1StringView("FCM:"))) {
            outcome.kind = ChapterLineOutcome::Kind::Structure;
            const QStringView mode = line.sliced(4).trimmed();
            // A later FCM line replaces what an earlier one said. A ";" in a timecode counts
            // separately, through drop_timecodes.
            says_drop_frame = mode.compare(QLatin1StringView("DROP FRAME"), Qt::CaseInsensitive) == 0;
        } else if (line.startsWith(u'*') && line.sliced(1).trimmed().startsWith(QLatin1StringView("LOC:"))) {
            // Only "*" and white space can stand before LOC, so the first colon on the line is the
            // one after it.
            const QStringView rest = line.sliced(line.indexOf(u':') + 1).trimmed();
            QList<QStringView> words = words_of(rest);
            const auto tc = words.isEmpty() ? std::nullopt : timecode(words[0]);
            if (!tc) {
                refusal = invalid_time(number, words.isEmpty() ? rest.toString() : words[0].toString());
                return false;
            }
            saw(*tc);
            Mark mark{number, 0, *tc, QString(), QString(), 0};
            QStringView name = rest.sliced(words[0].size()).trimmed();
            // "01:00:10:00 RED Intro" gives the colour RED and the name "Intro". If the second
            // word is no known colour, it stays in the name.
            if (words.size() > 1 && is_locator_color(words[1])) {
                mark.color = words[1].toString();
                name = name.sliced(words[1].size()).trimmed();
            }
            mark.name = name.toString();
            outcome.kind = ChapterLineOutcome::Kind::Chapter;
            // The index is the mark's place in the list, read before the append. It holds for the
            // chapters too, because the loop at the end adds one chapter per mark in the same
            // order.
            outcome.chapter = marks.size();
            marks.append(std::move(mark));
        } else if (const auto comment = marker_comment(line)) {
            if (!last_event_in) {
                refusal = refused_line(QStringLiteral("Marker without an event before it"), number,
                                       line.toString());
                return false;
            }
            Mark mark{number, last_event_line, *last_event_in, comment->name, comment->color,
                      comment->duration_frames.value_or(0)};
            outcome.kind = ChapterLineOutcome::Kind::Part;
            outcome.chapter = marks.size();
            // The event line gives the marker's time: it starts the chapter
            // (each line has its outcome, in order).
            reading.lines[last_event_line - 1] = ChapterLineOutcome{
                last_event_line, ChapterLineOutcome::Kind::Chapter, marks.size(), QString()};
            marks.append(std::move(mark));
            // An event lends its time to one marker comment. Another marker comment before the
            // next event finds nothing here and is refused.
            last_event_in.reset();
        } else if (const auto record_in = event_record_in(line)) {
            // event_record_in has already checked this word as a timecode, so tc holds a value.
            const auto tc = timecode(*record_in);
            saw(*tc);
            last_event_line = number;
            last_event_in = tc;
        }
        // One outcome is added per line, in order. The event line's outcome is looked up above by
        // its line number less 1, which depends on this.
        reading.lines.append(outcome);
        return true;
    });
    if (refusal)
        return refused(std::move(*refusal));
    // Either sign is enough: the FCM line, or a ";" in any timecode that was counted.
    const bool drop_frame = says_drop_frame || drop_timecodes;
    // Picks the lowest of the rates 25, 30 and 60 that has room for the highest frame number: 24
    // gives 25, 29 gives 30, 30 gives 60.
    const qint64 fps = drop_frame ? 30 : highest_frame >= 30 ? 60 : highest_frame >= 25 ? 30 : 25;
    // With 01 as the earliest hour, a mark at 01:00:10:00 starts at 10 seconds instead of an hour
    // later.
    const qint64 less_hours = earliest_hours.value_or(0);
    for (const Mark &mark : marks) {
        const auto start = timecode_ms(mark.time, fps, drop_frame, less_hours);
        if (!start)
            return refused(invalid_time(mark.line_number, QStringLiteral("%1:%2:%3:%4")
                                                              .arg(mark.time.hours, 2, 10, QLatin1Char('0'))
                                                              .arg(mark.time.minutes, 2, 10, QLatin1Char('0'))
                                                              .arg(mark.time.seconds, 2, 10, QLatin1Char('0'))
                                                              .arg(mark.time.frames, 2, 10, QLatin1Char('0'))));
        Chapter chapter{ms_to_time(*start), mark.name};
        // A marker one frame long marks a point; a longer one a stretch.
        if (mark.duration_frames > 1) {
            // A duration is a plain count of frames, not a timecode, so it is scaled without the
            // drop-frame correction: 50 frames at 25 a second are 2000 ms.
            const auto length = drop_frame ? format_text::scaled_ms(mark.duration_frames, 1001, 30000)
                                           : format_text::scaled_ms(mark.duration_frames, 1, fps);
            qint64 end = 0;
            // If the end cannot be represented, the chapter keeps its start and has no end.
            if (length && !qAddOverflow(*start, *length, &end))
                chapter.end = ms_to_time(end);
        }
        if (!mark.color.isEmpty())
            chapter.origin.fields.insert(QStringLiteral("color"), mark.color);
        reading.chapters.append(std::move(chapter));
    }
    // Without marks no time was converted, so there is nothing to explain.
    if (!marks.isEmpty()) {
        if (drop_frame)
            reading.notes.append(QStringLiteral("Timecodes read at 29.97 frames a second, drop frame."));
        else
            reading.notes.append(
                QStringLiteral("Timecodes read at %1 frames a second: the EDL does not say its frame "
                               "rate%2.")
                    .arg(fps)
                    .arg(fps == 25 ? QStringLiteral(" (no frame number above 24)")
                                   : QStringLiteral(" (frame numbers up to %1)").arg(highest_frame)));
        if (less_hours > 0)
            reading.notes.append(QStringLiteral("Times counted from %1:00:00:00, where the timeline "
                                                "starts.")
                                     .arg(less_hours, 2, 10, QLatin1Char('0')));
    }
    return reading;
}

// The first line with content must be a TITLE or FCM line, and an FCM line or an event must be
// found. An opening FCM line meets both at once; after a TITLE line the walk goes on until one of
// them turns up.
bool looks_like_edl(QStringView text)
{
    bool first_fits = false;
    bool seen_first = false;
    bool has_body = false;
    format_text::for_each_line(format_text::without_bom(text), [&](int, QStringView raw) {
        const QStringView line = raw.trimmed();
        if (line.isEmpty())
            return true;
        const bool fcm = line.startsWith(QLatin1StringView("FCM:"));
        if (!seen_first) {
            seen_first = true;
            first_fits = fcm || line.startsWith(QLatin1StringView("TITLE:"));
            if (!first_fits)
                return false;
        }
        has_body = fcm || event_record_in(line).has_value();
        return !has_body;
    });
    return first_fits && has_body;
}

} // namespace sorvane
