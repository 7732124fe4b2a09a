#include "core/formats/chapter_reading.h"

#include "core/files/files.h"
#include "core/formats/audacity_labels_format.h"
#include "core/formats/cue_sheet_format.h"
#include "core/formats/edl_markers_format.h"
#include "core/formats/editor_project_format.h"
#include "core/formats/ffmetadata_format.h"
#include "core/formats/format_text.h"
#include "core/formats/matroska_xml_format.h"
#include "core/formats/ogm_format.h"
#include "core/formats/podcast_json_format.h"
#include "core/formats/podlove_format.h"
#include "core/formats/potplayer_bookmarks_format.h"
#include "core/formats/reaper_markers_format.h"
#include "core/formats/sorvane_text_format.h"
#include "core/formats/webvtt_format.h"
#include "core/formats/youtube_format.h"
#include "core/text/text_codec.h"

#include <QFileInfo>
#include <QStringConverter>
#include <QStringDecoder>

#include <algorithm>

namespace sorvane {

namespace {

// The formats with a mark of their own, in the order they are looked for.
struct MarkedFormat {
    ChapterFormat format;
    bool (*looks_like)(QStringView);
};

const MarkedFormat MARKED_FORMATS[] = {
    {ChapterFormat::FfMetadata, looks_like_ffmetadata},
    {ChapterFormat::WebVtt, looks_like_webvtt},
    {ChapterFormat::MatroskaXml, looks_like_matroska_xml},
    {ChapterFormat::PodcastJson, looks_like_podcast_json},
    {ChapterFormat::Ogm, looks_like_ogm_chapters},
    {ChapterFormat::CueSheet, looks_like_cue_sheet},
    // The marker files of editors and players: each with a mark no format
    // above reads (a header line, a section, an MLT root with the editor's
    // properties, two counts of seconds and a tab).
    {ChapterFormat::KdenliveGuides, looks_like_kdenlive_project},
    {ChapterFormat::ShotcutMarkers, looks_like_shotcut_project},
    {ChapterFormat::PotPlayerBookmarks, looks_like_potplayer_bookmarks},
    {ChapterFormat::ReaperMarkers, looks_like_reaper_markers},
    {ChapterFormat::CmxEdl, looks_like_edl},
    {ChapterFormat::AudacityLabels, looks_like_audacity_labels},
};

ChapterTextRefusal whole_text_refusal(ChapterTextRefusal::Kind kind, const QString &text)
{
    return ChapterTextRefusal{kind, 0, QStringLiteral("Error"), text};
}

ChapterFileRead refused_read(ChapterTextRefusal refusal, QList<ChapterFormat> tried = {})
{
    ChapterFileRead read;
    read.refusal = std::move(refusal);
    read.tried = std::move(tried);
    return read;
}

// The line end a text uses most: LF, CR LF or CR; LF when it has none.
QString main_line_end(QStringView text)
{
    qsizetype lf = 0, crlf = 0, cr = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n') {
            ++lf;
        } else if (text[i] == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n') {
                ++crlf;
                ++i;
            } else {
                ++cr;
            }
        }
    }
    if (crlf > lf && crlf >= cr)
        return QStringLiteral("\r\n");
    if (cr > lf && cr > crlf)
        return QStringLiteral("\r");
    return QStringLiteral("\n");
}

ChapterFileRead read_with(ChapterFormat format, ChapterReading reading, QList<ChapterFormat> tried,
                          QStringView text)
{
    ChapterFileRead read;
    read.tried = std::move(tried);
    read.lines = std::move(reading.lines);
    read.notes = std::move(reading.notes);
    read.shown_lines = std::move(reading.shown_lines);
    if (reading.refusal) {
        read.refusal = std::move(reading.refusal);
        return read;
    }
    read.format = format;
    read.readable_as = {format};
    read.chapters = std::move(reading.chapters);
    read.source.id = next_chapter_source_id();
    read.source.format = format;
    read.source.text = format_text::without_bom(text).toString();
    read.source.byte_order_mark = read.source.text.size() < text.size();
    read.source.line_end = main_line_end(text);
    read.source.fields = std::move(reading.file_fields);
    const QString key = chapter_format_key(format);
    for (qsizetype i = 0; i < read.chapters.size(); ++i) {
        ChapterOrigin &origin = read.chapters[i].origin;
        origin.file = read.source.id;
        origin.format = key;
        if (origin.index < 0)
            origin.index = i;
    }
    return read;
}

