/*
 * Puts an edited chapter list back into the text it was read from, so that what the user did not
 * change stays as it was. write_back chooses by format: most texts are split into pieces, one per
 * chapter plus the text between, which merge joins again with a rewrite function for the format;
 * JSON and nested Matroska atoms are spliced by functions of their own. A chapter's origin, the
 * file's id and its index there, ties it to its old text, so a split must number chapters as the
 * reader does.
 */
#include "core/formats/save_back.h"

#include "core/chapters/chapter_time.h"
#include "core/formats/audacity_labels_format.h"
#include "core/formats/chapter_reading.h"
#include "core/formats/ffmetadata_format.h"
#include "core/formats/format_text.h"
#include "core/formats/matroska_xml_format.h"
#include "core/formats/podcast_json_format.h"
#include "core/formats/webvtt_format.h"
#include "core/formats/youtube_format.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QXmlStreamReader>

#include <algorithm>
#include <functional>

namespace sorvane::save_back {

namespace {

// A stretch of the file's text: a chapter's own text (chapter >= 0, its index
// in the file's order) or text around the chapters.
struct Piece {
    // Half-open offsets into the whole text: end is the first character after the piece, and one
    // piece's end can be the next one's begin.
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype chapter = -1;
};

// merge sizes its tables by chapters.size() and indexes them by the pieces' chapter numbers, so a
// split must not number a piece past the last chapter.
struct Split {
    ChapterList chapters; // as the reader reads them, in the file's order
    QList<Piece> pieces;  // covering the text in order
};

// The text of chapter index of list: edited, from the text it had (old is
// what it was); or added (old is null), written like the chapter whose text
// piece is (empty when the file had none).
using Rewrite = std::function<QString(QStringView piece, const Chapter *old, const ChapterList &list,
                                      qsizetype index)>;

// Empty text counts as ended, so nothing puts a line break at the very start of the output.
bool ends_line(QStringView text)
{
    return text.isEmpty() || text.back() == u'\n' || text.back() == u'\r';
}

// Counts the line breaks at the end, going backwards; two mean a blank line. The "\r" of a "\r\n"
// is not counted on its own, so "a\r\n\r\n" has two breaks and ends a block, while "a\r\n" has one
// and does not.
bool ends_block(QStringView text)
{
    if (text.isEmpty())
        return true;
    qsizetype breaks = 0;
    for (qsizetype i = text.size() - 1; i >= 0 && (text[i] == u'\n' || text[i] == u'\r'); --i)
        breaks += text[i] == u'\n' || (text[i] == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n'));
    return breaks >= 2;
}

// Writes list into the file's text: the text around the chapters stays where
// it was (a stretch before a chapter comes out before it, even when the
// chapter was deleted); a chapter the list did not change keeps its text; an
// edited one is rewritten; an added one is written like the chapter before it.
// blocks: chapters are blocks that a blank line must part (WebVTT cues).
QString merge(QStringView text, const Split &split, const ChapterList &list, quint64 source_id,
              const QString &line_end, bool blocks, const Rewrite &rewrite)
{
    // First pass: slot[k] becomes the place in the file of list[k], or -1 for an added chapter.
    // When two chapters carry the same origin, as a duplicated one may, the first takes the place
    // and the other counts as added, so no stretch of the file stands for two chapters.
    const qsizetype originals = split.chapters.size();
    QList<bool> used(originals, false);
    QList<qsizetype> slot(list.size(), -1);
    for (qsizetype k = 0; k < list.size(); ++k) {
        const ChapterOrigin &origin = list[k].origin;
        if (origin.file == source_id && origin.index >= 0 && origin.index < originals
            && !used[origin.index]) {
            used[origin.index] = true;
            slot[k] = origin.index;
        }
    }
    // The text around the chapters: before chapter i, and after the last.
    QList<QList<QStringView>> before(originals);
    QList<QStringView> after;
    QList<QStringView> own(originals);
    // The list after collects surrounding text until a chapter's piece comes, which takes it over
    // as its before. With text T0, chapter 0, T1, T2, chapter 1, T3, chapter 0 gets T0, chapter 1
    // gets T1 and T2, and T3 is left in after for the end.
    for (const Piece &piece : split.pieces) {
        const QStringView piece_text = text.sliced(piece.begin, piece.end - piece.begin);
        if (piece.chapter >= 0) {
            own[piece.chapter] = piece_text;
        } else {
            after.append(piece_text);
        }
        if (piece.chapter >= 0) {
            before[piece.chapter] = after;
            after.clear();
        }
    }

    QString out;
    out.reserve(text.size() + list.size() * 16);
    qsizetype emitted = 0; // the chapters whose text before is out
    // Where the file's text that was last copied as it is ends: what follows
    // it there in the file needs no separation of its own.
    const QChar *copied_up_to = nullptr;
    // The pieces are views into one text, so comparing addresses tells whether the next piece
    // directly follows this one in the file.
    const auto copy = [&](QStringView piece) {
        out += piece;
        copied_up_to = piece.data() + piece.size();
    };
    // Moves forward only, so each stretch comes out once. If chapter 2 is written first, the text
    // before 0, 1 and 2 comes out ahead of it, and a later call for chapter 0 adds nothing. Text
    // before a deleted chapter comes out with the next kept one.
    const auto emit_before = [&](qsizetype up_to) {
        for (; emitted <= up_to && emitted < originals; ++emitted)
            for (const QStringView piece : before[emitted])
                copy(piece);
    };
    // Completes an open line first and then, for blocks, adds the missing blank line. Output that
    // is empty or already parted is left alone.
    const auto part = [&] {
        if (!ends_line(out))
            out += line_end;
        if (blocks && !ends_block(out))
            out += line_end;
    };
    // The chapter whose text an added one imitates: the last one placed, the first at the start of
    // the list, and none (-1) in a file without chapters.
    qsizetype model = originals > 0 ? 0 : -1;
    for (qsizetype k = 0; k < list.size(); ++k) {
        const qsizetype i = slot[k];
        if (i >= 0) {
            emit_before(i);
            model = i;
            const Chapter &old = split.chapters[i];
            if (list[k] == old) {
                // Two pieces that also touch in the file need no break, even where the file itself
                // has none between them. A piece that lands elsewhere does: the file's last line
                // may lack its line end, and a chapter put after it would run on in the same line.
                const bool follows_in_file = !own[i].isEmpty() && own[i].data() == copied_up_to;
                if (!follows_in_file && (!ends_line(out) || (blocks && !ends_block(out))))
                    part();
                copy(own[i]);
            } else {
                part();
                out += rewrite(own[i], &old, list, k);
                // Rewritten text is not the file's, so the next piece cannot count as following it
                // and is checked for a break.
                copied_up_to = nullptr;
            }
        } else {
            // The text ahead of the first chapter, such as a file header, must come out before
            // anything added; the text before later chapters waits for them.
            emit_before(0);
            // A file without chapters: the ones added come after its text.
            if (originals == 0) {
                for (const QStringView piece : after)
                    out += piece;
                // Emptied because it is out already; the loop at the end would write it a second
                // time.
                after.clear();
            }
            part();
            out += rewrite(model >= 0 ? own[model] : QStringView(), nullptr, list, k);
            copied_up_to = nullptr;
        }
    }
    // Releases the text that stood before chapters deleted from the end of the file, which no kept
    // chapter has brought out.
    emit_before(originals - 1);
    for (const QStringView piece : after)
        out += piece;
    return out;
}

// The lines of text, each with its line end.
template <typename Visit>
void for_each_raw_line(QStringView text, Visit &&visit)
{
    // Calls visit with the start of the line, the end of its content and the end including its
    // break. "ab\r\nc" gives 0, 2, 4 and then 4, 5, 5. A lone "\r" ends a line too, and a break at
    // the very end of the text does not open another, empty line.
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != u'\n' && text[end] != u'\r')
            ++end;
        const qsizetype content_end = end;
        if (end < text.size()) {
            if (text[end] == u'\r' && end + 1 < text.size() && text[end + 1] == u'\n')
                ++end;
            ++end;
        }
        visit(start, content_end, end);
        start = end;
    }
}

QStringView line_end_of(QStringView piece)
{
    // Takes the whole run of breaks at the end, not just one; the result is empty for a piece that
    // ends without a break.
    qsizetype end = piece.size();
    while (end > 0 && (piece[end - 1] == u'\n' || piece[end - 1] == u'\r'))
        --end;
    return piece.sliced(end);
}

std::optional<qint64> ms_of(const QString &time)
{
    return time_to_ms(time);
}

// Where a chapter ends when the list does not say: at the next chapter's
// start, the last at the media's end.
std::optional<qint64> implied_end_ms(const ChapterList &list, qsizetype index,
                                     const ChapterWriteOptions &options)
{
    if (auto end = ms_of(list[index].end))
        return end;
    const qint64 start = ms_of(list[index].time).value_or(0);
    // Chapters that start at the same time are passed over, as they would give an end equal to the
    // start. With starts 0, 5000, 5000 and 9000, the second chapter ends at 9000, and so does the
    // third.
    for (qsizetype next = index + 1; next < list.size(); ++next) {
        const qint64 next_start = ms_of(list[next].time).value_or(0);
        if (next_start > start)
            return next_start;
    }
    // A media length that is unknown, or not after the start, gives no end; callers then leave the
    // end out or fall back on the start.
    if (options.media_length_ms && *options.media_length_ms > start)
        return options.media_length_ms;
    return std::nullopt;
}

// YouTube descriptions ---------------------------------------------------

Split split_youtube(QStringView text)
{
    // Each line becomes a piece with its line end, so lines of prose pass through merge untouched.
    // Chapters are built from the same line reader that rewrite_youtube uses to find the parts of
    // a line.
    Split split;
    for_each_raw_line(text, [&](qsizetype begin, qsizetype content_end, qsizetype end) {
        const YouTubeLine line = read_youtube_line(text.sliced(begin, content_end - begin));
        if (line.kind == YouTubeLine::Kind::Chapter) {
            split.pieces.append(Piece{begin, end, split.chapters.size()});
            split.chapters.append(Chapter{ms_to_time(line.ms), line.title});
        } else {
            split.pieces.append(Piece{begin, end, -1});
        }
    });
    return split;
}

// The timestamp in the style of the one it replaces: as many hour and
// minute digits ("01:02:03", "00:45").
QString youtube_stamp_like(qint64 ms, QStringView model)
{
    // Fractions of a second are dropped and a negative time becomes 0. The position of the first
    // colon is the number of digits before it: 83000 ms is "01:23" after the model "00:45", "1:23"
    // after "0:45" and "00:01:23" after "01:02:03".
    const qint64 seconds = std::max<qint64>(ms, 0) / 1000;
    const qsizetype first_width = std::max<qsizetype>(model.indexOf(u':'), 1);
    // Hours appear when the model has them or the time needs them. In the second case the model's
    // width belonged to its minutes, so the hour gets one digit: 3723000 ms with "00:45" gives
    // "1:02:03".
    if (model.count(u':') == 2 || seconds >= 3600)
        return QStringLiteral("%1:%2:%3")
            .arg(seconds / 3600, int(model.count(u':') == 2 ? first_width : 1), 10, QLatin1Char('0'))
            .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2")
        .arg(seconds / 60, int(first_width), 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Edited and added chapters take the same way, hence the unused old chapter: piece is the
// chapter's own line or that of its model, and its stamp and title are exchanged while the rest
// stays. A name must fit on one line, since a break in it would start a line of its own.
QString rewrite_youtube(QStringView piece, const Chapter *, const ChapterList &list, qsizetype index)
{
    const Chapter &now = list[index];
    const qint64 ms = ms_of(now.time).value_or(0);
    const QString name = format_text::on_one_line(now.name).trimmed();
    // No line to imitate: the file had no chapter text, so a plain form is used, with the dash
    // left out when there is no name.
    if (piece.isEmpty())
        return youtube_timestamp(ms) + (name.isEmpty() ? QString() : QStringLiteral(" - ") + name);
    const QStringView end = line_end_of(piece);
    const QStringView line = piece.first(piece.size() - end.size());
    const YouTubeLine parts = read_youtube_line(line);
    const QString stamp = youtube_stamp_like(ms, line.sliced(parts.time_begin, parts.time_end - parts.time_begin));
    QString out;
    // Everything outside the two replaced ranges is copied, including the separator. If the line
    // is "0:45 - Intro", a chapter at 83 seconds named Start gives "1:23 - Start".
    if (parts.time_first) {
        out = line.first(parts.time_begin).toString() + stamp
              + line.sliced(parts.time_end, parts.title_begin - parts.time_end).toString();
        // A line that held a stamp alone has no separator to copy; without this space the name
        // would stick to the time.
        if (parts.title_begin == parts.title_end && !name.isEmpty() && !out.endsWith(u' '))
            out += u' ';
        out += name + line.sliced(parts.title_end).toString();
    } else {
        // The title comes first here, so the same parts are joined in the other order, with the
        // text between title and stamp kept.
        out = line.first(parts.title_begin).toString() + name
              + line.sliced(parts.title_end, parts.time_begin - parts.title_end).toString() + stamp
              + line.sliced(parts.time_end).toString();
    }
    return out + end.toString();
}

// ffmpeg metadata --------------------------------------------------------

// The logical lines of ffmpeg metadata: an escaped line break does not end one.
template <typename Visit>
void for_each_ffmetadata_line(QStringView text, Visit &&visit)
{
    // A backslash takes the character after it along, and both halves of a "\r\n", so an escaped
    // break stays inside the line. A title "a", backslash, line break, "b" is thus visited once,
    // not as two lines. The offsets mean the same as in for_each_raw_line.
    qsizetype pos = 0;
    while (pos < text.size()) {
        const qsizetype start = pos;
        while (pos < text.size() && text[pos] != u'\n' && text[pos] != u'\r') {
            if (text[pos] == u'\\' && pos + 1 < text.size()) {
                ++pos;
                if (text[pos] == u'\r' && pos + 1 < text.size() && text[pos + 1] == u'\n')
                    ++pos;
            }
            ++pos;
        }
        const qsizetype content_end = pos;
        if (pos < text.size()) {
            if (text[pos] == u'\r' && pos + 1 < text.size() && text[pos + 1] == u'\n')
                ++pos;
            ++pos;
        }
        visit(start, content_end, pos);
    }
}

Split split_ffmetadata(QStringView text, const ChapterList &chapters)
{
    Split split;
    split.chapters = chapters;
    qsizetype chapter = -1;
    qsizetype piece_start = 0;
    bool in_chapter = false;
    bool first = true;
    for_each_ffmetadata_line(text, [&](qsizetype begin, qsizetype content_end, qsizetype) {
        const QStringView line = text.sliced(begin, content_end - begin).trimmed();
        // The first line is the file's header and opens no section.
        if (first) {
            first = false;
            return;
        }
        // A section runs from its "[" line to the next one, so keys, comments and blank lines in
        // between belong to it. A piece is closed when the next section begins, which is why it is
        // given the state from before the update below.
        if (!line.startsWith(u'['))
            return;
        if (begin > piece_start)
            split.pieces.append(Piece{piece_start, begin, in_chapter ? chapter : -1});
        piece_start = begin;
        in_chapter = line == QLatin1StringView("[CHAPTER]");
        if (in_chapter)
            ++chapter;
    });
    // The last section has no "[" line after it to close it.
    if (text.size() > piece_start)
        split.pieces.append(Piece{piece_start, text.size(), in_chapter ? chapter : -1});
    return split;
}

// Offsets count from the start of the chapter's piece, not of the file.
struct KeyLine {
    qsizetype begin, end; // the whole line, its line end excluded
    QString key;          // as written
};

QString rewrite_ffmetadata(QStringView piece, const Chapter *old, const ChapterList &list,
                           qsizetype index, const ChapterWriteOptions &options)
{
    const Chapter &now = list[index];
    const qint64 start = ms_of(now.time).value_or(0);
    const QString title = ffmetadata::escaped(format_text::with_lf_breaks(now.name));
    // An added section states its own time base of a thousandth of a second, so START and END are
    // plain milliseconds whatever base the neighbouring sections use.
    if (!old) {
        QString out = QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\n").arg(start);
        if (const auto end = implied_end_ms(list, index, options))
            out += QStringLiteral("END=%1\n").arg(*end);
        return out + QStringLiteral("title=") + title + u'\n';
    }
    const QString line_end = line_end_of(piece).isEmpty() ? QStringLiteral("\n")
                                                           : line_end_of(piece).toString();
    QList<KeyLine> lines;
    for_each_ffmetadata_line(piece, [&](qsizetype begin, qsizetype content_end, qsizetype) {
        const QStringView line = piece.sliced(begin, content_end - begin);
        const qsizetype equals = line.indexOf(u'=');
        // Keys are put in upper case here, so "title" and "TITLE" both match below. A line without
        // "=", such as the section's name, gets an empty key, matches nothing and is copied.
        lines.append(KeyLine{begin, content_end,
                             equals < 0 ? QString() : line.first(equals).trimmed().toString().toUpper()});
    });
    // When the times did not change, the lines for them keep their old numbers and time base; the
    // title can then change without the times being rounded to milliseconds.
    const bool time_changed = now.time != old->time || now.end != old->end;
    QString out;
    qsizetype pos = 0;
    bool title_written = false;
    // Copies what lies between the last replaced line and this one, then puts the new text in its
    // place. The line's break is not part of the range and comes out with the next copy, so the
    // lines must be replaced in the order they stand.
    const auto replace = [&](const KeyLine &line, const QString &text) {
        out += piece.sliced(pos, line.begin - pos);
        out += text;
        pos = line.end;
    };
    for (const KeyLine &line : lines) {
        if (line.key == QLatin1StringView("TITLE")) {
            // Copies the key and its "=" as they stand in the file and replaces what follows.
            replace(line, piece.sliced(line.begin, piece.sliced(line.begin).indexOf(u'=') + 1).toString() + title);
            title_written = true;
        } else if (time_changed && line.key == QLatin1StringView("TIMEBASE")) {
            // START and END are written in milliseconds, so the old base must go with the old
            // numbers: START=5 under a base of one second would otherwise become 5000 seconds.
            replace(line, QStringLiteral("TIMEBASE=1/1000"));
        } else if (time_changed && line.key == QLatin1StringView("START")) {
            replace(line, QStringLiteral("START=%1").arg(start));
        } else if (time_changed && line.key == QLatin1StringView("END")) {
            const auto end = implied_end_ms(list, index, options);
            // The end follows the list here, so a chapter without an end of its own reaches to the
            // next one that starts later. Without such a chapter or a media length, the end equals
            // the start.
            replace(line, QStringLiteral("END=%1").arg(end.value_or(start)));
        }
    }
    out += piece.sliced(pos);
    if (time_changed && !std::any_of(lines.begin(), lines.end(), [](const KeyLine &line) {
            return line.key == QLatin1StringView("TIMEBASE");
        })) {
        // Times were in ffmpeg's default base of nanoseconds: say which.
        const qsizetype header_end = out.indexOf(line_end) + line_end.size();
        out.insert(header_end, QStringLiteral("TIMEBASE=1/1000") + line_end);
    }
    if (!title_written && !now.name.isEmpty()) {
        if (!ends_line(out))
            out += line_end;
        // Before the blank lines that end the section.
        qsizetype at = out.size();
        while (at > 0 && (out[at - 1] == u'\n' || out[at - 1] == u'\r'))
            --at;
        at = out.indexOf(u'\n', at) < 0 ? out.size() : out.indexOf(u'\n', at) + 1;
        out.insert(at, QStringLiteral("title=") + title + line_end);
    }
    return out;
}

// WebVTT -----------------------------------------------------------------

bool starts_word(QStringView line, QLatin1StringView word)
{
    // The word must stand alone or be followed by a blank: "NOTE" and "NOTE draft" count, "NOTES"
    // does not and can be a cue's identifier.
    return line.startsWith(word)
           && (line.size() == word.size() || line[word.size()] == u' ' || line[word.size()] == u'\t');
}

// One line of a text or a cue, with its offsets there and a view of its content without the break.
struct RawLine {
    qsizetype begin, content_end, end;
    QStringView text;
};

Split split_webvtt(QStringView text, const ChapterList &chapters)
{
    Split split;
    split.chapters = chapters;
    QList<RawLine> lines;
    for_each_raw_line(text, [&](qsizetype begin, qsizetype content_end, qsizetype end) {
        lines.append(RawLine{begin, content_end, end, text.sliced(begin, content_end - begin)});
    });
    const QLatin1StringView arrow("-->");
    qsizetype i = 1;
    while (i < lines.size() && !lines[i].text.isEmpty())
        ++i;
    qsizetype outside_start = 0;
    qsizetype chapter = 0;
    while (i < lines.size()) {
        if (lines[i].text.isEmpty()) {
            ++i;
            continue;
        }
        // Blocks of notes, styles and regions are passed over without moving outside_start, so
        // they end up in the surrounding piece that the next cue, or the end of the text, closes.
        if (starts_word(lines[i].text, QLatin1StringView("NOTE"))
            || starts_word(lines[i].text, QLatin1StringView("STYLE"))
            || starts_word(lines[i].text, QLatin1StringView("REGION"))) {
            while (i < lines.size() && !lines[i].text.isEmpty())
                ++i;
            continue;
        }
        const qsizetype cue_start = lines[i].begin;
        // A line without an arrow at this place is the cue's identifier, and the timing line
        // follows it. The identifier is part of the cue's piece, so it is moved or deleted
        // together with the cue.
        if (!lines[i].text.contains(arrow))
            ++i;
        ++i; // the timing line
        // The payload ends at a blank line, or at another arrow, which begins a new cue even
        // without a blank line before it.
        while (i < lines.size() && !lines[i].text.isEmpty() && !lines[i].text.contains(arrow))
            ++i;
        // The blank lines after a cue go with it, so deleting a cue leaves no gap and moving one
        // takes its separation along.
        while (i < lines.size() && lines[i].text.isEmpty())
            ++i;
        const qsizetype cue_end = i < lines.size() ? lines[i].begin : text.size();
        if (cue_start > outside_start)
            split.pieces.append(Piece{outside_start, cue_start, -1});
        split.pieces.append(Piece{cue_start, cue_end, chapter++});
        outside_start = cue_end;
    }
    if (text.size() > outside_start)
        split.pieces.append(Piece{outside_start, text.size(), -1});
    return split;
}

QString cue_payload(const QString &name, const QString &line_end)
{
    QString out;
    const QString lf = format_text::with_lf_breaks(name);
    // Empty lines in a name are left out because a blank line would end the cue: "Part 1", an
    // empty line and "Intro" become two lines of payload. An empty name gives no payload at all.
    for (const QStringView line : QStringView(lf).split(u'\n', Qt::SkipEmptyParts))
        out += webvtt::escaped_text(line.toString()) + line_end;
    return out;
}

QString rewrite_webvtt(QStringView piece, const Chapter *old, const ChapterList &list,
                       qsizetype index, const ChapterWriteOptions &options)
{
    const Chapter &now = list[index];
    const qint64 start = ms_of(now.time).value_or(0);
    QString line_end = QStringLiteral("\n");
    QList<RawLine> lines;
    for_each_raw_line(piece, [&](qsizetype begin, qsizetype content_end, qsizetype end) {
        lines.append(RawLine{begin, content_end, end, piece.sliced(begin, content_end - begin)});
    });
    // New lines take the break of the piece's first line, so a cue from a file with "\r\n" gets
    // "\r\n". An added cue finds it in the cue it is modelled on.
    if (!lines.isEmpty() && lines[0].end > lines[0].content_end)
        line_end = piece.sliced(lines[0].content_end, lines[0].end - lines[0].content_end).toString();
    const auto end_ms = implied_end_ms(list, index, options);
    if (!old) {
        // The closing line end makes the blank line that parts this cue from the next. Nothing but
        // the line break is taken from the model: its identifier and settings belong to that cue.
        return format_text::clock_text(start) + QStringLiteral(" --> ")
               + format_text::clock_text(end_ms.value_or(start)) + line_end
               + cue_payload(now.name, line_end) + line_end;
    }
    const QLatin1StringView arrow("-->");
    qsizetype timing = 0;
    while (timing < lines.size() && !lines[timing].text.contains(arrow))
        ++timing;
    // What stands above the timing line, the cue's identifier, is copied unchanged.
    QString out = piece.first(lines[timing].begin).toString();
    const QStringView timing_line = lines[timing].text;
    if (now.time != old->time || now.end != old->end) {
        const qsizetype at = timing_line.indexOf(arrow);
        // Behind the arrow come the end time, up to the first blank, and the settings, which keep
        // their leading blank. For "00:00:10.000 align:start" end_size is 12 and settings is "
        // align:start".
        QStringView after = timing_line.sliced(at + arrow.size()).trimmed();
        qsizetype end_size = 0;
        while (end_size < after.size() && !after[end_size].isSpace())
            ++end_size;
        const QStringView settings = after.sliced(end_size);
        // The cue keeps its end while it still ends after its new start.
        std::optional<qint64> end = ms_of(now.end);
        // Without an end in the list the file's own end is tried first. A cue from 5 to 10 seconds
        // moved to 8 still ends at 10; moved to 12 it takes the implied end, as 10 would lie
        // before its start.
        if (!end) {
            const auto old_end = webvtt::cue_time_ms(after.first(end_size));
            end = old_end && *old_end > start ? old_end : end_ms;
        }
        out += format_text::clock_text(start) + QStringLiteral(" --> ")
               + format_text::clock_text(end.value_or(start)) + settings.toString();
    } else {
        out += timing_line;
    }
    out += piece.sliced(lines[timing].content_end, lines[timing].end - lines[timing].content_end);
    qsizetype payload_end = timing + 1;
    while (payload_end < lines.size() && !lines[payload_end].text.isEmpty())
        ++payload_end;
    // The payload is written anew for a changed name alone; a cue whose time was moved keeps the
    // markup in its text.
    if (now.name != old->name)
        out += cue_payload(now.name, line_end);
    else if (payload_end > timing + 1)
        out += piece.sliced(lines[timing + 1].begin, lines[payload_end - 1].end - lines[timing + 1].begin);
    // The blank lines after the payload are copied, so the cue stays parted from the next one.
    if (payload_end < lines.size())
        out += piece.sliced(lines[payload_end].begin);
    return out;
}

ChapterList in_time_order(const ChapterList &chapters)
{
    // The sort is stable, so chapters with the same start keep the order they were given in. A
    // time that does not read counts as 0 and goes to the front.
    ChapterList sorted = chapters;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Chapter &a, const Chapter &b) {
        return ms_of(a.time).value_or(0) < ms_of(b.time).value_or(0);
    });
    return sorted;
}

// The order in which chapters go back into a file: time order, as the
// formats want them; but a file that holds its chapters out of time order
// keeps its own order for the chapters it holds (nobody asked for them to be
// sorted), and a chapter added goes before the first one that starts later.
// read: the file's chapters as read, with their places in it.
ChapterList in_write_back_order(const ChapterList &chapters, const ChapterList &read, quint64 source_id)
{
    // Rebuilds the file's own order, since the list as read may be in another. A chapter without
    // an index is taken to stand where the reader put it.
    ChapterList in_file = read;
    for (qsizetype i = 0; i < in_file.size(); ++i) {
        if (in_file[i].origin.index < 0)
            in_file[i].origin.index = i;
    }
    std::stable_sort(in_file.begin(), in_file.end(), [](const Chapter &a, const Chapter &b) {
        return a.origin.index < b.origin.index;
    });
    // Equal starts still count as time order, because is_sorted objects only to a chapter that
    // starts before the one ahead of it.
    const bool file_in_time_order =
        std::is_sorted(in_file.cbegin(), in_file.cend(), [](const Chapter &a, const Chapter &b) {
            return ms_of(a.time).value_or(0) < ms_of(b.time).value_or(0);
        });
    if (file_in_time_order)
        return in_time_order(chapters);
    ChapterList kept;
    ChapterList added;
    // A chapter from another file counts as added even if it has an index, as that index means a
    // place in the other file.
    for (const Chapter &chapter : chapters)
        (chapter.origin.file == source_id && chapter.origin.index >= 0 ? kept : added).append(chapter);
    std::stable_sort(kept.begin(), kept.end(), [](const Chapter &a, const Chapter &b) {
        return a.origin.index < b.origin.index;
    });
    // Compares with the kept chapters' present times, not those in the file. With kept starts 0,
    // 60 and 30, one added at 40 goes before the 60, giving 0, 40, 60, 30. One that starts later
    // than all of them goes to the end.
    for (const Chapter &chapter : in_time_order(added)) {
        const qint64 start = ms_of(chapter.time).value_or(0);
        const auto later = std::find_if(kept.begin(), kept.end(), [start](const Chapter &other) {
            return ms_of(other.time).value_or(0) > start;
        });
        kept.insert(later, chapter);
    }
    return kept;
}

// Audacity labels --------------------------------------------------------

// A label's own text: its line and the spectral selection lines after it.
Split split_audacity(QStringView text, const ChapterList &chapters)
{
    Split split;
    split.chapters = chapters;
    qsizetype chapter = -1;
    for_each_raw_line(text, [&](qsizetype begin, qsizetype content_end, qsizetype end) {
        const QStringView line = text.sliced(begin, content_end - begin);
        // A spectral line extends the label's piece only if it follows directly. After a blank
        // line the last piece is no longer the label's, and the line is kept as surrounding text
        // instead.
        if (audacity_labels::is_spectral_line(line) && chapter >= 0 && !split.pieces.isEmpty()
            && split.pieces.last().chapter == chapter && split.pieces.last().end == begin) {
            split.pieces.last().end = end;
        } else if (!line.trimmed().isEmpty() && !audacity_labels::is_spectral_line(line)) {
            split.pieces.append(Piece{begin, end, ++chapter});
        } else {
            split.pieces.append(Piece{begin, end, -1});
        }
    });
    return split;
}

// An edited label gets its line anew and keeps its spectral selection.
QString rewrite_audacity(QStringView piece, const Chapter *old, const ChapterList &list, qsizetype index,
                         const QString &line_end)
{
    const Chapter &now = list[index];
    // The start is held at 0 or above. An end that is missing or not after the start becomes the
    // start, which makes a point label.
    const qint64 start = std::max<qint64>(ms_of(now.time).value_or(0), 0);
    const auto end = ms_of(now.end);
    const QString line = audacity_labels::label_line(start, end && *end > start ? *end : start, now.name);
    // A label added is written like the others, without the spectral
    // selection of the one it is modelled on.
    if (!old || piece.isEmpty())
        return line + line_end;
    // Only the first line is replaced. The copy begins at its break, so the old line end and the
    // spectral lines come along; a last line without a break stays without one.
    qsizetype first_end = 0;
    while (first_end < piece.size() && piece[first_end] != u'\n' && piece[first_end] != u'\r')
        ++first_end;
    return line + piece.sliced(first_end).toString();
}

// Podcasting 2.0 JSON ----------------------------------------------------

// Past the JSON value (or string) that starts at pos; text that parses.
qsizetype skip_json_value(QStringView text, qsizetype pos)
{
    // A scanner, not a parser: it finds where a value ends and judges nothing. The result is the
    // position just after the value, so callers can cut the text as it was typed.
    if (pos >= text.size())
        return pos;
    if (text[pos] == u'"') {
        // A backslash skips the next character too, so an escaped quote does not end the string.
        for (++pos; pos < text.size() && text[pos] != u'"'; ++pos)
            if (text[pos] == u'\\')
                ++pos;
        return pos + 1;
    }
    if (text[pos] == u'{' || text[pos] == u'[') {
        int depth = 0;
        for (; pos < text.size(); ++pos) {
            const QChar c = text[pos];
            if (c == u'"') {
                // Strings inside are skipped as a whole, so a brace in one does not change the
                // depth: for {"a":"}"} the result is 9, the full length. One is taken off because
                // the loop adds it again.
                pos = skip_json_value(text, pos) - 1;
            } else if (c == u'{' || c == u'[') {
                ++depth;
            } else if (c == u'}' || c == u']') {
                if (--depth == 0)
                    return pos + 1;
            }
        }
        return pos;
    }
    // Numbers, true, false and null have no closing mark; they run up to a comma, a closing
    // bracket or white space.
    while (pos < text.size() && text[pos] != u',' && text[pos] != u'}' && text[pos] != u']'
           && !text[pos].isSpace())
        ++pos;
    return pos;
}

qsizetype skip_json_space(QStringView text, qsizetype pos)
{
    while (pos < text.size() && (text[pos] == u' ' || text[pos] == u'\t' || text[pos] == u'\n'
                                 || text[pos] == u'\r'))
        ++pos;
    return pos;
}

// Where a member stands in the scanned text, so that it can be replaced or removed without writing
// the object anew. The value's range excludes the comma and the blanks around it.
struct JsonMember {
    QString key;
    qsizetype key_begin = 0;   // its opening quote
    qsizetype value_begin = 0;
    qsizetype value_end = 0;
};

// The members of the object that starts at pos.
QList<JsonMember> json_members(QStringView text, qsizetype pos)
{
    // Lists the direct members only, as skip_json_value passes over nested objects whole. Keys
    // come in the order of the text, and one given twice is listed twice.
    QList<JsonMember> members;
    pos = skip_json_space(text, pos + 1);
    while (pos < text.size() && text[pos] == u'"') {
        JsonMember member;
        member.key_begin = pos;
        const qsizetype key_end = skip_json_value(text, pos);
        const QByteArray quoted = text.sliced(pos, key_end - pos).toUtf8();
        member.key = QJsonDocument::fromJson("[" + quoted + "]").array().at(0).toString();
        pos = skip_json_space(text, key_end);
        pos = skip_json_space(text, pos + 1); // the colon
        member.value_begin = pos;
        member.value_end = skip_json_value(text, pos);
        members.append(member);
        pos = skip_json_space(text, member.value_end);
        if (pos < text.size() && text[pos] == u',')
            pos = skip_json_space(text, pos + 1);
    }
    return members;
}

QString json_text(const QJsonValue &value)
{
    // A value by itself is turned into text by way of an array: the compact form of one string is
    // ["x"], and cutting the first and last byte leaves "x" with its quotes.
    const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

// The chapter object rewritten: each edited key whose value changed replaced,
// added after the last member or removed; the rest as it was.
QString rewrite_json_chapter(QStringView element, const Chapter &now)
{
    const QJsonObject wanted = podcast_json::chapter_object(now);
    const QList<JsonMember> members = json_members(element, 0);
    QString out;
    // How far element has been copied into out. An edit copies up to its place and moves pos
    // behind the old text; a member that is passed over comes along with the next copy.
    qsizetype pos = 0;
    QStringList present;
    for (qsizetype m = 0; m < members.size(); ++m) {
        const JsonMember &member = members[m];
        present.append(member.key);
        // Keys that the chapter editor does not own pass through, whatever they hold.
        if (!podcast_json::is_edited_key(member.key))
            continue;
        const QStringView old_text = element.sliced(member.value_begin, member.value_end - member.value_begin);
        if (wanted.contains(member.key)) {
            const QJsonValue old_value =
                QJsonDocument::fromJson("[" + old_text.toUtf8() + "]").array().at(0);
            // Values are compared, not their text, so one merely typed differently, with an escape
            // for example, is left as it is.
            if (old_value == wanted.value(member.key))
                continue;
            out += element.sliced(pos, member.value_begin - pos);
            out += json_text(wanted.value(member.key));
            pos = member.value_end;
        } else if (!now.origin.fields.contains(member.key)) {
            // Removed with the comma before it (after it, for the first).
            if (m > 0) {
                out += element.sliced(pos, members[m - 1].value_end - pos);
            } else {
                out += element.sliced(pos, member.key_begin - pos);
            }
            pos = m > 0 ? member.value_end
                        : (m + 1 < members.size() ? members[m + 1].key_begin : member.value_end);
        }
    }
    out += element.sliced(pos);
    // New keys go after the last member, in the style of the gap before it.
    QString added;
    for (auto it = wanted.begin(); it != wanted.end(); ++it)
        if (!present.contains(it.key()))
            added += QStringLiteral("\"%1\": %2").arg(it.key(), json_text(it.value()));
    if (!added.isEmpty()) {
        QString gap = QStringLiteral(" ");
        // The gap before the last member carries the object's layout. When members stand on lines
        // of their own it is a line break and indentation, and a new key gets its own line as
        // well; the comma is taken out here and put back in front.
        if (members.size() >= 2)
            gap = element.sliced(members[members.size() - 2].value_end,
                                 members.last().key_begin - members[members.size() - 2].value_end)
                      .toString()
                      .remove(u',');
        // The last brace in the text closes this object. New keys go before the white space ahead
        // of it, so a brace on its own line stays there.
        const qsizetype close = out.lastIndexOf(u'}');
        qsizetype last_end = close;
        while (last_end > 0 && out[last_end - 1].isSpace())
            --last_end;
        QString insert;
        for (auto it = wanted.begin(); it != wanted.end(); ++it)
            if (!present.contains(it.key()))
                insert += (members.isEmpty() && insert.isEmpty() ? QString() : QStringLiteral(",") + gap)
                          + QStringLiteral("\"%1\": %2").arg(it.key(), json_text(it.value()));
        out.insert(last_end, insert);
    }
    return out;
}

// Matroska XML -----------------------------------------------------------

QString xml_escaped(const QString &text)
{
    // Quotes are turned back because they need no escape in element content, where this text goes;
    // it does not fit an attribute value.
    return format_text::fit_for_xml(text).toHtmlEscaped().replace(QLatin1StringView("&quot;"),
                                                                    QLatin1StringView("\""));
}

// One atom of the edition the reader reads: from the start of the line of
// <ChapterAtom> to the end of the line of </ChapterAtom>, with the atoms it
// nests.
struct AtomSpan {
    // Offsets into the whole text, end excluded. parent and children are indices into the same
    // list of atoms: parent is -1 for a top-level atom, and children holds the direct ones alone.
    qsizetype begin = 0, end = 0;
    qsizetype parent = -1;
    QList<qsizetype> children;
};

// The atoms of the edition the reader reads, in the order they start (the
// order the reader numbers them by); nothing when the XML does not read or
// an atom's lines are shared with another's.
std::optional<QList<AtomSpan>> matroska_atoms(QStringView text)
{
    QXmlStreamReader xml(text.toString());
    // One list of atoms per edition, with the default flag of each at the same index in defaults.
    // The choice waits until the end because a later edition may carry the flag.
    QList<QList<AtomSpan>> editions;
    QList<bool> defaults;
    // Each open element: the atom it is, or -1; and whether it is an edition.
    struct Open {
        qsizetype atom = -1;
        bool edition = false;
    };
    std::vector<Open> open;
    const auto line_start = [&](qsizetype at) {
        // Goes back to the start of the line, so an atom owns its indentation and leaves none
        // behind when it is removed.
        while (at > 0 && text[at - 1] != u'\n' && text[at - 1] != u'\r')
            --at;
        return at;
    };
    const auto line_after = [&](qsizetype at) {
        // Takes in trailing blanks and one line break. If other text follows on the line, the
        // result is the given position: the blanks then belong to that text.
        qsizetype end = at;
        while (end < text.size() && (text[end] == u' ' || text[end] == u'\t'))
            ++end;
        if (end < text.size() && text[end] == u'\r')
            ++end;
        if (end < text.size() && text[end] == u'\n')
            ++end;
        return end == at || (end > 0 && (text[end - 1] == u'\n' || text[end - 1] == u'\r')) ? end : at;
    };
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            const Open parent = open.empty() ? Open{} : open.back();
            Open element;
            // An edition counts only directly below the root, when just one element is open.
            if (open.size() == 1 && xml.name() == QLatin1StringView("EditionEntry")) {
                editions.append(QList<AtomSpan>());
                defaults.append(false);
                element.edition = true;
            } else if ((parent.edition || parent.atom >= 0)
                       && xml.name() == QLatin1StringView("ChapterAtom")) {
                QList<AtomSpan> &atoms = editions.last();
                element.atom = atoms.size();
                AtomSpan atom;
                // The reader stands just behind the start tag, so the nearest "<" before that is
                // where the tag begins.
                atom.begin = line_start(text.lastIndexOf(u'<', xml.characterOffset() - 1));
                atom.parent = parent.atom;
                if (parent.atom >= 0)
                    atoms[parent.atom].children.append(element.atom);
                atoms.append(atom);
            } else if (parent.edition && xml.name() == QLatin1StringView("EditionFlagDefault")) {
                defaults.last() = xml.readElementText().trimmed() == QLatin1StringView("1");
                // readElementText has consumed the end tag, so nothing may be pushed: the entry
                // would never be popped, and the edition's end would take the wrong one.
                continue; // read to its end
            }
            open.push_back(element);
        } else if (token == QXmlStreamReader::EndElement && !open.empty()) {
            if (open.back().atom >= 0)
                editions.last()[open.back().atom].end = line_after(xml.characterOffset());
            open.pop_back();
        }
    }
    if (xml.hasError() || editions.isEmpty())
        return std::nullopt;
    // The first edition flagged as default, or the first of all when none is flagged.
    qsizetype chosen = defaults.indexOf(true);
    if (chosen < 0)
        chosen = 0;
    QList<AtomSpan> atoms = editions[chosen];
    // Each atom's lines its own: a nested one within its parent's, after its
    // parent's first line and after the sibling before it.
    for (qsizetype i = 0; i < atoms.size(); ++i) {
        // Replacing whole lines works only if no two atoms share one. An atom whose end was not
        // found behind its begin fails here too.
        const AtomSpan &atom = atoms[i];
        if (atom.end <= atom.begin)
            return std::nullopt;
        if (i > 0 && atom.parent < 0) {
            // The atom listed just before this one may be nested, so its parents are climbed to
            // reach the top-level atom before. If that one ends on the line where this one starts,
            // this one's begin lies before the other's end and the text is refused.
            qsizetype previous_top = i - 1;
            while (atoms[previous_top].parent >= 0)
                previous_top = atoms[previous_top].parent;
            if (atom.begin < atoms[previous_top].end)
                return std::nullopt;
        }
        // A child on the same line as its parent's start tag has the same begin as the parent;
        // starting one past it makes that case fail.
        qsizetype after = atom.begin + 1;
        for (const qsizetype child : atom.children) {
            if (atoms[child].begin < after || atoms[child].end > atom.end)
                return std::nullopt;
            after = atoms[child].end;
        }
    }
    return atoms;
}

