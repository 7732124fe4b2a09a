/*
 * Turns what an MP4 file can hold of a chapter list into checks made before a write and a
 * comparison made after it. The name and list functions give the form a written file is expected
 * to hold, and the note and the refusal report excess as text, with an empty string meaning no
 * objection. After writing, the comparison puts the written list in time order and returns the
 * first mismatch, which the last function turns into a message. No state is kept between calls,
 * and the caller's lists are left unchanged.
 */
#include "core/mp4/mp4_chapter_rules.h"

#include "core/chapters/chapter_time.h"

#include <QHash>

namespace sorvane {

QString mp4box_stored_name(const QString &name)
{
    // Walks back from the end only, so "Intro \t" goes from 7 characters to 5, and a name of
    // nothing but blanks becomes empty.
    qsizetype end = name.size();
    while (end > 0 && (name[end - 1] == QLatin1Char(' ') || name[end - 1] == QLatin1Char('\t')))
        --end;
    return name.left(end);
}

ChapterList chapters_as_stored(const ChapterList &chapters)
{
    ChapterList stored = chapters;
    for (Chapter &chapter : stored)
        chapter.name = mp4box_stored_name(chapter.name);
    return stored;
}

QString mp4_name_length_note(const QString &name)
{
    // At most three UTF-8 bytes per UTF-16 unit: short names need no encoding.
    if (name.size() * 3 <= MP4_MAX_CHAPTER_NAME_BYTES)
        return QString();
    // Reached from 86 UTF-16 units on (86 * 3 = 258); 86 plain ASCII letters still take only 86
    // bytes and get no note.
    const qsizetype bytes = name.toUtf8().size();
    if (bytes <= MP4_MAX_CHAPTER_NAME_BYTES)
        return QString();
    return QStringLiteral("Longer than an MP4 file holds: %1 bytes in UTF-8, at most %2.")
        .arg(bytes)
        .arg(MP4_MAX_CHAPTER_NAME_BYTES);
}

QString mp4_chapter_refusal(const ChapterList &chapters)
{
    if (chapters.size() > MP4_MAX_CHAPTERS)
        return QStringLiteral("Too many chapters for an MP4 file: %1\n\n"
                              "An MP4 file holds at most 255 chapters.")
            .arg(chapters.size());
    for (const Chapter &chapter : chapters)
        if (chapter.name.toUtf8().size() > MP4_MAX_CHAPTER_NAME_BYTES)
            return QStringLiteral("Chapter name too long for an MP4 file (at most 255 bytes in "
                                  "UTF-8):\n%1")
                .arg(chapter.name);
    QHash<qint64, qsizetype> first_at; // milliseconds -> index of the first chapter there
    for (qsizetype i = 0; i < chapters.size(); ++i) {
        const std::optional<qint64> ms = time_to_ms(chapters[i].time);
        // A time that does not parse has no place to clash at, so it is passed over here and not
        // reported.
        if (!ms)
            continue;
        // Compares milliseconds, not the time texts, so two spellings of one moment still clash.
        const auto earlier = first_at.constFind(*ms);
        if (earlier != first_at.constEnd())
            return QStringLiteral("Two chapters at the same time for an MP4 file, which keeps "
                                  "only one chapter per time:\n%1\n\"%2\"\n\"%3\"")
                .arg(ms_to_time(*ms), chapters[earlier.value()].name, chapters[i].name);
        first_at.insert(*ms, i);
    }
    return QString();
}

std::optional<ChapterDifference> first_chapter_difference(const ChapterList &written,
                                                          const ChapterList &found)
{
    ChapterList expected = written;
    std::stable_sort(expected.begin(), expected.end(), [](const Chapter &a, const Chapter &b) {
        // Unreadable times count as -1 and so sort ahead of every chapter from 0 ms on.
        return time_to_ms(a.time).value_or(-1) < time_to_ms(b.time).value_or(-1);
    });
    const auto same = [](const Chapter &a, const Chapter &b) {
        // An unreadable time matches nothing, not even another unreadable one with the same name.
        const std::optional<qint64> a_ms = time_to_ms(a.time);
        return a_ms && a_ms == time_to_ms(b.time) && a.name == b.name;
    };
    // Runs to the longer length so that a missing or extra chapter shows: with 3 written and 2
    // found, the third round returns number 3 with found empty.
    const qsizetype count = std::max(expected.size(), found.size());
    for (qsizetype i = 0; i < count; ++i) {
        ChapterDifference difference{int(i + 1), std::nullopt, std::nullopt};
        if (i < expected.size())
            difference.expected = expected[i];
        if (i < found.size())
            difference.found = found[i];
        // The two presence checks must come first: they keep same() from indexing past the end of
        // the shorter list.
        if (!difference.expected || !difference.found || !same(expected[i], found[i]))
            return difference;
    }
    return std::nullopt;
}

QString chapter_difference_text(const ChapterDifference &difference, const QString &where)
{
    const auto shown = [](const std::optional<Chapter> &chapter) {
        return chapter ? QStringLiteral("%1 \"%2\"").arg(chapter->time, chapter->name)
                       : QStringLiteral("no chapter");
    };
    const QString place = where.isEmpty() ? QString() : QStringLiteral(" of the %1").arg(where);
    // One arg() call fills all four places in a single pass, so a "%1" inside a chapter name stays
    // as it is.
    return QStringLiteral("The output file does not hold the chapters that were written.\n\n"
                          "Chapter %1%2:\nwritten: %3\nfound: %4")
        .arg(QString::number(difference.number), place, shown(difference.expected),
             shown(difference.found));
}

} // namespace sorvane
