#include "core/mp4/mp4_chapter_rules.h"

#include "core/chapters/chapter_time.h"

#include <QHash>

namespace sorvane {

QString mp4box_stored_name(const QString &name)
{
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
        if (!ms)
            continue;
        const auto earlier = first_at.constFind(*ms);
        if (earlier != first_at.constEnd())
            return QStringLiteral("Two chapters at the same time for an MP4 file, which keeps "
                                  "only one chapter per time:\n%1\n\"%2\"\n\"%3\"")
                .arg(ms_to_time(*ms), chapters[earlier.value()].name, chapters[i].name);
        first_at.insert(*ms, i);
    }
    return QString();
}

} // namespace sorvane