// The top-level atoms of the edition the reader reads, as pieces; nothing
// when an atom nests others (write_back_nested keeps those).
std::optional<Split> split_matroska(QStringView text, const QList<AtomSpan> &atoms,
                                    const ChapterList &chapters)
{
    // If the scan and the reader disagree on the number, an index would point at the wrong atom.
    if (atoms.size() != chapters.size())
        return std::nullopt;
    for (const AtomSpan &atom : atoms)
        if (!atom.children.isEmpty())
            return std::nullopt;
    Split split;
    // Each chapter goes to its index in the file, as the reader's list may be in another order
    // than the atoms.
    split.chapters.resize(chapters.size());
    for (const Chapter &chapter : chapters)
        split.chapters[chapter.origin.index] = chapter;
    qsizetype pos = 0;
    for (qsizetype i = 0; i < atoms.size(); ++i) {
        if (atoms[i].begin > pos)
            split.pieces.append(Piece{pos, atoms[i].begin, -1});
        split.pieces.append(Piece{atoms[i].begin, atoms[i].end, i});
        pos = atoms[i].end;
    }
    if (text.size() > pos)
        split.pieces.append(Piece{pos, text.size(), -1});
    return split;
}

// The line's range includes its indentation and break, for removing or inserting lines; the
// content's range lies between the tags. All four stay -1 when the element is not found.
struct ElementSpan {
    qsizetype line_begin = -1, content_begin = -1, content_end = -1, line_end = -1;
};

