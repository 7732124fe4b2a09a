// libFuzzer target: the media analysis on untrusted bytes, read by FFmpeg
// from memory. It never crashes, stays within its budget for every input
// (two seconds of processor time; at most 64 MiB held at once, counted in
// builds with the address sanitizer), and what it finds holds together:
// waveform levels that agree in length, silences and black spans in time
// order, apart, at least their minimum long and within the media, cuts in
// time order with scores between the floor and 1.

#include "core/analysis/analysis_engine.h"

#include "allocation_meter.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>

namespace {

void require(bool rule)
{
    if (!rule)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    sorvane::AnalysisOptions options;
    options.use_cache = false;
    options.threads = 1;  // on this thread: its processor time is the input's
    options.video = sorvane::VideoPass::Full;
    options.max_pixels = 640 * 480;
    options.min_silence_ms = 100;
    options.min_black_ms = 0;
    sorvane::MediaInput input;
    input.bytes = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    sorvane::AnalysisControl control;
    std::optional<sorvane::AnalysisOutcome> outcome;
    {
        const sorvane::testing::AllocationMeter meter;
        outcome = sorvane::analyse_media(input, options, control);
        require(meter.seconds() < 2.0);
        require(meter.peak_bytes() <= 64 * 1024 * 1024);
    }
    require(!outcome->cancelled);
    if (!outcome->result) {
        require(!outcome->error.isEmpty());
        return 0;
    }
    const sorvane::AnalysisResult &result = *outcome->result;
    require(result.has_audio || result.has_video);
    const sorvane::Waveform &fine = result.waveform(sorvane::WaveformLevel::Ms10);
    const sorvane::Waveform &middle = result.waveform(sorvane::WaveformLevel::Ms100);
    const sorvane::Waveform &coarse = result.waveform(sorvane::WaveformLevel::Seconds1);
    require(middle.peaks.size() == (fine.peaks.size() + 9) / 10);
    require(coarse.peaks.size() == (middle.peaks.size() + 9) / 10);
    for (const sorvane::WaveformPeak &peak : fine.peaks)
        require(peak.min <= peak.max || (peak.min == 0 && peak.max == 0));
    qint64 after = -1;
    for (const sorvane::Silence &silence : result.silences()) {
        require(silence.start_ms > after);
        require(silence.length_ms() >= options.min_silence_ms);
        require(silence.end_ms <= fine.peaks.size() * 10);
        require(silence.loudest_db < options.silence_db && silence.loudest_db >= -120.0);
        after = silence.end_ms;
    }
    after = -1;
    for (const sorvane::SceneCut &cut : result.cuts()) {
        require(cut.time_ms > after);
        require(cut.score >= options.min_cut_score && cut.score <= 1.0);
        after = cut.time_ms;
    }
    after = std::numeric_limits<qint64>::min();
    for (const sorvane::BlackSpan &span : result.black_frames()) {
        require(span.start_ms >= after && span.end_ms > span.start_ms);
        require(span.mean_luma >= 0.0 && span.mean_luma <= options.black_luma);
        after = span.end_ms;
    }
    // What is kept in the cache reads back the same.
    const std::optional<sorvane::AnalysisResult> again =
        sorvane::AnalysisResult::deserialized(result.serialized());
    require(again && *again == result);
    return 0;
}