// Whether the first line that is not blank starts with a chapter time and a
// name, as every line of Sorvane's own text does.
// YouTube shows a description's timestamps as chapters from three on.
constexpr qsizetype YOUTUBE_MIN_LIST_CHAPTERS = 3;

bool shaped_like_sorvane_text(QStringView text)
{
    bool shaped = false;
    format_text::for_each_line(text, [&](int, QStringView line) {
        if (line.trimmed().isEmpty())
            return true;
        shaped = starts_with_chapter_time(line);
        return false;
    });
    return shaped;
}

// The decoded text of bytes, or why they are refused.
struct Decoded {
    QString text;
    bool windows_1252 = false; // read as Windows-1252
    std::optional<ChapterTextRefusal> refusal;
};

ChapterTextRefusal too_large_refusal()
{
    return whole_text_refusal(ChapterTextRefusal::Kind::TooLarge,
                              QStringLiteral("The file is too large for a chapter file (more than "
                                             "%1 MB).")
                                  .arg(MAX_CHAPTER_FILE_BYTES / (1024 * 1024)));
}

Decoded decode(const QByteArray &bytes)
{
    Decoded decoded;
    if (bytes.size() > MAX_CHAPTER_FILE_BYTES) {
        decoded.refusal = too_large_refusal();
        return decoded;
    }
    const auto binary = [&] {
        decoded.refusal = whole_text_refusal(ChapterTextRefusal::Kind::Binary,
                                             QStringLiteral("The file holds binary data, not "
                                                            "chapter text."));
    };
    // UTF-16 and UTF-32 are only taken with their byte-order mark; their NUL
    // bytes are no sign of binary data, a NUL character is.
    const auto marked = QStringConverter::encodingForData(bytes);
    if (marked && *marked != QStringConverter::Utf8) {
        QStringDecoder decoder(*marked);
        decoded.text = decoder.decode(bytes);
        if (decoder.hasError() || decoded.text.contains(QChar(0)))
            binary();
        return decoded;
    }
    if (bytes.contains('\0')) {
        binary();
        return decoded;
    }
    if (auto text = decode_utf8_strict(bytes)) {
        decoded.text = std::move(*text);
        return decoded;
    }
    QStringDecoder decoder("windows-1252");
    decoded.text = decoder.isValid() ? decoder.decode(bytes) : QString::fromLatin1(bytes);
    decoded.windows_1252 = true;
    return decoded;
}

