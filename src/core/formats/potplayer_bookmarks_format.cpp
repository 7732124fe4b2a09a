/*
 * Turns the numbered entries of a [Bookmark] section into chapters, in one pass over the lines.
 * The pass carries one piece of state, whether the current section is the bookmark one, and
 * records an outcome for the lines it gets through. A time that cannot be read stops the pass, and
 * the refusal replaces everything read so far.
 */
#include "core/formats/potplayer_bookmarks_format.h"

#include "core/chapters/chapter_time.h"
#include "core/formats/format_text.h"
#include "core/text/ascii.h"

namespace sorvane {

namespace {

bool is_section(QStringView line)
{
    return line.startsWith(u'[') && line.endsWith(u']');
}

bool is_bookmark_section(QStringView line)
{
    return line.compare(QLatin1StringView("[Bookmark]"), Qt::CaseInsensitive) == 0;
}

// Empty text passes, which is how an entry ending in "*" loses that last star without gaining a
// thumbnail.
bool is_hex(QStringView text)
{
    for (const QChar c : text)
        if (!is_ascii_digit(c) && !(c >= u'a' && c <= u'f') && !(c >= u'A' && c <= u'F'))
            return false;
    return true;
}

} // namespace

ChapterReading read_potplayer_bookmarks(QStringView text)
{
    ChapterReading reading;
    std::optional<ChapterTextRefusal> refusal;
    bool in_bookmarks = false;
    format_text::for_each_line(format_text::without_bom(text), [&](int number, QStringView raw) {
        const QStringView line = raw.trimmed();
        ChapterLineOutcome outcome{number, ChapterLineOutcome::Kind::Prose, -1, QString()};
        if (line.isEmpty() || is_section(line)) {
            if (!line.isEmpty())
                in_bookmarks = is_bookmark_section(line);
            outcome.kind = ChapterLineOutcome::Kind::Structure;
            reading.lines.append(outcome);
            return true;
        }
        const qsizetype equals = line.indexOf(u'=');
        // Text before "=" must be a number; other keys inside the section count as prose and do
        // not refuse the file.
        if (!in_bookmarks || equals < 0 || !format_text::digits_value(line.first(equals).trimmed())) {
            reading.lines.append(outcome);
            return true;
        }
        const QStringView value = line.sliced(equals + 1);
        const qsizetype first_star = value.indexOf(u'*');
        const QStringView time = (first_star < 0 ? value : value.first(first_star)).trimmed();
        const auto ms = format_text::digits_value(time);
        // The upper bound refuses a count too large to be a time, before ms_to_time gets it.
        if (!ms || *ms > 9'000'000'000'000'000LL) {
            refusal = invalid_time(number, time.toString());
            return false;
        }
        QStringView name;
        QStringView thumbnail;
        if (first_star >= 0) {
            name = value.sliced(first_star + 1);
            // The thumbnail follows the last "*"; a name may hold "*" itself.
            const qsizetype last_star = name.lastIndexOf(u'*');
            // For "125000*A*B*28FF" the text after the last star is hexadecimal, so the name is
            // "A*B" and the thumbnail "28FF".
            if (last_star >= 0 && is_hex(name.sliced(last_star + 1))) {
                thumbnail = name.sliced(last_star + 1);
                name = name.first(last_star);
            }
        }
        Chapter chapter{ms_to_time(*ms), name.toString()};
        if (!thumbnail.isEmpty()) {
            chapter.origin.fields.insert(QStringLiteral("thumbnail"), thumbnail.toString());
            // The thumbnail ends the trimmed line, so cutting its length off the end leaves the
            // rest intact. Two hexadecimal digits make a byte: "28FF" shows as 2 bytes.
            reading.shown_lines[number] = line.first(line.size() - thumbnail.size()).toString()
                            + QStringLiteral("… (thumbnail, %1 bytes)").arg(thumbnail.size() / 2);
        }
        outcome.kind = ChapterLineOutcome::Kind::Chapter;
        // Taken before the append below, so it is the index this chapter will get.
        outcome.chapter = reading.chapters.size();
        reading.lines.append(outcome);
        reading.chapters.append(std::move(chapter));
        return true;
    });
    if (refusal)
        return refused(std::move(*refusal));
    return reading;
}

bool looks_like_potplayer_bookmarks(QStringView text)
{
    bool found = false;
    format_text::for_each_line(format_text::without_bom(text), [&](int, QStringView line) {
        if (line.trimmed().isEmpty())
            return true;
        found = is_bookmark_section(line.trimmed());
        return false;
    });
    return found;
}

} // namespace sorvane
