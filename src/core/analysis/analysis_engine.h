#pragma once

// The analysis itself, on the calling thread and the workers it starts: the
// media's audio decoded once (mono, 8 kHz) into 10 ms windows that give the
// waveform and the silences, and its video decoded into 64x36 grey frames
// that give the scene cuts and the black frames. A long file is split into
// parts, each decoded by a worker with a demuxer of its own, and the parts
// are stitched. MediaAnalysis runs this off the window's thread; the fuzz
// target and the benchmarks call it directly.

#include "core/analysis/analysis_result.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>

namespace sorvane {

// A file by its path, or bytes in memory (read through a custom AVIOContext).
struct MediaInput {
    QString path;
    QByteArray bytes;
    bool in_memory() const { return path.isEmpty(); }
};

struct AnalysisControl {
    // Set from any thread: every worker stops within a packet.
    std::atomic<bool> cancel{false};
    // Packets handed to a decoder (a cached result decodes none).
    std::atomic<long long> decoded_packets{0};
    // Called on the thread that called analyse_media, about every 50 ms and
    // at the end, with the share of the work done (0 to 1).
    std::function<void(double)> progress;
};

struct AnalysisOutcome {
    std::optional<AnalysisResult> result;
    // FFmpeg's words when it cannot read the input.
    QString error;
    bool cancelled = false;
};

// The sample rate of the mono mix the audio is measured at: 8 kHz holds
// speech's band and any waveform a timeline draws, and keeps resampling and
// the 10 ms windows (80 samples) cheap.
inline constexpr int ANALYSIS_SAMPLE_RATE = 8000;
inline constexpr int WINDOW_MS = 10;
// The size of the grey frames the scene scores are computed on.
inline constexpr int FRAME_WIDTH = 64;
inline constexpr int FRAME_HEIGHT = 36;

AnalysisOutcome analyse_media(const MediaInput &input, const AnalysisOptions &options,
                              AnalysisControl &control);

} // namespace sorvane