ChapterFileRead recognise_and_read(const QString &text)
{
    const QList<ChapterFormat> all_readable = readable_chapter_formats();
    for (const MarkedFormat &marked : MARKED_FORMATS) {
        if (marked.looks_like(text))
            return read_with(marked.format, read_text_as(marked.format, text), {marked.format}, text);
    }
    if (looks_like_podlove_chapters(text))
        return refused_read(whole_text_refusal(ChapterTextRefusal::Kind::Unknown,
                                               QStringLiteral("This is a Podlove Simple Chapters "
                                                              "file, a format Sorvane writes but "
                                                              "does not read.")),
                            all_readable);

    // A list of lines: Sorvane's own text or a YouTube description.
    const QList<ChapterFormat> line_formats{ChapterFormat::SorvaneText, ChapterFormat::YouTube};
    YouTubeListReading youtube = read_youtube_list(text);
    // Plain lines in Windows-1252 are read as such (the status says so).
    std::optional<ChapterReading> own = read_sorvane_text(text);
    // A separator before every title: Sorvane's own reader would only keep
    // it in the names (still a choice in the preview).
    if (youtube.reading.ok() && youtube.separated_lines == youtube.chapter_lines) {
        ChapterFileRead read = read_with(ChapterFormat::YouTube, std::move(youtube.reading),
                                         line_formats, text);
        if (own && own->ok())
            read.readable_as = line_formats;
        return read;
    }
    if (own && own->ok() && youtube.reading.ok()) {
        // Both read the same list: it is Sorvane's own text, whose times
        // keep milliseconds when the list is written back (a YouTube
        // description would drop them).
        // YouTube's reader passed over lines of times it does not take
        // ("5:30.250") that Sorvane's own reads: Sorvane's own text.
        const bool youtube_passed_over = std::any_of(
            youtube.reading.lines.begin(), youtube.reading.lines.end(),
            [](const ChapterLineOutcome &line) { return line.kind == ChapterLineOutcome::Kind::NotRead; });
        if (own->chapters == youtube.reading.chapters || youtube_passed_over) {
            ChapterFileRead read = read_with(ChapterFormat::SorvaneText, std::move(*own),
                                             line_formats, text);
            read.readable_as = line_formats;
            return read;
        }
        ChapterFileRead read = refused_read(
            whole_text_refusal(ChapterTextRefusal::Kind::Ambiguous,
                               QStringLiteral("The text reads as %1, with different chapters in "
                                              "each. Choose the format to read it as.")
                                   .arg(format_names(line_formats))),
            line_formats);
        read.readable_as = line_formats;
        return read;
    }
    if (own && own->ok())
        return read_with(ChapterFormat::SorvaneText, std::move(*own), line_formats, text);
    // Only YouTube's reader takes it. A text that starts as Sorvane's own
    // does and yields fewer chapters than YouTube shows as a list is a
    // Sorvane file with a fault: its refusal is the answer, not a list that
    // leaves the faulty lines out as prose.
    // (https://support.google.com/youtube/answer/9884579: at least three.)
    if (youtube.reading.ok()
        && (youtube.reading.chapters.size() >= YOUTUBE_MIN_LIST_CHAPTERS
            || !shaped_like_sorvane_text(text)))
        return read_with(ChapterFormat::YouTube, std::move(youtube.reading), line_formats, text);

    // Nothing reads it: the refusal of the format it looks most like.
    if (shaped_like_sorvane_text(text))
        return read_with(ChapterFormat::SorvaneText, std::move(*own), line_formats, text);
    if (youtube.reading.refusal && youtube.reading.refusal->kind == ChapterTextRefusal::Kind::Line)
        return read_with(ChapterFormat::YouTube, std::move(youtube.reading), line_formats, text);
    return refused_read(
        whole_text_refusal(ChapterTextRefusal::Kind::Unknown,
                           QStringLiteral("Sorvane does not recognise the chapter format of this "
                                          "text.\n\nFormats tried: %1.")
                               .arg(format_names(all_readable))),
        all_readable);
}

// Keeps the decoded text with the read, for reading it again; the source's
// copy shares it when it is the same (no byte-order mark dropped).
void keep_text(ChapterFileRead &read, const QString &text)
{
    read.text = text;
    if (read.source.text.size() == text.size())
        read.source.text = text;
}

ChapterFileRead read_decoded(const Decoded &decoded, std::optional<ChapterFormat> format)
{
    if (decoded.refusal)
        return refused_read(*decoded.refusal);
    ChapterFileRead read;
    if (!format) {
        read = recognise_and_read(decoded.text);
    } else {
        read = read_with(*format, read_text_as(*format, decoded.text), {*format}, decoded.text);
    }
    keep_text(read, decoded.text);
    read.windows_1252 = decoded.windows_1252;
    read.source.windows_1252 = read.windows_1252;
    return read;
}

} // namespace

QString ChapterFileRead::status_text() const
{
    if (!format)
        return QString();
    QString text = QStringLiteral("Read as %1").arg(chapter_format_info(*format).name);
    if (windows_1252)
        text += QStringLiteral(" (not UTF-8: read as Windows-1252)");
    return text;
}

