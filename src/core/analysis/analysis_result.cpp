/*
 * Turns an analysis result into bytes and back, encodes the options for a cache key, and filters
 * candidates by strength. serialized() and deserialized() mirror each other field by field, with
 * no tags between the fields, so a change to one needs the same change in the other and a new
 * LAYOUT_VERSION. That version also opens result_key(), so raising it changes the keys besides
 * making old bytes unreadable.
 */
#include "core/analysis/analysis_result.h"

#include <QDataStream>
#include <QIODevice>

namespace sorvane {

namespace {

// Bumped whenever the layout below or what the analysis computes changes.
constexpr quint32 LAYOUT_VERSION = 1;
// At most a 24-hour file's 10 ms buckets.
constexpr qint64 MAX_PEAKS = 24LL * 3600 * 100 + 1;
// The cap for each of the three candidate lists. At 24 bytes an entry or less, the product in
// count_fits stays within 240,000,000.
constexpr qint64 MAX_CANDIDATES = 10'000'000;

} // namespace

qint64 bucket_ms(WaveformLevel level)
{
    switch (level) {
    case WaveformLevel::Ms10:
        return 10;
    case WaveformLevel::Ms100:
        return 100;
    case WaveformLevel::Seconds1:
        return 1000;
    }
    // Reached only by a value outside the enumerators, which gets the finest bucket.
    return 10;
}

// Leaves out threads, part_seconds, cache_folder and use_cache, so runs that differ only in those
// share a key. A new option that alters the result must be streamed here too, or a result computed
// under another value of it would be taken for a match.
QByteArray AnalysisOptions::result_key() const
{
    QByteArray key;
    QDataStream out(&key, QIODevice::WriteOnly);
    // Pins the encoding, so that equal options give equal bytes under a later Qt.
    out.setVersion(QDataStream::Qt_6_0);
    out << LAYOUT_VERSION << audio << silence_db << min_silence_ms << qint32(video)
        << min_cut_score << qint32(black_luma) << min_black_ms << max_pixels;
    return key;
}

QList<Silence> AnalysisResult::silences_at_least(qint64 min_length_ms) const
{
    QList<Silence> kept;
    for (const Silence &silence : silence_list)
        if (silence.length_ms() >= min_length_ms)
            kept.append(silence);
    return kept;
}

QList<SceneCut> AnalysisResult::cuts_at_least(double min_score) const
{
    QList<SceneCut> kept;
    for (const SceneCut &cut : cut_list)
        if (cut.score >= min_score)
            kept.append(cut);
    return kept;
}

// Each list is preceded by its count as a qint64. An empty result takes 90 bytes: 18 up to the
// video pass, 16 for each of the three waveforms and 8 for each of the three list counts.
QByteArray AnalysisResult::serialized() const
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    out << LAYOUT_VERSION << duration_ms << has_audio << has_video << qint32(video_pass);
    for (const Waveform &waveform : waveforms) {
        out << waveform.bucket_ms << qint64(waveform.peaks.size());
        for (const WaveformPeak &peak : waveform.peaks)
            out << peak.min << peak.max;
    }
    out << qint64(silence_list.size());
    for (const Silence &silence : silence_list)
        out << silence.start_ms << silence.end_ms << silence.loudest_db;
    out << qint64(cut_list.size());
    for (const SceneCut &cut : cut_list)
        out << cut.time_ms << cut.score;
    out << qint64(black_list.size());
    for (const BlackSpan &span : black_list)
        out << span.start_ms << span.end_ms << span.mean_luma;
    return bytes;
}

std::optional<AnalysisResult> AnalysisResult::deserialized(const QByteArray &bytes)
{
    QDataStream in(bytes);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 version = 0;
    AnalysisResult result;
    qint32 pass = 0;
    in >> version >> result.duration_ms >> result.has_audio >> result.has_video >> pass;
    // The pass is checked before the cast below: 0 to 2 are the values VideoPass has.
    if (in.status() != QDataStream::Ok || version != LAYOUT_VERSION || pass < 0 || pass > 2)
        return std::nullopt;
    result.video_pass = VideoPass(pass);
    // Every count is checked against what is left to read before anything
    // is reserved for it.
    const auto count_fits = [&](qint64 count, qint64 bytes_each, qint64 cap) {
        // The cap is tested before the product is formed, which keeps the product from
        // overflowing. With 100 bytes left, 25 peaks of 4 bytes fit and 26 do not.
        return count >= 0 && count <= cap
               && count * bytes_each <= bytes.size() - in.device()->pos();
    };
    for (Waveform &waveform : result.waveforms) {
        qint64 count = 0;
        in >> waveform.bucket_ms >> count;
        if (in.status() != QDataStream::Ok || !count_fits(count, 4, MAX_PEAKS))
            return std::nullopt;
        waveform.peaks.resize(count);
        for (WaveformPeak &peak : waveform.peaks)
            in >> peak.min >> peak.max;
    }
    qint64 count = 0;
    in >> count;
    // 24 bytes are two qint64 and a double; a scene cut, with one qint64 fewer, takes 16.
    if (in.status() != QDataStream::Ok || !count_fits(count, 24, MAX_CANDIDATES))
        return std::nullopt;
    result.silence_list.resize(count);
    for (Silence &silence : result.silence_list)
        in >> silence.start_ms >> silence.end_ms >> silence.loudest_db;
    in >> count;
    if (in.status() != QDataStream::Ok || !count_fits(count, 16, MAX_CANDIDATES))
        return std::nullopt;
    result.cut_list.resize(count);
    for (SceneCut &cut : result.cut_list)
        in >> cut.time_ms >> cut.score;
    in >> count;
    if (in.status() != QDataStream::Ok || !count_fits(count, 24, MAX_CANDIDATES))
        return std::nullopt;
    result.black_list.resize(count);
    for (BlackSpan &span : result.black_list)
        in >> span.start_ms >> span.end_ms >> span.mean_luma;
    // Bytes left over mean another layout, so they are refused like a short read.
    if (in.status() != QDataStream::Ok || !in.atEnd())
        return std::nullopt;
    return result;
}

} // namespace sorvane
