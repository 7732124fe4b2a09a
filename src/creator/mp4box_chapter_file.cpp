/*
 * Turns a chapter list into numbered pairs of text lines and encodes the result as UTF-8 in one
 * step.
 */
#include "creator/mp4box_chapter_file.h"

namespace sorvane {

QByteArray format_mp4box_chapter_file(const ChapterList &chapters, const QString &line_end)
{
    QString text;
    int number = 1;
    for (const Chapter &chapter : chapters) {
        // Two digits are the minimum: 1 becomes 01, 100 stays 100. Both lines of an entry share
        // nn.
        const QString nn = QStringLiteral("%1").arg(number++, 2, 10, QLatin1Char('0'));
        text += QStringLiteral("CHAPTER%1=%2").arg(nn, chapter.time) + line_end;
        text += QStringLiteral("CHAPTER%1NAME=%2").arg(nn, chapter.name) + line_end;
    }
    return text.toUtf8();
}

} // namespace sorvane