ChapterReading read_text_as(ChapterFormat format, const QString &text)
{
    switch (format) {
    case ChapterFormat::SorvaneText:
        return read_sorvane_text(text);
    case ChapterFormat::YouTube:
        return read_youtube_description(text);
    case ChapterFormat::Ogm:
        return read_ogm_chapters(text);
    case ChapterFormat::FfMetadata:
        return read_ffmetadata(text);
    case ChapterFormat::MatroskaXml:
        return read_matroska_xml(text);
    case ChapterFormat::WebVtt:
        return read_webvtt(text);
    case ChapterFormat::PodcastJson:
        return read_podcast_json(text);
    case ChapterFormat::CueSheet:
        return read_cue_sheet(text);
    case ChapterFormat::AudacityLabels:
        return read_audacity_labels(text);
    case ChapterFormat::ReaperMarkers:
        return read_reaper_markers(text);
    case ChapterFormat::CmxEdl:
        return read_edl_markers(text);
    case ChapterFormat::PotPlayerBookmarks:
        return read_potplayer_bookmarks(text);
    case ChapterFormat::KdenliveGuides:
        return read_kdenlive_guides(text);
    case ChapterFormat::ShotcutMarkers:
        return read_shotcut_markers(text);
    case ChapterFormat::Podlove:
        break;
    }
    return refused(whole_text_refusal(
        ChapterTextRefusal::Kind::Unknown,
        QStringLiteral("Sorvane does not read %1.").arg(chapter_format_info(format).name)));
}

ChapterFileRead read_chapters(const QByteArray &bytes)
{
    return read_decoded(decode(bytes), std::nullopt);
}

ChapterFileRead read_chapters_from_text(const QString &text)
{
    ChapterFileRead read = recognise_and_read(text);
    keep_text(read, text);
    return read;
}

ChapterFileRead reread_as(const ChapterFileRead &read, ChapterFormat format)
{
    ChapterFileRead again = read_with(format, read_text_as(format, read.text), {format}, read.text);
    keep_text(again, read.text);
    again.windows_1252 = read.windows_1252;
    again.source.windows_1252 = read.windows_1252;
    again.readable_as = read.readable_as;
    return again;
}

ChapterFileRead read_chapters_as(ChapterFormat format, const QByteArray &bytes)
{
    return read_decoded(decode(bytes), format);
}

ChapterFileRead read_chapter_file(const QString &path, std::optional<ChapterFormat> format)
{
    QByteArray bytes;
    bool too_large = false;
    if (auto failure = read_file_bytes_up_to(path, MAX_CHAPTER_FILE_BYTES, bytes, too_large)) {
        ChapterFileRead read;
        read.failure = std::move(failure);
        return read;
    }
    if (too_large)
        return refused_read(too_large_refusal());
    return read_decoded(decode(bytes), format);
}

std::optional<ChapterFormat> format_kept_on_overwrite(const QString &path)
{
    if (!QFileInfo::exists(path))
        return ChapterFormat::SorvaneText;
    const ChapterFileRead read = read_chapter_file(path);
    if (!read.ok() || !read.format)
        return ChapterFormat::SorvaneText;
    if (!chapter_format_info(*read.format).writable)
        return std::nullopt;
    return read.format;
}

std::optional<QStringList> names_only(const QString &text)
{
    QStringList names;
    bool looked_like_chapter = false;
    format_text::for_each_line(text, [&](int, QStringView line) {
        const QStringView name = line.trimmed();
        if (!name.isEmpty())
            names.append(name.sliced(youtube_list_marker_end(name)).trimmed().toString());
        // "1:75 Part": a chapter with a fault, not a name.
        looked_like_chapter = read_youtube_line(line).kind == YouTubeLine::Kind::NotRead;
        return !looked_like_chapter;
    });
    if (looked_like_chapter)
        return std::nullopt;
    if (names.isEmpty() || looks_like_podlove_chapters(text))
        return std::nullopt;
    const ChapterFileRead read = read_chapters_from_text(text);
    if (read.ok() || read.refusal->kind != ChapterTextRefusal::Kind::Unknown)
        return std::nullopt;
    return names;
}

} // namespace sorvane
