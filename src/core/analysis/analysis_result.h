#pragma once

// What the analysis of a media file finds: the waveform at a few zoom
// levels, the silences, the scene cuts and the black frames, each candidate
// with its strength so that a view can filter by it. Values only; no widget,
// no decoder.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

namespace sorvane {

// The buckets of the waveform: 10 ms (a timeline zoomed in to a few
// seconds), 100 ms (a few minutes) and 1 s (the whole of a long book).
enum class WaveformLevel { Ms10 = 0, Ms100 = 1, Seconds1 = 2 };
inline constexpr int WAVEFORM_LEVELS = 3;
qint64 bucket_ms(WaveformLevel level);

// The lowest and highest sample of a bucket, mono, full scale = 32767.
struct WaveformPeak {
    qint16 min = 0;
    qint16 max = 0;
    bool operator==(const WaveformPeak &) const = default;
};

struct Waveform {
    qint64 bucket_ms = 0;
    QList<WaveformPeak> peaks;  // peaks[i] covers [i * bucket_ms, (i + 1) * bucket_ms)
    bool operator==(const Waveform &) const = default;
};

// A span whose level stays below the threshold for at least the minimum
// length. Its strength: its length, and how quiet it is (the loudest 10 ms
// window inside it, dBFS; -120 for digital silence).
struct Silence {
    qint64 start_ms = 0;
    qint64 end_ms = 0;
    double loudest_db = -120.0;
    qint64 length_ms() const { return end_ms - start_ms; }
    qint64 middle_ms() const { return start_ms + (end_ms - start_ms) / 2; }
    bool operator==(const Silence &) const = default;
};

// The first frame of a new scene and how sure the change is (0 to 1).
struct SceneCut {
    qint64 time_ms = 0;
    double score = 0.0;
    bool operator==(const SceneCut &) const = default;
};

// Frames darker than the black level, from the first black frame to the
// first frame that is not. Strength: the length and the mean luma (0-255).
struct BlackSpan {
    qint64 start_ms = 0;
    qint64 end_ms = 0;
    double mean_luma = 0.0;
    qint64 length_ms() const { return end_ms - start_ms; }
    bool operator==(const BlackSpan &) const = default;
};

enum class VideoPass {
    None,       // no scene cuts, no black frames
    Keyframes,  // the quick pass: keyframes only, cuts between them
    Full,       // every frame
};

struct AnalysisOptions {
    // Silences: the RMS level of every 10 ms window of the mono mix stays
    // below silence_db (dBFS: a full-scale square wave is 0 dBFS, a
    // full-scale sine -3 dBFS) for at least min_silence_ms.
    double silence_db = -40.0;
    qint64 min_silence_ms = 1500;
    bool audio = true;
    VideoPass video = VideoPass::Keyframes;
    // Cuts kept as candidates: a score of at least min_cut_score.
    double min_cut_score = 0.4;
    // A black frame: at least 98% of its pixels at or below black_luma
    // (0-255); spans of at least min_black_ms.
    int black_luma = 32;
    qint64 min_black_ms = 80;

    // How the work is split: parts decoded in parallel by at most threads
    // workers (0: the processor count); part_seconds 0 chooses by the
    // length. These do not change the result.
    int threads = 0;
    double part_seconds = 0.0;
    // Frames larger than this are refused (memory on hostile files).
    qint64 max_pixels = 4096LL * 2304LL;
    // The cache folder; empty: the user's cache folder ("analysis" in
    // QStandardPaths::CacheLocation). use_cache false: neither read nor
    // written.
    QString cache_folder;
    bool use_cache = true;

    // The bytes of everything that changes the result, for the cache key.
    QByteArray result_key() const;
};

class AnalysisResult {
public:
    qint64 duration_ms = 0;
    bool has_audio = false;
    bool has_video = false;
    VideoPass video_pass = VideoPass::None;
    std::array<Waveform, WAVEFORM_LEVELS> waveforms;
    QList<Silence> silence_list;
    QList<SceneCut> cut_list;
    QList<BlackSpan> black_list;

    const Waveform &waveform(WaveformLevel level) const { return waveforms[int(level)]; }
    const QList<Silence> &silences() const { return silence_list; }
    const QList<SceneCut> &cuts() const { return cut_list; }
    const QList<BlackSpan> &black_frames() const { return black_list; }

    // The candidates of at least a strength.
    QList<Silence> silences_at_least(qint64 min_length_ms) const;
    QList<SceneCut> cuts_at_least(double min_score) const;

    // A compact binary form (QDataStream) and back; nullopt for bytes that
    // are not one.
    QByteArray serialized() const;
    static std::optional<AnalysisResult> deserialized(const QByteArray &bytes);

    bool operator==(const AnalysisResult &) const = default;
};

} // namespace sorvane
