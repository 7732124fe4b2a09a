/*
 * Connects the parser and formatter of chapter_text_file.h to the common chapter format types,
 * adding an outcome for each line and a test of how a line starts.
 */
#include "core/formats/sorvane_text_format.h"

#include "core/chapters/chapter_text_file.h"
#include "core/chapters/chapter_time.h"
#include "core/formats/format_text.h"

namespace sorvane {

ChapterReading read_sorvane_text(const QString &text)
{
    ChapterTextRead read = parse_chapter_text(text);
    ChapterReading reading;
    if (read.refusal) {
        reading.refusal = ChapterTextRefusal{ChapterTextRefusal::Kind::Line, read.refusal->line_number,
                                             read.refusal->title(), read.refusal->text()};
        // A refused text returns without chapters or line outcomes, so only the refusal is filled
        // in.
        return reading;
    }
    reading.chapters = std::move(read.entries);
    // Every line that is not blank is a chapter.
    qsizetype chapter = 0;
    format_text::for_each_line(format_text::without_bom(text), [&](int number, QStringView line) {
        if (line.trimmed().isEmpty())
            reading.lines.append(ChapterLineOutcome{number, ChapterLineOutcome::Kind::Structure, -1,
                                                    QString()});
        else
            reading.lines.append(
                ChapterLineOutcome{number, ChapterLineOutcome::Kind::Chapter, chapter++, QString()});
        return true;
    });
    return reading;
}

QByteArray write_sorvane_text(const ChapterList &chapters, const ChapterWriteOptions &options)
{
    return format_chapter_text(chapters, options.line_end);
}

bool starts_with_chapter_time(QStringView line)
{
    const QStringView trimmed = line.trimmed();
    qsizetype gap = 0;
    // Stops at the first white space: 4 in "1:23 Intro". Trimming has already dropped the space at
    // the end, so a bare "1:23 " leaves gap at the full size and gives false.
    while (gap < trimmed.size() && !trimmed[gap].isSpace())
        ++gap;
    return gap > 0 && gap < trimmed.size() && time_to_ms(trimmed.first(gap)).has_value();
}

} // namespace sorvane