// The first <tag>content</tag> in text.
ElementSpan find_element(const QString &text, const QString &tag)
{
    // A plain text search, so a start tag with attributes is not matched, and the first match
    // wins. It would find a nested atom's element as well, which is why write_back_nested hides
    // those first.
    ElementSpan span;
    const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
    const qsizetype at = text.indexOf(open);
    if (at < 0)
        return span;
    const qsizetype close = text.indexOf(QStringLiteral("</") + tag + QLatin1Char('>'), at);
    if (close < 0)
        return span;
    span.content_begin = at + open.size();
    span.content_end = close;
    span.line_begin = at;
    while (span.line_begin > 0 && text[span.line_begin - 1] != u'\n')
        --span.line_begin;
    // One past the line break, or the end of the text when no break follows.
    span.line_end = text.indexOf(u'\n', close);
    span.line_end = span.line_end < 0 ? text.size() : span.line_end + 1;
    return span;
}

QString indentation_of(QStringView text, qsizetype line_begin)
{
    qsizetype end = line_begin;
    while (end < text.size() && (text[end] == u' ' || text[end] == u'\t'))
        ++end;
    return text.sliced(line_begin, end - line_begin).toString();
}

QString rewrite_matroska(QStringView piece, const Chapter *old, const ChapterList &list, qsizetype index,
                         const QString &line_end)
{
    const Chapter &now = list[index];
    const qint64 start = ms_of(now.time).value_or(0);
    const auto end = ms_of(now.end);
    if (!old) {
        // The first line of the model gives the indentation; nothing else of its text is used for
        // an added atom.
        const QString indent = piece.isEmpty() ? QStringLiteral("    ") : indentation_of(piece, 0);
        const QString step = QStringLiteral("  ");
        QString out = indent + QStringLiteral("<ChapterAtom>") + line_end;
        out += indent + step + QStringLiteral("<ChapterTimeStart>") + matroska_xml::time_text(start)
               + QStringLiteral("</ChapterTimeStart>") + line_end;
        // An end that is not after the start is left out, for added and edited atoms alike.
        if (end && *end > start)
            out += indent + step + QStringLiteral("<ChapterTimeEnd>") + matroska_xml::time_text(*end)
                   + QStringLiteral("</ChapterTimeEnd>") + line_end;
        if (now.hidden)
            out += indent + step + QStringLiteral("<ChapterFlagHidden>1</ChapterFlagHidden>") + line_end;
        out += indent + step + QStringLiteral("<ChapterDisplay>") + line_end;
        out += indent + step + step + QStringLiteral("<ChapterString>") + xml_escaped(now.name)
               + QStringLiteral("</ChapterString>") + line_end;
        out += indent + step + step + QStringLiteral("<ChapterLanguage>und</ChapterLanguage>") + line_end;
        out += indent + step + QStringLiteral("</ChapterDisplay>") + line_end;
        out += indent + QStringLiteral("</ChapterAtom>") + line_end;
        return out;
    }
    // Edits work on a copy, and each one searches it again, because a replacement shifts the
    // offsets of what comes after it.
    QString out = piece.toString();
    const auto set_content = [&](const QString &tag, const QString &content) {
        const ElementSpan span = find_element(out, tag);
        if (span.content_begin >= 0) {
            out.replace(span.content_begin, span.content_end - span.content_begin, content);
            return true;
        }
        return false;
    };
    // Puts the element on a line of its own below the start time, indented like it. Without a
    // start time there is no place for it and nothing happens.
    const auto insert_after_start = [&](const QString &tag, const QString &content) {
        const ElementSpan start_span = find_element(out, QStringLiteral("ChapterTimeStart"));
        if (start_span.line_end < 0)
            return;
        out.insert(start_span.line_end, indentation_of(out, start_span.line_begin) + QLatin1Char('<') + tag
                                            + QLatin1Char('>') + content + QStringLiteral("</") + tag
                                            + QLatin1Char('>') + line_end);
    };
    const auto remove = [&](const QString &tag) {
        const ElementSpan span = find_element(out, tag);
        if (span.line_begin >= 0)
            out.remove(span.line_begin, span.line_end - span.line_begin);
    };
    // The replacement is tried only for a changed name, and the block below runs only if there was
    // no name to replace. An atom with names in several languages has the first one changed.
    if (now.name != old->name && !set_content(QStringLiteral("ChapterString"), xml_escaped(now.name))) {
        // An atom without a name gets a display.
        const ElementSpan start_span = find_element(out, QStringLiteral("ChapterTimeStart"));
        const QString indent = indentation_of(out, start_span.line_begin);
        out.insert(start_span.line_end, indent + QStringLiteral("<ChapterDisplay><ChapterString>")
                                            + xml_escaped(now.name)
                                            + QStringLiteral("</ChapterString></ChapterDisplay>") + line_end);
    }
    if (now.time != old->time)
        set_content(QStringLiteral("ChapterTimeStart"), matroska_xml::time_text(start));
    // The second condition covers an end that was not edited: a start moved to or past it makes it
    // invalid, and the element has to go.
    if (now.end != old->end || (end && *end <= start)) {
        if (end && *end > start) {
            if (!set_content(QStringLiteral("ChapterTimeEnd"), matroska_xml::time_text(*end)))
                insert_after_start(QStringLiteral("ChapterTimeEnd"), matroska_xml::time_text(*end));
        } else {
            remove(QStringLiteral("ChapterTimeEnd"));
        }
    }
    // A chapter shown again gets the flag 0 and keeps its element; a flag that was missing is
    // added.
    if (now.hidden != old->hidden) {
        const QString flag = now.hidden ? QStringLiteral("1") : QStringLiteral("0");
        if (!set_content(QStringLiteral("ChapterFlagHidden"), flag))
            insert_after_start(QStringLiteral("ChapterFlagHidden"), flag);
    }
    return out;
}

