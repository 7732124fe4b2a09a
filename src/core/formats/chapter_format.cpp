#include "core/formats/chapter_format.h"

#include <QStringList>

namespace sorvane {

const QList<ChapterFormatInfo> &chapter_formats()
{
    static const QList<ChapterFormatInfo> formats{
        {ChapterFormat::SorvaneText, QStringLiteral("Sorvane chapter text"), QStringLiteral("*.txt"),
         QStringLiteral(".txt"), true, true},
        {ChapterFormat::YouTube, QStringLiteral("YouTube description"), QStringLiteral("*.txt"),
         QStringLiteral(".txt"), true, true},
        {ChapterFormat::Ogm, QStringLiteral("OGM chapters"), QStringLiteral("*.txt"),
         QStringLiteral(".txt"), true, true},
        {ChapterFormat::FfMetadata, QStringLiteral("ffmpeg metadata"),
         QStringLiteral("*.ffmetadata *.txt"), QStringLiteral(".ffmetadata"), true, true},
        {ChapterFormat::MatroskaXml, QStringLiteral("Matroska XML chapters"), QStringLiteral("*.xml"),
         QStringLiteral(".xml"), true, true},
        {ChapterFormat::WebVtt, QStringLiteral("WebVTT chapters"), QStringLiteral("*.vtt"),
         QStringLiteral(".vtt"), true, true},
        {ChapterFormat::PodcastJson, QStringLiteral("Podcasting 2.0 JSON chapters"),
         QStringLiteral("*.json"), QStringLiteral(".json"), true, true},
        {ChapterFormat::CueSheet, QStringLiteral("CUE sheet"), QStringLiteral("*.cue"),
         QStringLiteral(".cue"), true, false},
        {ChapterFormat::Podlove, QStringLiteral("Podlove Simple Chapters"),
         QStringLiteral("*.psc *.xml"), QStringLiteral(".psc"), false, true},
    };
    return formats;
}

const ChapterFormatInfo &chapter_format_info(ChapterFormat format)
{
    for (const ChapterFormatInfo &info : chapter_formats())
        if (info.format == format)
            return info;
    Q_UNREACHABLE();
}

QList<ChapterFormat> readable_chapter_formats()
{
    QList<ChapterFormat> formats;
    for (const ChapterFormatInfo &info : chapter_formats())
        if (info.readable)
            formats.append(info.format);
    return formats;
}

QList<ChapterFormat> writable_chapter_formats()
{
    QList<ChapterFormat> formats;
    for (const ChapterFormatInfo &info : chapter_formats())
        if (info.writable)
            formats.append(info.format);
    return formats;
}

QString format_names(const QList<ChapterFormat> &formats)
{
    QStringList names;
    for (const ChapterFormat format : formats)
        names.append(chapter_format_info(format).name);
    if (names.size() < 2)
        return names.join(QString());
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

ChapterTextRefusal invalid_line(int line_number, const QString &shown)
{
    return refused_line(QStringLiteral("Invalid format"), line_number, shown);
}

ChapterTextRefusal invalid_time(int line_number, const QString &time)
{
    return refused_line(QStringLiteral("Invalid time format"), line_number, time);
}

ChapterTextRefusal refused_line(const QString &what, int line_number, const QString &shown)
{
    return ChapterTextRefusal{ChapterTextRefusal::Kind::Line, line_number, QStringLiteral("Error"),
                              QStringLiteral("%1 on line %2:\n%3")
                                  .arg(what, QString::number(line_number), shown)};
}

} // namespace sorvane
