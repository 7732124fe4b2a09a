/*
 * Keeps one table that describes each chapter format and answers questions about formats from it:
 * look-up by value, the readable or writable subset, and names joined for messages. A second table
 * pairs each format with the short key stored in a chapter's origin and serves both directions of
 * that conversion. The rest supplies ids for sources that were read and builds the refusals that
 * name a line. The tables are constant, so the only state that changes is the id counter.
 */
#include "core/formats/chapter_format.h"

#include <QStringList>

#include <atomic>

namespace sorvane {

// The list is built on the first call and shared by every later one, so callers may hold
// references into it.
const QList<ChapterFormatInfo> &chapter_formats()
{
    // Several rows share "*.txt", so a file name alone can't tell the format. The two flags steer
    // other code: a CUE sheet is readable but not writable, so format_kept_on_overwrite returns no
    // format for one. A row marked readable also needs its case in read_text_as, which otherwise
    // refuses the format.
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
        {ChapterFormat::AudacityLabels, QStringLiteral("Audacity labels"), QStringLiteral("*.txt"),
         QStringLiteral(".txt"), true, true},
        {ChapterFormat::ReaperMarkers, QStringLiteral("Reaper markers and regions"),
         QStringLiteral("*.csv"), QStringLiteral(".csv"), true, false},
        {ChapterFormat::CmxEdl, QStringLiteral("CMX 3600 EDL markers"), QStringLiteral("*.edl"),
         QStringLiteral(".edl"), true, false},
        {ChapterFormat::PotPlayerBookmarks, QStringLiteral("PotPlayer bookmarks"),
         QStringLiteral("*.pbf"), QStringLiteral(".pbf"), true, false},
        {ChapterFormat::KdenliveGuides, QStringLiteral("Kdenlive guides"),
         QStringLiteral("*.kdenlive"), QStringLiteral(".kdenlive"), true, false},
        {ChapterFormat::ShotcutMarkers, QStringLiteral("Shotcut markers"), QStringLiteral("*.mlt"),
         QStringLiteral(".mlt"), true, false},
        {ChapterFormat::Podlove, QStringLiteral("Podlove Simple Chapters"),
         QStringLiteral("*.psc *.xml"), QStringLiteral(".psc"), false, true},
    };
    return formats;
}

// Linear search by value, so the order of the rows can change without affecting it. The reference
// points into the shared table, not to a copy.
const ChapterFormatInfo &chapter_format_info(ChapterFormat format)
{
    for (const ChapterFormatInfo &info : chapter_formats())
        if (info.format == format)
            return info;
    // Reached only if a format has no row, which is undefined behaviour: a new enumerator needs
    // its row before anything looks it up.
    Q_UNREACHABLE();
}

// Keeps the table's order, which is also the order of the names in the "Formats tried" message.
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

// An empty list gives an empty string and a single name comes back alone. Two names give "A and
// B", three give "A, B and C".
QString format_names(const QList<ChapterFormat> &formats)
{
    QStringList names;
    for (const ChapterFormat format : formats)
        names.append(chapter_format_info(format).name);
    if (names.size() < 2)
        return names.join(QString());
    // The last name is taken off first, so the commas join only those before it; with two names no
    // comma appears.
    const QString last = names.takeLast();
    return names.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

QString format_short_name(ChapterFormat format)
{
    // Without a default case, compilers can warn when a new enumerator has no name here.
    switch (format) {
    case ChapterFormat::SorvaneText:
        return QStringLiteral("Sorvane chapter text");
    case ChapterFormat::YouTube:
        return QStringLiteral("A YouTube description");
    case ChapterFormat::Ogm:
        return QStringLiteral("OGM");
    case ChapterFormat::FfMetadata:
        return QStringLiteral("ffmpeg metadata");
    case ChapterFormat::MatroskaXml:
        return QStringLiteral("Matroska XML");
    case ChapterFormat::WebVtt:
        return QStringLiteral("WebVTT");
    case ChapterFormat::PodcastJson:
        return QStringLiteral("Podcasting 2.0 JSON");
    case ChapterFormat::CueSheet:
        return QStringLiteral("A CUE sheet");
    case ChapterFormat::Podlove:
        return QStringLiteral("Podlove");
    case ChapterFormat::AudacityLabels:
        return QStringLiteral("Audacity labels");
    case ChapterFormat::ReaperMarkers:
        return QStringLiteral("Reaper's marker list");
    case ChapterFormat::CmxEdl:
        return QStringLiteral("An EDL");
    case ChapterFormat::PotPlayerBookmarks:
        return QStringLiteral("PotPlayer bookmarks");
    case ChapterFormat::KdenliveGuides:
        return QStringLiteral("A Kdenlive project");
    case ChapterFormat::ShotcutMarkers:
        return QStringLiteral("A Shotcut project");
    }
    Q_UNREACHABLE();
}

namespace {

struct FormatKey {
    ChapterFormat format;
    QLatin1StringView key;
};

// Each key appears once, so converting a format to its key and back gives the same format.
constexpr FormatKey FORMAT_KEYS[] = {
    {ChapterFormat::SorvaneText, QLatin1StringView("sorvane")},
    {ChapterFormat::YouTube, QLatin1StringView("youtube")},
    {ChapterFormat::Ogm, QLatin1StringView("ogm")},
    {ChapterFormat::FfMetadata, QLatin1StringView("ffmetadata")},
    {ChapterFormat::MatroskaXml, QLatin1StringView("mkvxml")},
    {ChapterFormat::WebVtt, QLatin1StringView("vtt")},
    {ChapterFormat::PodcastJson, QLatin1StringView("json")},
    {ChapterFormat::CueSheet, QLatin1StringView("cue")},
    {ChapterFormat::Podlove, QLatin1StringView("psc")},
    {ChapterFormat::AudacityLabels, QLatin1StringView("audacity")},
    {ChapterFormat::ReaperMarkers, QLatin1StringView("reaper")},
    {ChapterFormat::CmxEdl, QLatin1StringView("edl")},
    {ChapterFormat::PotPlayerBookmarks, QLatin1StringView("pbf")},
    {ChapterFormat::KdenliveGuides, QLatin1StringView("kdenlive")},
    {ChapterFormat::ShotcutMarkers, QLatin1StringView("shotcut")},
};

} // namespace

QString chapter_format_key(ChapterFormat format)
{
    for (const FormatKey &entry : FORMAT_KEYS)
        if (entry.format == format)
            return entry.key;
    Q_UNREACHABLE();
}

// The match is exact and case-sensitive: "vtt" gives WebVtt, while "VTT" or an empty key gives
// nullopt.
std::optional<ChapterFormat> chapter_format_from_key(QStringView key)
{
    for (const FormatKey &entry : FORMAT_KEYS)
        if (key == entry.key)
            return entry.format;
    return std::nullopt;
}

quint64 next_chapter_source_id()
{
    static std::atomic<quint64> last{0};
    // The increment comes before the value is returned, so the first id is 1 and 0 stays free to
    // mean no source. Being atomic, it gives concurrent callers different ids.
    return ++last;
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
    // All three values go into one arg call, which replaces the markers in a single pass: a "%1"
    // inside the shown line stays as it is. That overload takes only strings, hence the conversion
    // of the number.
    return ChapterTextRefusal{ChapterTextRefusal::Kind::Line, line_number, QStringLiteral("Error"),
                              QStringLiteral("%1 on line %2:\n%3")
                                  .arg(what, QString::number(line_number), shown)};
}

} // namespace sorvane
