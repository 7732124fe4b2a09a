#include "core/formats/chapter_writing.h"

#include "core/formats/ffmetadata_format.h"
#include "core/formats/matroska_xml_format.h"
#include "core/formats/ogm_format.h"
#include "core/formats/podcast_json_format.h"
#include "core/formats/podlove_format.h"
#include "core/formats/sorvane_text_format.h"
#include "core/formats/webvtt_format.h"
#include "core/formats/youtube_format.h"

namespace sorvane {

QByteArray write_chapters_as(ChapterFormat format, const ChapterList &chapters,
                             const ChapterWriteOptions &options)
{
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
    case ChapterFormat::CueSheet:
        break;
    }
    Q_ASSERT_X(false, "write_chapters_as", "a format Sorvane does not write");
    return QByteArray();
}

} // namespace sorvane
