// The chapter formats: recognising and reading a file of 1,000, 10,000 and
// 100,000 chapters in each format Sorvane reads (the bytes in memory, as
// read from the disk), against what Qt alone takes to go through the same
// bytes: QXmlStreamReader's tokens for Matroska XML, QJsonDocument for JSON,
// decoding and splitting into lines for the rest.

#include "bench_support.h"

#include "core/chapters/chapter_time.h"
#include "core/formats/chapter_reading.h"
#include "core/formats/chapter_writing.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

#include <cstdio>

namespace sorvane::bench {

namespace {

// A CUE sheet with one track per chapter (CUE sheets stop at 99 tracks on a
// CD; the reader takes any number).
QByteArray cue_sheet_of(const ChapterList &chapters)
{
    QString text = QStringLiteral("PERFORMER \"Someone\"\nTITLE \"The film\"\nFILE \"film.flac\" WAVE\n");
    int number = 0;
    for (const Chapter &chapter : chapters) {
        const qint64 ms = time_to_ms(chapter.time).value_or(0);
        text += QStringLiteral("  TRACK %1 AUDIO\n    TITLE \"%2\"\n    INDEX 01 %3:%4:%5\n")
                    .arg(++number, 2, 10, QLatin1Char('0'))
                    .arg(chapter.name)
                    .arg(ms / 60000, 2, 10, QLatin1Char('0'))
                    .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
                    .arg(ms % 1000 * 75 / 1000, 2, 10, QLatin1Char('0'));
    }
    return text.toUtf8();
}

QByteArray file_of(ChapterFormat format, const ChapterList &chapters)
{
    if (format == ChapterFormat::CueSheet)
        return cue_sheet_of(chapters);
    ChapterWriteOptions options;
    options.media_length_ms = time_to_ms(chapters.back().time).value_or(0) + 3500;
    return write_chapters_as(format, chapters, options);
}

// What Qt alone does with the bytes: the floor of a reader. Its size, so
// that the work is not left out.
qsizetype floor_work(ChapterFormat format, const QByteArray &bytes)
{
    if (format == ChapterFormat::MatroskaXml) {
        QXmlStreamReader xml(bytes);
        qsizetype tokens = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            ++tokens;
        }
        return tokens;
    }
    if (format == ChapterFormat::PodcastJson)
        return QJsonDocument::fromJson(bytes).object().size() * bytes.size();
    return QString::fromUtf8(bytes).split(QLatin1Char('\n')).size();
}

QString floor_words(ChapterFormat format)
{
    if (format == ChapterFormat::MatroskaXml)
        return QStringLiteral("QXmlStreamReader");
    if (format == ChapterFormat::PodcastJson)
        return QStringLiteral("QJsonDocument");
    return QStringLiteral("decode and split");
}

} // namespace

void run_formats(int runs)
{
    QList<Growth> growths;
    const QList<ChapterFormat> formats = readable_chapter_formats();
    for (const ChapterFormat format : formats)
        growths.append(Growth{QStringLiteral("detect and read %1").arg(chapter_format_info(format).name),
                              {}, {}});
    for (const int size : LIST_SIZES) {
        const int size_runs = size >= 100000 ? std::max(5, runs / 3) : runs;
        const ChapterList chapters = make_chapters(size);
        for (qsizetype f = 0; f < formats.size(); ++f) {
            const ChapterFormat format = formats[f];
            const QByteArray bytes = file_of(format, chapters);
            // The reader and its floor take turns, so that both meet the same
            // state of the machine and of the allocator.
            QList<double> read_times, floor_times;
            qsizetype read_count = 0;
            std::optional<ChapterFormat> found;
            qsizetype lines = 0;
            for (int run = 0; run < size_runs; ++run) {
                read_times.append(median_ms(1, [&] {
                    const ChapterFileRead read = read_chapters(bytes);
                    read_count = read.chapters.size();
                    found = read.format;
                }));
                floor_times.append(median_ms(1, [&] { lines = floor_work(format, bytes); }));
            }
            if (read_count != size || found != format || lines < 1)
                std::fprintf(stderr, "%s: %lld chapters of %d, read as %s\n",
                             qPrintable(chapter_format_info(format).name), (long long)read_count,
                             size, found ? qPrintable(chapter_format_info(*found).name) : "nothing");
            growths[f].times.append(median(read_times));
            growths[f].floor_times.append(median(floor_times));
            if (size == 10000)
                print_row(QStringLiteral("detect and read a 10,000-chapter %1 file (%2 MB; floor: %3)")
                              .arg(chapter_format_info(format).name)
                              .arg(double(bytes.size()) / (1024 * 1024), 0, 'f', 1)
                              .arg(floor_words(format)),
                          median(read_times), median(floor_times), QStringLiteral("ms"),
                          QStringLiteral("≤ 0.1 s"));
        }
    }
    for (const Growth &growth : growths)
        print_growth(growth);
}

} // namespace sorvane::bench