// Writes list back into a Matroska XML text whose atoms nest: each atom's
// own elements rewritten in place when its chapter changed, the atoms it nests
// and everything else kept; a deleted atom's lines removed; an added chapter
// written as a top-level atom before the first one that starts after it.
// Nothing, with why, when an edit has no place: an atom deleted while atoms
// it nests stay.
std::optional<QString> write_back_nested(QStringView text, const QList<AtomSpan> &atoms,
                                         const ChapterList &read, const ChapterList &list,
                                         quint64 source_id, const QString &line_end, QString *why)
{
    const qsizetype originals = atoms.size();
    // The private-use characters that stand for a nested atom while its
    // parent is rewritten.
    constexpr char16_t MARK_OPEN = 0xE000, MARK_CLOSE = 0xE001;
    // A text that already holds the opening mark is refused, as a mark could not be told from the
    // file's own characters.
    if (read.size() != originals || text.contains(QChar(MARK_OPEN)))
        return std::nullopt;
    ChapterList original(originals);
    for (const Chapter &chapter : read) {
        if (chapter.origin.index < 0 || chapter.origin.index >= originals)
            return std::nullopt;
        original[chapter.origin.index] = chapter;
    }
    // The first chapter with an atom's index takes the atom; a second one with the same origin is
    // written as an added chapter.
    QList<qsizetype> kept(originals, -1); // the atom's chapter in list, or -1: deleted
    QList<qsizetype> added;
    for (qsizetype k = 0; k < list.size(); ++k) {
        const ChapterOrigin &origin = list[k].origin;
        if (origin.file == source_id && origin.index >= 0 && origin.index < originals
            && kept[origin.index] < 0)
            kept[origin.index] = k;
        else
            added.append(k);
    }
    for (qsizetype i = 0; i < originals; ++i) {
        if (kept[i] >= 0)
            continue;
        // A deleted atom takes the atoms it nests with it: they must be
        // deleted too.
        QList<qsizetype> inside = atoms[i].children;
        while (!inside.isEmpty()) {
            const qsizetype child = inside.takeLast();
            if (kept[child] >= 0) {
                if (why)
                    *why = QStringLiteral("chapter “%1” was deleted while the chapters nested in "
                                          "it stay")
                               .arg(original[i].name);
                return std::nullopt;
            }
            inside.append(atoms[child].children);
        }
    }
    const auto mark = [&](qsizetype atom) {
        // The number with a mark on each side, so the mark for atom 1 is not found inside the one
        // for atom 12.
        return QChar(MARK_OPEN) + QString::number(atom) + QChar(MARK_CLOSE);
    };
    // Builds an atom from the inside of its range: the nested atoms are cut out and marked, the
    // rest is rewritten if the chapter changed, and then the marks give way to the nested atoms'
    // texts, made the same way. Without the marks, a rewrite could change the name or time of a
    // nested atom.
    std::function<QString(qsizetype)> atom_text = [&](qsizetype i) -> QString {
        // A deleted atom gives no text. The check above has made sure that the atoms it nests are
        // deleted too.
        if (kept[i] < 0)
            return QString();
        const AtomSpan &atom = atoms[i];
        QString own;
        qsizetype pos = atom.begin;
        for (const qsizetype child : atom.children) {
            own += text.sliced(pos, atoms[child].begin - pos);
            own += mark(child);
            pos = atoms[child].end;
        }
        own += text.sliced(pos, atom.end - pos);
        if (!(list[kept[i]] == original[i]))
            own = rewrite_matroska(own, &original[i], list, kept[i], line_end);
        // Comes after the rewrite, which has to see the marks. A deleted child's mark gives way to
        // nothing.
        for (const qsizetype child : atom.children)
            own.replace(mark(child), atom_text(child));
        return own;
    };
    QList<qsizetype> top;
    for (qsizetype i = 0; i < originals; ++i)
        if (atoms[i].parent < 0)
            top.append(i);
    if (top.isEmpty())
        return std::nullopt;
    std::stable_sort(added.begin(), added.end(), [&](qsizetype a, qsizetype b) {
        return ms_of(list[a].time).value_or(0) < ms_of(list[b].time).value_or(0);
    });
    const QStringView model = text.sliced(atoms[top.first()].begin,
                                          atoms[top.first()].end - atoms[top.first()].begin);
    qsizetype next_added = 0;
    // Writes the added chapters that start before the given time; without a time, all that remain.
    // next_added keeps its place between calls, so each is written once, and this relies on added
    // being sorted by time.
    const auto emit_added_before = [&](std::optional<qint64> start, QString &out) {
        for (; next_added < added.size(); ++next_added) {
            const qsizetype k = added[next_added];
            // An added chapter with the same start as an atom waits and comes after it. With atoms
            // at 0 and 60000, one added at 30000 comes out just before the second.
            if (start && ms_of(list[k].time).value_or(0) >= *start)
                return;
            out += rewrite_matroska(model, nullptr, list, k, line_end);
        }
    };
    QString out;
    out.reserve(text.size() + added.size() * 256);
    qsizetype pos = 0;
    for (const qsizetype i : top) {
        out += text.sliced(pos, atoms[i].begin - pos);
        // A deleted atom still marks a place in time, with the start it had, so added chapters
        // land where they would have stood beside it.
        const Chapter &anchor = kept[i] >= 0 ? list[kept[i]] : original[i];
        emit_added_before(ms_of(anchor.time).value_or(0), out);
        out += atom_text(i);
        pos = atoms[i].end;
    }
    // What is left starts no earlier than the last atom. It must come out before the closing text,
    // or it would land outside the edition.
    emit_added_before(std::nullopt, out);
    out += text.sliced(pos);
    return out;
}

