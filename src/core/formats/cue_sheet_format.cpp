/*
 * Turns the text of a CUE sheet into chapters, and tells whether a text looks like one. The reader
 * goes through the lines once, holding one open track that TITLE and INDEX lines fill in. The next
 * TRACK line, or the end of the text, closes that track and makes it a chapter. The first refusal
 * stops the walk and replaces the whole result, so a partly read sheet is not returned. Alongside
 * the chapters, an outcome per line records which chapter the line belongs to.
 */
#include "core/formats/cue_sheet_format.h"

#include "core/chapters/chapter_time.h"
#include "core/formats/format_text.h"

namespace sorvane {

namespace {

using format_text::digits_value;

// The command word of a line and what follows it.
struct Command {
    QStringView word;
    QStringView rest;
};

// Splits at the first white space; a line without any gives an empty rest. Callers apply it again
// to the rest to peel off the next word: "TRACK 01 AUDIO" gives "TRACK" and "01 AUDIO", then "01".
Command command_of(QStringView line)
{
    qsizetype gap = 0;
    while (gap < line.size() && !line[gap].isSpace())
        ++gap;
    return {line.first(gap), line.sliced(gap).trimmed()};
}

bool is(QStringView word, QLatin1StringView name)
{
    return word.compare(name, Qt::CaseInsensitive) == 0;
}

// A quoted string without its quotes (to the last quote on the line), or the
// text as it stands.
QString unquoted(QStringView text)
{
    if (text.size() >= 2 && text.front() == u'"') {
        const qsizetype last = text.lastIndexOf(u'"');
        // An opening quote with no second one leaves last at 0, and the text is then kept with its
        // quote.
        if (last > 0)
            return text.sliced(1, last - 1).toString();
    }
    return text.toString();
}

// mm:ss:ff, minutes any number of digits.
std::optional<qint64> cue_time_ms(QStringView time)
{
    const qsizetype first = time.indexOf(u':');
    // A missing first colon also yields -1 here, so the one test below covers both colons.
    const qsizetype second = first < 0 ? -1 : time.indexOf(u':', first + 1);
    if (second < 0)
        return std::nullopt;
    const QStringView seconds_text = time.sliced(first + 1, second - first - 1);
    const QStringView frames_text = time.sliced(second + 1);
    const auto minutes = digits_value(time.first(first));
    const auto seconds = digits_value(seconds_text);
    const auto frames = digits_value(frames_text);
    // Frames stop at 74, since 75 make a second. Rounding example: 1 frame is 41 / 3 = 13 ms, 2
    // frames are 81 / 3 = 27 ms, 74 frames are 2961 / 3 = 987 ms.
    if (!minutes || !seconds || !frames || seconds_text.size() > 2 || frames_text.size() > 2
        || *seconds >= 60 || *frames >= 75)
        return std::nullopt;
    // A frame is 1/75 s: 40/3 ms, rounded to the nearest.
    return format_text::clock_ms(0, *minutes, *seconds, (*frames * 40 + 1) / 3);
}

bool is_cue_command(QStringView word)
{
    for (const char *name : {"REM", "FILE", "TITLE", "PERFORMER", "CATALOG", "CDTEXTFILE",
                             "SONGWRITER", "TRACK"})
        if (is(word, QLatin1StringView(name)))
            return true;
    return false;
}

} // namespace

ChapterReading read_cue_sheet(QStringView text)
{
    struct Track {
        int line_number = 0;
        QString shown;
        QString number;
        std::optional<qint64> start_ms;
        std::optional<QString> title;
    };
    ChapterReading reading;
    // A guess at three lines a track (TRACK, TITLE, INDEX); it affects allocation, not the result.
    reading.chapters.reserve(text.count(u'\n') / 3 + 1);
    std::optional<Track> track;
    std::optional<ChapterTextRefusal> refusal;
    int files = 0;
    // Moves the open track into the chapters. With no track open it succeeds and does nothing,
    // which is what the first TRACK line needs. On failure the refusal names the line of the track
    // itself, not the line that closed it.
    const auto close_track = [&]() -> bool {
        if (!track)
            return true;
        if (!track->start_ms) {
            refusal = refused_line(QStringLiteral("Track without INDEX 01"), track->line_number,
                                   track->shown);
            return false;
        }
        reading.chapters.append(
            Chapter{ms_to_time(*track->start_ms),
                    track->title.value_or(QStringLiteral("Track %1").arg(track->number))});
        track.reset();
        return true;
    };
    format_text::for_each_line(format_text::without_bom(text), [&](int number, QStringView raw) {
        const QStringView line = raw.trimmed();
        const Command command = command_of(line);
        // A track's lines are part of its chapter; the sheet's own (FILE,
        // PERFORMER, REM before the first track) are kept, not read.
        ChapterLineOutcome outcome{number, ChapterLineOutcome::Kind::Prose, -1, QString()};
        if (line.isEmpty()) {
            outcome.kind = ChapterLineOutcome::Kind::Structure;
        } else if (is(command.word, QLatin1StringView("TRACK"))) {
            outcome.kind = ChapterLineOutcome::Kind::Chapter;
            // The open track is not in the list yet, as close_track runs further down, so it has
            // to be counted here: with two chapters stored and a third track open, this line
            // starts chapter 3, counted from 0.
            outcome.chapter = reading.chapters.size() + (track ? 1 : 0);
        } else if (track) {
            outcome.kind = ChapterLineOutcome::Kind::Part;
            outcome.chapter = reading.chapters.size();
        }
        reading.lines.append(outcome);
        if (is(command.word, QLatin1StringView("FILE"))) {
            if (++files > 1) {
                refusal = refused_line(QStringLiteral("Second FILE (the times of each file start "
                                                      "again at 0)"),
                                       number, line.toString());
                return false;
            }
        } else if (is(command.word, QLatin1StringView("TRACK"))) {
            // Must come before track is overwritten below, or the previous track would be lost.
            if (!close_track())
                return false;
            const QStringView track_number = command_of(command.rest).word;
            if (!digits_value(track_number)) {
                refusal = invalid_line(number, line.toString());
                return false;
            }
            track = Track{number, line.toString(), track_number.toString(), std::nullopt,
                          std::nullopt};
        } else if (is(command.word, QLatin1StringView("TITLE"))) {
            // The first TITLE in a track wins. One before the first TRACK names the sheet and is
            // passed over.
            if (track && !track->title)
                track->title = unquoted(command.rest);
        } else if (is(command.word, QLatin1StringView("INDEX"))) {
            const Command index = command_of(command.rest);
            const auto index_number = digits_value(index.word);
            if (!track || !index_number) {
                refusal = invalid_line(number, line.toString());
                return false;
            }
            // The time is checked for every INDEX, so a malformed INDEX 00 refuses the sheet
            // although its time is not used.
            const auto ms = cue_time_ms(index.rest);
            if (!ms) {
                refusal = invalid_time(number, index.rest.toString());
                return false;
            }
            if (*index_number == 1)
                track->start_ms = ms;
        }
        return true;
    });
    // No TRACK line follows the last track, so it is closed here. An earlier refusal skips this,
    // otherwise close_track could replace it with its own; a refusal set here is caught by the
    // next test.
    if (!refusal)
        close_track();
    if (refusal)
        return refused(std::move(*refusal));
    return reading;
}

bool looks_like_cue_sheet(QStringView text)
{
    bool first_is_command = false;
    bool seen_first = false;
    bool has_track = false;
    // "TRACK 01 AUDIO": a number after it. "Track list" is a heading.
    const auto is_track_line = [](const Command &command) {
        return is(command.word, QLatin1StringView("TRACK"))
               && format_text::digits_value(command_of(command.rest).word).has_value();
    };
    format_text::for_each_line(format_text::without_bom(text), [&](int, QStringView raw) {
        const Command command = command_of(raw.trimmed());
        const QStringView word = command.word;
        if (word.isEmpty())
            return true;
        // REM lines do not count as the first line. The first other line decides at once: if it is
        // no command, the walk ends.
        if (!seen_first && !is(word, QLatin1StringView("REM"))) {
            seen_first = true;
            first_is_command = is_cue_command(word)
                               && (!is(word, QLatin1StringView("TRACK")) || is_track_line(command));
            if (!first_is_command)
                return false;
        }
        // Runs for the first line as well, so a sheet that opens with "TRACK 01 AUDIO" meets both
        // conditions on that line.
        if (is_track_line(command)) {
            has_track = true;
            return false;
        }
        return true;
    });
    return first_is_command && has_track;
}

} // namespace sorvane
