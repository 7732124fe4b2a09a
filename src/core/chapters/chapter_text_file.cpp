#include "core/chapters/chapter_text_file.h"

#include "core/formats/format_text.h"

#include "core/files/files.h"
#include "core/text/text_codec.h"
#include "core/chapters/chapter_time.h"

#include <QStringList>

namespace sorvane {

QString ChapterLineRefusal::title() const
{
    return reason == Reason::SingleField ? QStringLiteral("Warning") : QStringLiteral("Error");
}

QString ChapterLineRefusal::text() const
{
    const QString pattern = reason == Reason::SingleField
                                ? QStringLiteral("Invalid format on line %1:\n%2")
                                : QStringLiteral("Invalid time format on line %1:\n%2");
    return pattern.arg(QString::number(line_number), shown);
}

ChapterTextRead parse_chapter_text(const QString &text)
{
    ChapterTextRead result;
    // QChar::isSpace is the Unicode white-space property (the byte-order mark
    // is not white space), and trimmed() uses it. Lines are read as views of
    // the text: only the fields kept are copied.
    // A byte-order mark (as Windows editors write) is no part of the text.
    const QStringView all = text.startsWith(QChar(0xFEFF)) ? QStringView(text).sliced(1)
                                                            : QStringView(text);
    // At most one entry per line: one allocation for the list.
    result.entries.reserve(all.count(QLatin1Char('\n')) + all.count(QLatin1Char('\r')) + 1);
    int line_number = 0;
    qsizetype start = 0;
    while (start <= all.size()) {
        qsizetype end = start;
        while (end < all.size() && all[end] != QLatin1Char('\n') && all[end] != QLatin1Char('\r'))
            ++end;
        const QStringView line = all.sliced(start, end - start).trimmed();
        ++line_number;
        // The next line starts after LF, CR LF or a lone CR.
        start = end + 1;
        if (end + 1 < all.size() && all[end] == QLatin1Char('\r') && all[end + 1] == QLatin1Char('\n'))
            ++start;
        if (line.isEmpty())
            continue;
        qsizetype gap = 0;
        while (gap < line.size() && !line[gap].isSpace())
            ++gap;
        if (gap == line.size()) {
            // A time alone: a chapter without a name.
            if (const auto milliseconds = time_to_ms(line)) {
                result.entries.append(Chapter{ms_to_time(*milliseconds), QString()});
                continue;
            }
            result.entries.clear();
            result.refusal = ChapterLineRefusal{ChapterLineRefusal::Reason::SingleField,
                                                line_number, line.toString()};
            return result;
        }
        qsizetype name_start = gap;
        while (line[name_start].isSpace()) // the trimmed line ends with a non-space
            ++name_start;
        const QStringView time_field = line.first(gap);
        const auto milliseconds = time_to_ms(time_field);
        if (!milliseconds) {
            result.entries.clear();
            result.refusal = ChapterLineRefusal{ChapterLineRefusal::Reason::BadTime, line_number,
                                                time_field.toString()};
            return result;
        }
        result.entries.append(Chapter{ms_to_time(*milliseconds), line.sliced(name_start).toString()});
    }
    return result;
}

ChapterTextRead read_chapter_text(const QByteArray &bytes)
{
    const auto text = decode_utf8_strict(bytes);
    if (!text) {
        ChapterTextRead result;
        result.failure = Failure{FailureKind::Decoding, QStringLiteral("invalid UTF-8")};
        return result;
    }
    return parse_chapter_text(*text);
}

ChapterTextRead read_chapter_text_file(const QString &path)
{
    QByteArray bytes;
    if (auto failure = read_file_bytes(path, bytes)) {
        ChapterTextRead result;
        result.failure = std::move(failure);
        return result;
    }
    return read_chapter_text(bytes);
}

QByteArray format_chapter_text(const ChapterList &chapters, const QString &line_end)
{
    QString text;
    // One line per chapter: a name's line breaks are spaces, and white space
    // around it would not read back. An empty name leaves the time alone.
    for (const Chapter &chapter : chapters) {
        text += chapter.time;
        const QString name = format_text::on_one_line(chapter.name).trimmed();
        if (!name.isEmpty())
            text += QLatin1Char(' ') + name;
        text += line_end;
    }
    return text.toUtf8();
}

} // namespace sorvane