// Writes chapters back into a line-based file (ffmpeg metadata, WebVTT): the
// file read again in its format and split into its chapters' pieces; a file
// without chapters keeps its text too (its tags, its notes). blocks: the
// chapters stand in blocks separated by a blank line.
template <typename SplitText, typename RewritePiece>
std::optional<QByteArray> write_back_pieces(const ChapterSource &source, const ChapterList &chapters,
                                            SplitText split_text, bool blocks, RewritePiece rewrite_piece)
{
    // The text is read again rather than trusting the caller's list to say what the file held:
    // merge compares with this reading to tell edited chapters from unchanged ones. source.format
    // must be set, which write_back checks.
    const ChapterReading reading = read_text_as(*source.format, source.text);
    if (!reading.ok())
        return std::nullopt;
    const Split split = split_text(source.text, reading.chapters);
    const ChapterList ordered = in_write_back_order(chapters, reading.chapters, source.id);
    return merge(source.text, split, ordered, source.id, source.line_end, blocks, rewrite_piece).toUtf8();
}

std::optional<QByteArray> write_back_json(const ChapterSource &source, const ChapterList &chapters)
{
    const QStringView text = source.text;
    // The elements of the top-level "chapters" array.
    qsizetype pos = skip_json_space(text, 0);
    if (pos >= text.size() || text[pos] != u'{')
        return std::nullopt;
    QList<std::pair<qsizetype, qsizetype>> elements;
    qsizetype array_close = -1; // the "chapters" array's "]"
    // Only the offsets of the elements are gathered here; their meaning comes from the reading
    // below, and the two are matched by position.
    for (const JsonMember &member : json_members(text, pos)) {
        if (member.key != QLatin1StringView("chapters") || text[member.value_begin] != u'[')
            continue;
        // A key given twice: the last one counts, as for the reader.
        elements.clear();
        array_close = -1;
        qsizetype at = skip_json_space(text, member.value_begin + 1);
        while (at < text.size() && text[at] != u']') {
            const qsizetype end = skip_json_value(text, at);
            elements.append({at, end});
            at = skip_json_space(text, end);
            if (at < text.size() && text[at] == u',')
                at = skip_json_space(text, at + 1);
        }
        if (at < text.size())
            array_close = at;
    }
    const ChapterReading reading = read_text_as(ChapterFormat::PodcastJson, source.text);
    // A different count means the reader skipped or added something, and an index could then point
    // at the wrong element.
    if (!reading.ok() || reading.chapters.size() != elements.size())
        return std::nullopt;
    if (elements.isEmpty()) {
        // A file whose chapter array is empty keeps its text; the chapters
        // go into the array.
        if (array_close < 0)
            return std::nullopt;
        // Cuts right before the closing bracket, so white space inside the empty array stays ahead
        // of the new chapters.
        QString out = text.first(array_close).toString();
        const ChapterList sorted = in_time_order(chapters);
        for (qsizetype k = 0; k < sorted.size(); ++k) {
            if (k > 0)
                out += QStringLiteral(", ");
            out += QString::fromUtf8(QJsonDocument(podcast_json::chapter_object(sorted[k]))
                                         .toJson(QJsonDocument::Compact));
        }
        out += text.sliced(array_close);
        return out.toUtf8();
    }
    const ChapterList sorted = in_write_back_order(chapters, reading.chapters, source.id);
    QList<bool> used(elements.size(), false);
    QString out = text.first(elements.first().first).toString();
    // The text between the first two elements, comma included, serves wherever the file has no gap
    // of its own to offer; an array with one element shows no style to follow.
    const QString default_gap =
        elements.size() >= 2
            ? text.sliced(elements[0].second, elements[1].first - elements[0].second).toString()
            : QStringLiteral(", ");
    qsizetype previous = -2;
    for (qsizetype k = 0; k < sorted.size(); ++k) {
        const Chapter &now = sorted[k];
        qsizetype i = -1;
        if (now.origin.file == source.id && now.origin.index >= 0
            && now.origin.index < elements.size() && !used[now.origin.index]) {
            i = now.origin.index;
            used[i] = true;
        }
        // The file's own gap is used when this element follows the same one as before. If element
        // 1 of three is deleted, element 2 comes after 0, previous is not 1, and the default gap
        // is written.
        if (k > 0)
            out += i >= 1 && previous == i - 1
                       ? text.sliced(elements[i - 1].second, elements[i].first - elements[i - 1].second)
                       : QStringView(default_gap);
        if (i >= 0) {
            const QStringView element = text.sliced(elements[i].first, elements[i].second - elements[i].first);
            // origin.fields is compared as well, so a change there alone also leads to a rewrite.
            out += now == reading.chapters[i] && now.origin.fields == reading.chapters[i].origin.fields
                       ? element.toString()
                       : rewrite_json_chapter(element, now);
        } else {
            out += QString::fromUtf8(QJsonDocument(podcast_json::chapter_object(now))
                                         .toJson(QJsonDocument::Compact));
        }
        previous = i;
    }
    // From the end of the last element on: the closing bracket and what follows the array. With
    // every chapter deleted, this directly follows the text before the first element and leaves an
    // empty array.
    out += text.sliced(elements.last().second);
    return out.toUtf8();
}

} // namespace

