/*
 * Turns a chapter list into the bytes of one chosen format, either afresh or back into the text it
 * was read from. write_chapters_as hands the list to one writer per format; write_chapters_back
 * tries save_back first and falls back to that fresh writing. What a format can hold is answered
 * in one place, format_holds, which both the dropping of hidden chapters and the counting of
 * losses ask, so the warning agrees with the file on them. The functions that return a question or
 * a reason write nothing: a caller that wants the user's consent has to ask them before it writes.
 */
#include "core/formats/chapter_writing.h"

#include "core/chapters/chapter_tools.h"
#include "core/formats/audacity_labels_format.h"
#include "core/formats/ffmetadata_format.h"
#include "core/formats/format_text.h"
#include "core/formats/matroska_xml_format.h"
#include "core/formats/ogm_format.h"
#include "core/formats/podcast_json_format.h"
#include "core/formats/podlove_format.h"
#include "core/formats/save_back.h"
#include "core/formats/sorvane_text_format.h"
#include "core/formats/webvtt_format.h"
#include "core/formats/youtube_format.h"

#include <QStringList>

#include <algorithm>
#include <utility>

namespace sorvane {

QByteArray write_chapters_as(ChapterFormat format, const ChapterList &given,
                             const ChapterWriteOptions &options)
{
    // A format that cannot mark a chapter hidden does not get it.
    const bool drop_hidden = !format_holds(format, ChapterLoss::Kind::Hidden)
                             && std::any_of(given.begin(), given.end(),
                                            [](const Chapter &chapter) { return chapter.hidden; });
    // The filter runs only when a hidden chapter is really there and the format cannot mark it;
    // otherwise the list goes to the writer as given.
    const ChapterList chapters = drop_hidden ? without_hidden(given).chapters : given;
    // The formats that are read but not written are named one by one instead of under a default,
    // so that a compiler can warn here when a new format is added to the enum.
    switch (format) {
    case ChapterFormat::SorvaneText:
        return write_sorvane_text(chapters, options);
    case ChapterFormat::YouTube:
        return write_youtube_description(chapters, options);
    case ChapterFormat::Ogm:
        return write_ogm_chapters(chapters, options);
    case ChapterFormat::FfMetadata:
        return write_ffmetadata(chapters, options);
    case ChapterFormat::MatroskaXml:
        return write_matroska_xml(chapters, options);
    case ChapterFormat::WebVtt:
        return write_webvtt(chapters, options);
    case ChapterFormat::PodcastJson:
        return write_podcast_json(chapters, options);
    case ChapterFormat::Podlove:
        return write_podlove_chapters(chapters, options);
    case ChapterFormat::AudacityLabels:
        return write_audacity_labels(chapters, options);
    case ChapterFormat::CueSheet:
    case ChapterFormat::ReaperMarkers:
    case ChapterFormat::CmxEdl:
    case ChapterFormat::PotPlayerBookmarks:
    case ChapterFormat::KdenliveGuides:
    case ChapterFormat::ShotcutMarkers:
        break;
    }
    // The assertion stops only builds that have assertions on; in others the caller gets a null
    // QByteArray, so callers must keep to writable formats.
    Q_ASSERT_X(false, "write_chapters_as", "a format Sorvane does not write");
    return QByteArray();
}

namespace {

// Both forms are spelled out whole because the plural is not always a letter at the end:
// "chapter's fields" becomes "chapters' fields".
QString loss_words(ChapterLoss::Kind kind, bool one)
{
    switch (kind) {
    case ChapterLoss::Kind::EndTimes:
        return one ? QStringLiteral("chapter end time") : QStringLiteral("chapter end times");
    case ChapterLoss::Kind::Urls:
        return one ? QStringLiteral("chapter link") : QStringLiteral("chapter links");
    case ChapterLoss::Kind::Images:
        return one ? QStringLiteral("chapter image") : QStringLiteral("chapter images");
    case ChapterLoss::Kind::Hidden:
        return one ? QStringLiteral("hidden chapter") : QStringLiteral("hidden chapters");
    case ChapterLoss::Kind::OtherFields:
        return one ? QStringLiteral("chapter's fields from another format")
                   : QStringLiteral("chapters' fields from another format");
    }
    // Getting here is undefined behaviour, so a new Kind needs a case both here and in
    // format_holds.
    Q_UNREACHABLE();
}

} // namespace

QString missing_media_length(ChapterFormat format, const ChapterList &chapters,
                             const ChapterWriteOptions &options)
{
    // The test for an empty list also keeps the index of the last chapter below from becoming -1.
    if (format != ChapterFormat::WebVtt || options.media_length_ms || chapters.isEmpty())
        return QString();
    const auto timed = format_text::timed_in_order(chapters);
    // No media length is passed, so an end found here comes from the list itself and nothing has
    // to be asked for.
    if (format_text::chapter_end_ms(timed, timed.size() - 1, std::nullopt))
        return QString();
    return QStringLiteral("WebVTT chapters need an end for the last chapter: choose the media "
                          "file to take its length from.");
}

bool format_holds(ChapterFormat format, ChapterLoss::Kind kind)
{
    switch (kind) {
    case ChapterLoss::Kind::EndTimes:
        return format == ChapterFormat::FfMetadata || format == ChapterFormat::WebVtt
               || format == ChapterFormat::MatroskaXml || format == ChapterFormat::PodcastJson
               || format == ChapterFormat::AudacityLabels;
    case ChapterLoss::Kind::Urls:
    case ChapterLoss::Kind::Images:
        return format == ChapterFormat::PodcastJson || format == ChapterFormat::Podlove;
    case ChapterLoss::Kind::Hidden:
        return format == ChapterFormat::PodcastJson || format == ChapterFormat::MatroskaXml;
    case ChapterLoss::Kind::OtherFields:
        // No format holds these as such: whether they survive depends on where each chapter came
        // from, which writing_losses settles by comparing the origin's format with the target.
        return false;
    }
    Q_UNREACHABLE();
}

QList<ChapterLoss> writing_losses(ChapterFormat format, const ChapterList &chapters)
{
    using Kind = ChapterLoss::Kind;
    const QString key = chapter_format_key(format);
    qsizetype ends = 0, urls = 0, images = 0, hidden = 0, other = 0;
    for (const Chapter &chapter : chapters) {
        // A hidden chapter a format cannot mark is left out whole.
        if (chapter.hidden && !format_holds(format, Kind::Hidden)) {
            // The chapter counts once, as hidden: one with a link and an image gives 1 hidden
            // chapter for YouTube, not a lost link and a lost image too.
            ++hidden;
            continue;
        }
        ends += !chapter.end.isEmpty() && !format_holds(format, Kind::EndTimes);
        urls += !chapter.url.isEmpty() && !format_holds(format, Kind::Urls);
        images += !chapter.image.isEmpty() && !format_holds(format, Kind::Images);
        other += !chapter.origin.fields.isEmpty() && chapter.origin.format != key;
    }
    QList<ChapterLoss> losses;
    // This order is the order in which losses_question names them.
    for (const auto &[kind, count] : {std::pair{Kind::Images, images}, std::pair{Kind::Urls, urls},
                                      std::pair{Kind::EndTimes, ends}, std::pair{Kind::Hidden, hidden},
                                      std::pair{Kind::OtherFields, other}}) {
        if (count > 0)
            losses.append(ChapterLoss{kind, count});
    }
    return losses;
}

QString losses_question(ChapterFormat format, const QList<ChapterLoss> &losses)
{
    QStringList parts;
    qsizetype total = 0;
    for (const ChapterLoss &loss : losses) {
        parts.append(QStringLiteral("%1 %2").arg(loss.count).arg(loss_words(loss.kind, loss.count == 1)));
        total += loss.count;
    }
    QString list;
    if (parts.size() < 2) {
        list = parts.join(QString());
    } else {
        // The last part is taken off before the rest are joined: 3 images, 1 link and 2 end times
        // give "3 chapter images, 1 chapter link and 2 chapter end times", and the total of 6
        // makes it "them".
        const QString last = parts.takeLast();
        list = parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
    }
    return QStringLiteral("%1 cannot hold %2; save without %3?")
        .arg(format_short_name(format), list,
             total == 1 ? QStringLiteral("it") : QStringLiteral("them"));
}

QString write_back_question(const ChapterSource &source, const ChapterList &chapters,
                            const ChapterWriteOptions &options)
{
    QString why;
    // This is a trial run whose bytes are thrown away, so it needs the same source, list and
    // options as the later write_chapters_back for the answer to hold. A failure that gives no
    // reason raises no question.
    if (!source.format || save_back::write_back(source, chapters, options, &why) || why.isEmpty())
        return QString();
    return QStringLiteral("%1 cannot keep this file as it is: %2.\n\nSave the list written afresh, "
                          "dropping what else the file holds?")
        .arg(format_short_name(*source.format), why);
}

QByteArray write_chapters_back(const ChapterSource &source, const ChapterList &chapters,
                               const ChapterWriteOptions &options)
{
    const ChapterFormat format = source.format.value_or(ChapterFormat::SorvaneText);
    if (auto bytes = save_back::write_back(source, chapters, options)) {
        // Only bytes written back in place get the mark again; a list written afresh goes without
        // one.
        if (source.byte_order_mark)
            bytes->prepend("\xEF\xBB\xBF");
        // The bytes sit inside the optional, so without the move they would be copied into the
        // result.
        return std::move(*bytes);
    }
    return write_chapters_as(format, chapters, options);
}

} // namespace sorvane
