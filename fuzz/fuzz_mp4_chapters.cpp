// libFuzzer target: the in-process MP4 chapter reader on untrusted bytes. It
// never crashes, stays within its budget for every input (a second of
// processor time; at most 8 MiB held at once, counted in builds with the
// address sanitizer), and what it accepts holds together:
// canonical chapter times, chapter tracks among the file's tracks, no more
// samples than its cap, a list of at most 255 entries, no more tracks than
// its cap.

#include "core/chapters/chapter_time.h"
#include "core/mp4/mp4_chapter_reader.h"

#include "allocation_meter.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool rule)
{
    if (!rule)
        std::abort();
}

void check_times(const sorvane::ChapterList &chapters)
{
    for (const sorvane::Chapter &chapter : chapters) {
        const std::optional<qint64> ms = sorvane::time_to_ms(chapter.time);
        require(ms && *ms >= 0 && sorvane::ms_to_time(*ms) == chapter.time);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data),
                                                     qsizetype(size));
    std::optional<sorvane::Result<sorvane::Mp4ChapterFile>> reading;
    {
        const sorvane::testing::AllocationMeter meter;
        reading = sorvane::read_mp4_chapters(bytes);
        // The hostile files of the tests are refused in under 0.1 s; here
        // a second of processor time, so that a loaded machine's page
        // faults do not count as a finding, while a reader that spends
        // time on what the file names, not on its bytes, still does.
        require(meter.seconds() < 1.0);
        require(meter.peak_bytes() <= 8 * 1024 * 1024);
    }
    const sorvane::Result<sorvane::Mp4ChapterFile> &read = *reading;
    if (!read) {
        require(!read.failure().message.isEmpty());
        return 0;
    }
    const sorvane::Mp4ChapterFile &file = read.value();
    require(file.has_movie);
    require(file.tracks.size() == file.track_ids.size());
    require(file.tracks.size() <= sorvane::MP4_READER_MAX_TRACKS);
    if (file.chapter_list) {
        require(file.chapter_list->size() <= 255);
        check_times(*file.chapter_list);
    }
    qint64 samples = 0;
    for (const sorvane::Mp4ChapterTrack &track : file.chapter_tracks) {
        require(file.track_ids.contains(track.id));
        require(track.media_timescale > 0);
        check_times(track.chapters);
        samples += track.chapters.size();
    }
    require(samples <= sorvane::MP4_READER_MAX_CHAPTER_SAMPLES);
    return 0;
}