// Returns the new text as UTF-8, or nothing when the chapters cannot be put back into this text.
// why may be null and is filled in two Matroska cases only, so a caller must handle nothing
// without a reason.
std::optional<QByteArray> write_back(const ChapterSource &source, const ChapterList &chapters,
                                     const ChapterWriteOptions &options, QString *why)
{
    if (!source.format)
        return std::nullopt;
    const QString &text = source.text;
    switch (*source.format) {
    case ChapterFormat::YouTube: {
        const Split split = split_youtube(text);
        // A description without a chapter line has no place for new ones among its prose.
        if (split.chapters.isEmpty())
            return std::nullopt;
        return merge(text, split, chapters, source.id, source.line_end, false, rewrite_youtube).toUtf8();
    }
    case ChapterFormat::FfMetadata:
        return write_back_pieces(source, chapters, split_ffmetadata, false,
                                 [&](QStringView piece, const Chapter *old, const ChapterList &list,
                                     qsizetype k) { return rewrite_ffmetadata(piece, old, list, k, options); });
    case ChapterFormat::WebVtt:
        return write_back_pieces(source, chapters, split_webvtt, true,
                                 [&](QStringView piece, const Chapter *old, const ChapterList &list,
                                     qsizetype k) { return rewrite_webvtt(piece, old, list, k, options); });
    case ChapterFormat::PodcastJson:
        return write_back_json(source, chapters);
    case ChapterFormat::AudacityLabels:
        return write_back_pieces(source, chapters, split_audacity, false,
                                 [&](QStringView piece, const Chapter *old, const ChapterList &list,
                                     qsizetype k) { return rewrite_audacity(piece, old, list, k, source.line_end); });
    case ChapterFormat::MatroskaXml: {
        const ChapterReading reading = read_text_as(ChapterFormat::MatroskaXml, text);
        if (!reading.ok() || reading.chapters.isEmpty())
            return std::nullopt;
        const std::optional<QList<AtomSpan>> atoms = matroska_atoms(text);
        // Without atoms on lines of their own, replacing one would cut into its neighbour.
        if (!atoms) {
            if (why)
                *why = QStringLiteral("its chapters do not each stand on lines of their own");
            return std::nullopt;
        }
        const std::optional<Split> split = split_matroska(text, *atoms, reading.chapters);
        // No split usually means that atoms nest. The nested writer checks the number of chapters
        // again, so a mismatch that ended the split ends there too.
        if (!split) {
            const std::optional<QString> nested = write_back_nested(
                text, *atoms, reading.chapters, chapters, source.id, source.line_end, why);
            if (!nested)
                return std::nullopt;
            return nested->toUtf8();
        }
        return merge(text, *split, in_time_order(chapters), source.id, source.line_end, false,
                     [&](QStringView piece, const Chapter *old, const ChapterList &list, qsizetype k) {
                         return rewrite_matroska(piece, old, list, k, source.line_end);
                     })
            .toUtf8();
    }
    // A format without a case above cannot be written back piece by piece.
    default:
        return std::nullopt;
    }
}

} // namespace sorvane::save_back
