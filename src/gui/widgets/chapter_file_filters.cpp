/*
 * Turns the table of chapter formats into the filter lists of the load and save dialogs, and
 * translates between a save filter's name and its format. The name is the only link between the
 * two, so the lists and both translations must use the same names.
 */
#include "gui/widgets/chapter_file_filters.h"

namespace sorvane {

namespace {

const QString TEXT_FILES = QStringLiteral("Text files");
const QString ALL_FILES = QStringLiteral("All files");

} // namespace

QList<FileFilter> chapter_load_filters()
{
    QStringList patterns;
    QList<FileFilter> per_format;
    for (const ChapterFormat format : readable_chapter_formats()) {
        const ChapterFormatInfo &info = chapter_format_info(format);
        // Formats may share a pattern, so each is taken once: "*.a *.b" and "*.b *.c" give "*.a
        // *.b *.c".
        for (const QString &pattern : info.patterns.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (!patterns.contains(pattern))
                patterns << pattern;
        per_format.append({info.name, info.patterns});
    }
    QList<FileFilter> filters{{QStringLiteral("Chapter files"), patterns.join(QLatin1Char(' '))},
                              {TEXT_FILES, QStringLiteral("*.txt")}};
    filters += per_format;
    filters.append({ALL_FILES, QStringLiteral("*.*")});
    return filters;
}

QList<FileFilter> chapter_save_filters()
{
    QList<FileFilter> filters{{TEXT_FILES, QStringLiteral("*.txt")}};
    for (const ChapterFormat format : writable_chapter_formats()) {
        // "Text files" already stands for this format at the head of the list.
        if (format == ChapterFormat::SorvaneText)
            continue;
        const ChapterFormatInfo &info = chapter_format_info(format);
        filters.append({info.name, info.patterns});
    }
    filters.append({ALL_FILES, QStringLiteral("*.*")});
    return filters;
}

ChapterFormat format_of_save_filter(const QString &filter_name)
{
    // "Text files", "All files" and unknown names match nothing here and fall through to Sorvane's
    // own text.
    for (const ChapterFormat format : writable_chapter_formats())
        if (format != ChapterFormat::SorvaneText && chapter_format_info(format).name == filter_name)
            return format;
    return ChapterFormat::SorvaneText;
}

QString save_filter_of(ChapterFormat format)
{
    // A format that can only be read has no entry among the save filters, so it gets the text one.
    if (format == ChapterFormat::SorvaneText || !chapter_format_info(format).writable)
        return TEXT_FILES;
    return chapter_format_info(format).name;
}

} // namespace sorvane
