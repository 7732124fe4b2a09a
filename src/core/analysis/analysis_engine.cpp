/*
 * Measures a media file or a byte buffer with FFmpeg: waveform peaks, silences, scene cuts and
 * black spans. analyse_media probes the input, picks the streams, cuts the duration into parts and
 * lets a pool of threads take them one by one. A part opens its own demuxer and decoder and writes
 * to its own result slot, so workers share little more than the cancel flag, the counters and the
 * input. Parts carry times on one common scale, which lets the stitching functions merge them in
 * part order once the workers have been joined. Cancelling ends the packet loops early and yields
 * no result.
 */
#include "core/analysis/analysis_engine.h"

#include <QFile>
#include <QThread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <memory>
#include <mutex>
#include <numeric>
#include <thread>
#include <vector>

namespace sorvane {

namespace {

// Integer arithmetic that divides first: a window spans exactly WINDOW_MS only while the rate is a
// multiple of 1000. At 16000 Hz, for instance, 10 ms would be 160 samples.
constexpr int SAMPLES_PER_WINDOW = ANALYSIS_SAMPLE_RATE / 1000 * WINDOW_MS;
constexpr int FRAME_PIXELS = FRAME_WIDTH * FRAME_HEIGHT;
// Audio decoded before a part's start and thrown away: the decoder's
// overlap and the resampler's filter settle within it, so that a part's
// first window is what the file holds there.
constexpr double AUDIO_PREROLL_S = 1.0;
// How far a part's first timestamp may lie from where it was asked to
// start (hostile timestamps must not make it hold hours of empty windows).
constexpr qint64 MAX_PART_SLIP_MS = 60'000;
// Reaching the cap loses nothing, because plan_parts leaves the last part open-ended: with
// one-second parts a 300 s file gets 256 parts, the last reading from 255 s to the end.
constexpr int MAX_PARTS = 256;
constexpr int IO_BUFFER_SIZE = 32 * 1024;

// av_strerror writes a generic text for a code it does not know, so its return value can be
// ignored.
QString ffmpeg_words(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// --- Opening an input ---

struct MemoryReader {
    // Borrowed, not copied: the input's bytes must outlive the demuxer that reads through this.
    const QByteArray *bytes = nullptr;
    qint64 position = 0;
};

// The read callback of avio_alloc_context. A short read is allowed, but the end has to be told as
// AVERROR_EOF, not as a count of zero.
int read_memory(void *opaque, uint8_t *buffer, int size)
{
    auto *reader = static_cast<MemoryReader *>(opaque);
    const qint64 left = reader->bytes->size() - reader->position;
    if (left <= 0)
        return AVERROR_EOF;
    // The minimum is taken in 64 bits; only then does it fit an int, even when more than 2 GiB are
    // left.
    const int count = int(std::min<qint64>(left, size));
    std::copy_n(reader->bytes->constData() + reader->position, count, buffer);
    reader->position += count;
    return count;
}

// The seek callback of avio_alloc_context. A refused seek returns an error and leaves the position
// as it was.
int64_t seek_memory(void *opaque, int64_t offset, int whence)
{
    auto *reader = static_cast<MemoryReader *>(opaque);
    const qint64 size = reader->bytes->size();
    // FFmpeg asks for the size this way; the read position must not move.
    if (whence & AVSEEK_SIZE)
        return size;
    qint64 target = offset;
    switch (whence & ~AVSEEK_FORCE) {
    case SEEK_SET:
        break;
    case SEEK_CUR:
        target = reader->position + offset;
        break;
    case SEEK_END:
        target = size + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    // A target equal to the size is allowed: the next read then reports the end.
    if (target < 0 || target > size)
        return AVERROR(EINVAL);
    reader->position = target;
    return target;
}

// FFmpeg polls this during blocking work and gives up with an error once it returns non-zero.
// opaque has to be the cancel flag, which must outlive the demuxer.
int interrupted(void *opaque)
{
    return static_cast<const std::atomic<bool> *>(opaque)->load(std::memory_order_relaxed) ? 1 : 0;
}

// Owns an open input. FFmpeg holds a pointer to the memory member, so the object must stay at one
// address: it is not copyable and is handed around by unique_ptr.
struct Demuxer {
    AVFormatContext *format = nullptr;
    AVIOContext *io = nullptr;
    MemoryReader memory;

    Demuxer() = default;
    Demuxer(const Demuxer &) = delete;
    Demuxer &operator=(const Demuxer &) = delete;
    ~Demuxer()
    {
        // The format goes first, since it may still use the I/O context while closing. With custom
        // I/O it leaves that context to its owner, hence the steps below. A null format is
        // accepted.
        avformat_close_input(&format);
        if (io) {
            // Freed through the context rather than a remembered pointer, because FFmpeg may have
            // replaced the buffer given to avio_alloc_context.
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }
};

// The input opened and its streams read, or FFmpeg's error code.
int open_demuxer(const MediaInput &input, const std::atomic<bool> &cancel, bool find_info,
                 std::unique_ptr<Demuxer> &opened)
{
    auto demuxer = std::make_unique<Demuxer>();
    demuxer->format = avformat_alloc_context();
    if (!demuxer->format)
        return AVERROR(ENOMEM);
    demuxer->format->interrupt_callback.callback = interrupted;
    // The const is cast away only to fit the void pointer; interrupted just loads the flag.
    demuxer->format->interrupt_callback.opaque = const_cast<std::atomic<bool> *>(&cancel);
    QByteArray path;
    if (input.in_memory()) {
        demuxer->memory.bytes = &input.bytes;
        auto *buffer = static_cast<unsigned char *>(av_malloc(IO_BUFFER_SIZE));
        if (!buffer)
            return AVERROR(ENOMEM);
        demuxer->io = avio_alloc_context(buffer, IO_BUFFER_SIZE, 0, &demuxer->memory, read_memory,
                                         nullptr, seek_memory);
        if (!demuxer->io) {
            // Demuxer's destructor frees the buffer only through io, so with no io it has to be
            // freed here.
            av_free(buffer);
            return AVERROR(ENOMEM);
        }
        demuxer->format->pb = demuxer->io;
        // Tells FFmpeg that pb belongs to the caller, so that closing the format does not close
        // it.
        demuxer->format->flags |= AVFMT_FLAG_CUSTOM_IO;
    } else {
        path = QFile::encodeName(input.path);
    }
    // The format is always found from the content, never from the name;
    // only files are read (no protocol that reaches the network or runs
    // anything).
    AVDictionary *settings = nullptr;
    av_dict_set(&settings, "protocol_whitelist", "file", 0);
    int code = avformat_open_input(&demuxer->format, input.in_memory() ? nullptr : path.constData(),
                                   nullptr, &settings);
    av_dict_free(&settings);
    if (code < 0) {
        demuxer->format = nullptr;  // freed by avformat_open_input
        return code;
    }
    if (find_info) {
        code = avformat_find_stream_info(demuxer->format, nullptr);
        if (code < 0)
            return code;
    }
    // Handed over only on success. On the error returns the local unique_ptr releases whatever was
    // already set up.
    opened = std::move(demuxer);
    return 0;
}

// Releases the decoder at the end of the scope; avcodec_free_context accepts a null pointer, so it
// also serves when open_decoder failed early.
struct CodecContext {
    AVCodecContext *context = nullptr;
    ~CodecContext() { avcodec_free_context(&context); }
};

// Sets up a decoder for one stream and returns a negative FFmpeg code on failure. Used by
// analyse_media as a trial before any part starts, and by the parts themselves.
int open_decoder(const AVStream *stream, const AnalysisOptions &options, bool keyframes_only,
                 CodecContext &codec)
{
    const AVCodec *decoder = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!decoder)
        return AVERROR_DECODER_NOT_FOUND;
    codec.context = avcodec_alloc_context3(decoder);
    if (!codec.context)
        return AVERROR(ENOMEM);
    int code = avcodec_parameters_to_context(codec.context, stream->codecpar);
    if (code < 0)
        return code;
    // The unit of the packet timestamps. The decoder needs it to correct times itself, for example
    // when it cuts priming samples off the start of audio.
    codec.context->pkt_timebase = stream->time_base;
    // Parts run in parallel: one thread per decoder.
    codec.context->thread_count = 1;
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
        // Makes the decoder refuse larger pictures itself, before a frame reaches the same check
        // in decode_video_part.
        codec.context->max_pixels = options.max_pixels;
        // 64x36 grey frames need no deblocking and no exact rounding.
        codec.context->skip_loop_filter = AVDISCARD_ALL;
        codec.context->flags2 |= AV_CODEC_FLAG2_FAST;
        // The decoder then drops the other frames itself, so the differences measured later are
        // from one keyframe to the next.
        if (keyframes_only)
            codec.context->skip_frame = AVDISCARD_NONKEY;
    }
    return avcodec_open2(codec.context, decoder, nullptr);
}

// One packet serves a whole part: decode_stream unreferences it after each read, which releases
// the data but keeps the structure.
struct Packet {
    AVPacket *packet = av_packet_alloc();
    ~Packet() { av_packet_free(&packet); }
};

// Reused like the packet. The data is released after each call of take, so take has to copy what
// it wants to keep.
struct Frame {
    AVFrame *frame = av_frame_alloc();
    ~Frame() { av_frame_free(&frame); }
};

// Reads the packets of one stream to the end of the part (until more turns
// false, the input ends or the analysis is cancelled), handing each decoded
// frame to take, then drains the decoder. Returns whether it was drained (the
// part was read to its end).
template <typename Take>
bool decode_stream(AVFormatContext *format, AVCodecContext *codec, int stream_index, Packet &packet,
                   Frame &frame, AnalysisControl &control, const bool &more, Take take)
{
    // One packet can yield no frame or several, so frames are fetched until the decoder has none
    // ready. more is a reference to the caller's variable, which take may turn false from inside
    // this loop.
    const auto receive = [&] {
        while (more && avcodec_receive_frame(codec, frame.frame) >= 0) {
            take(frame.frame);
            av_frame_unref(frame.frame);
        }
    };
    while (more && !control.cancel.load(std::memory_order_relaxed)) {
        // The end of the input and a read error are treated alike: reading stops and what was
        // decoded so far is kept.
        if (av_read_frame(format, packet.packet) < 0)
            break;
        if (packet.packet->stream_index == stream_index) {
            // Counts packets of the wanted stream as they are handed over, whether or not the
            // decoder accepts them.
            control.decoded_packets.fetch_add(1, std::memory_order_relaxed);
            // A packet the decoder refuses is passed over, so damaged data leaves a gap instead of
            // ending the part.
            if (avcodec_send_packet(codec, packet.packet) >= 0)
                receive();
        }
        av_packet_unref(packet.packet);
    }
    // Frames still held in the decoder are not wanted when the part's end was already reached, or
    // when the result will be dropped.
    if (!more || control.cancel)
        return false;
    // A null packet starts draining. Decoders hold frames back, for example to reorder them, and
    // without this the last ones would be lost.
    avcodec_send_packet(codec, nullptr);
    receive();
    return true;
}

// A part of the media: [start_ms, end_ms), end_ms max for the last.
struct Part {
    qint64 start_ms = 0;
    // Open-ended for the last part, because the duration a container states can be shorter than
    // what it holds.
    qint64 end_ms = std::numeric_limits<qint64>::max();
};

// Where the stream's own timeline begins. Times are measured from here, so that the first sample
// or frame normally lies at 0 ms; without a stated start, timestamps are used as they are.
qint64 stream_start(const AVStream *stream)
{
    return stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
}

// Seeks the demuxer to at or before at_ms of the stream; false when it
// cannot (the part then reads from where it is and throws away what lies
// before its start).
bool seek_before(Demuxer &demuxer, const AVStream *stream, qint64 at_ms)
{
    // With a time base of 1/90000 and a start of 900, 60000 ms becomes 900 + 5400000 = 5400900.
    const int64_t target = stream_start(stream)
                           + av_rescale_q(at_ms, AVRational{1, 1000}, stream->time_base);
    // AVSEEK_FLAG_BACKWARD lands at or before the target. Landing after it would leave the start
    // of the part without data.
    return av_seek_frame(demuxer.format, stream->index, target, AVSEEK_FLAG_BACKWARD) >= 0;
}

// --- Audio: 10 ms windows ---

struct AudioWindow {
    float mean_square = -1.0f;  // -1: nothing decoded there
    qint16 min = 0;
    qint16 max = 0;
};

struct AudioPartResult {
    // Index, counted from the start of the stream, of windows[0]; stitch_audio uses it to put the
    // part in its place.
    qint64 first_window = 0;
    std::vector<AudioWindow> windows;
    bool unplaced = false;  // no timestamps: the parts cannot be stitched
};

// Gathers consecutive samples into windows. Positions have to rise from call to call, and a window
// is written only when a later one begins, so flush must be called once after the last add.
class WindowAccumulator {
public:
    WindowAccumulator(qint64 first_sample, qint64 end_sample, AudioPartResult &out)
        : first_sample_(first_sample), end_sample_(end_sample), out_(out)
    {
        // Exact because parts start on whole seconds: with 10 ms windows, a part starting at 60 s
        // has 6000 as its first window.
        out_.first_window = first_sample / SAMPLES_PER_WINDOW;
    }

    // Samples from position on; false once the part's end is reached.
    bool add(qint64 position, const float *samples, int count)
    {
        for (int i = 0; i < count; ++i, ++position) {
            // Drops the pre-roll, and negative positions too: integer division rounds toward zero,
            // so those would otherwise be counted into window 0.
            if (position < first_sample_)
                continue;
            if (position >= end_sample_)
                return false;
            const qint64 window = position / SAMPLES_PER_WINDOW;
            if (window != current_) {
                flush();
                current_ = window;
            }
            // Decoded float audio can exceed full scale; clamping keeps the peaks within 16 bits
            // when flush scales them.
            const float value = std::clamp(samples[i], -1.0f, 1.0f);
            sum_ += double(value) * value;
            ++count_;
            min_ = std::min(min_, value);
            max_ = std::max(max_, value);
        }
        return true;
    }

    // Writes the running window and starts an empty one. Without samples it does nothing, so
    // calling it before the first window is harmless.
    void flush()
    {
        if (count_ == 0)
            return;
        const qint64 index = current_ - out_.first_window;
        if (index >= 0) {
            // Windows jumped over by the resize keep their default mean square of -1 and so stay
            // marked as undecoded.
            if (qint64(out_.windows.size()) <= index)
                out_.windows.resize(size_t(index) + 1);
            AudioWindow &window = out_.windows[size_t(index)];
            // Divided by the samples actually seen, so a partly filled last window still gets its
            // true level.
            window.mean_square = float(sum_ / count_);
            // Scaled symmetrically: -1.0 becomes -32767, 1.0 becomes 32767 and 0.5 becomes 16384.
            window.min = qint16(std::lround(min_ * 32767.0f));
            window.max = qint16(std::lround(max_ * 32767.0f));
        }
        sum_ = 0.0;
        count_ = 0;
        // The extremes start at the opposite ends of the range, so that the first sample replaces
        // both.
        min_ = 1.0f;
        max_ = -1.0f;
    }

private:
    qint64 first_sample_;
    qint64 end_sample_;
    AudioPartResult &out_;
    // No real window has this index, so the first accepted sample always opens a new one.
    qint64 current_ = -1;
    double sum_ = 0.0;
    int count_ = 0;
    float min_ = 1.0f;
    float max_ = -1.0f;
};

// Turns decoded audio into mono float samples at the analysis rate. The stored format, rate and
// layout describe the input that context was made for.
struct Resampler {
    SwrContext *context = nullptr;
    AVChannelLayout layout{};
    int format = -1;
    int rate = 0;
    ~Resampler()
    {
        swr_free(&context);
        av_channel_layout_uninit(&layout);
    }

    // Ready for frames like this one (made again when the input changes).
    bool fit(const AVFrame *frame)
    {
        if (context && frame->format == format && frame->sample_rate == rate
            && av_channel_layout_compare(&frame->ch_layout, &layout) == 0)
            return true;
        swr_free(&context);
        av_channel_layout_uninit(&layout);
        if (frame->sample_rate <= 0 || frame->ch_layout.nb_channels <= 0)
            return false;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        if (swr_alloc_set_opts2(&context, &mono, AV_SAMPLE_FMT_FLT, ANALYSIS_SAMPLE_RATE,
                                const_cast<AVChannelLayout *>(&frame->ch_layout),
                                AVSampleFormat(frame->format),
                                frame->sample_rate, 0, nullptr) < 0
            || swr_init(context) < 0) {
            // Leaves context null, so that the next frame tries a fresh setup instead of matching
            // a broken one.
            swr_free(&context);
            return false;
        }
        // A real copy is needed: a layout can own allocated memory, and the frame's goes away when
        // the frame is unreferenced.
        av_channel_layout_copy(&layout, &frame->ch_layout);
        format = frame->format;
        rate = frame->sample_rate;
        return true;
    }
};

struct PartProgress {
    // Written by the worker on this part and read by the reporting thread. Relaxed writes suffice,
    // as it only feeds a progress figure.
    std::atomic<qint64> done_ms{0};
};

// Seeks to a little before the part, decodes, resamples to mono and fills the windows from
// start_ms on. The place of the first usable frame is worked out once from its timestamp; after
// that the output samples are simply counted, so jitter in later timestamps does not move the
// windows.
void decode_audio_part(const MediaInput &input, int stream_index, const Part &part,
                       const AnalysisOptions &options, AnalysisControl &control,
                       PartProgress &progress, AudioPartResult &out)
{
    std::unique_ptr<Demuxer> demuxer;
    if (open_demuxer(input, control.cancel, false, demuxer) < 0
        || stream_index >= int(demuxer->format->nb_streams))
        return;
    const AVStream *stream = demuxer->format->streams[stream_index];
    // Lets the demuxer drop the other streams' packets itself instead of returning them just to be
    // skipped.
    for (unsigned i = 0; i < demuxer->format->nb_streams; ++i)
        if (int(i) != stream_index)
            demuxer->format->streams[i]->discard = AVDISCARD_ALL;
    CodecContext codec;
    if (open_decoder(stream, options, false, codec) < 0)
        return;
    const qint64 preroll_ms = qint64(AUDIO_PREROLL_S * 1000);
    if (part.start_ms > 0)
        seek_before(*demuxer, stream, std::max<qint64>(0, part.start_ms - preroll_ms));
    const qint64 first_sample = part.start_ms * ANALYSIS_SAMPLE_RATE / 1000;
    // The open end has to be passed on as it is, since multiplying the largest qint64 by the rate
    // would overflow.
    const qint64 end_sample = part.end_ms == std::numeric_limits<qint64>::max()
                                  ? std::numeric_limits<qint64>::max()
                                  : part.end_ms * ANALYSIS_SAMPLE_RATE / 1000;
    WindowAccumulator windows(first_sample, end_sample, out);
    Resampler resampler;
    Packet packet;
    Frame frame;
    std::vector<float> samples;
    std::optional<qint64> position;  // of the next sample out of the resampler
    // Shared by reference with decode_stream: turning it false in take or convert stops the
    // reading.
    bool more = true;

    const auto take = [&](const float *data, int count) {
        // A count of zero is normal while the resampler fills its filter; a negative one is an
        // error from swr_convert.
        if (count <= 0 || !position)
            return;
        // add stands first so that it is run in any case, and more can never turn from false back
        // to true.
        more = windows.add(*position, data, count) && more;
        *position += count;
        // Positions within the pre-roll lie before the part's start and would give a negative
        // progress, hence the lower bound of 0.
        progress.done_ms.store(std::max<qint64>(0, *position * 1000 / ANALYSIS_SAMPLE_RATE
                                                        - part.start_ms),
                               std::memory_order_relaxed);
    };
    // Input samples still to drop before the first one that lies on the
    // output's grid (see below).
    qint64 skip_left = 0;
    const auto convert = [&](const AVFrame *decoded) {
        if (!resampler.fit(decoded))
            return;
        if (!position) {
            const int64_t pts = decoded->best_effort_timestamp;
            if (pts == AV_NOPTS_VALUE) {
                // Only the part that starts at 0 can do without a timestamp, by counting from
                // there. Any other part cannot know where its seek landed, so it gives up and
                // analyse_media decodes the audio again as a single part.
                if (part.start_ms > 0) {
                    out.unplaced = true;
                    more = false;
                    return;
                }
                position = 0;
            } else {
                // Every part starts the resampler on an input sample that
                // falls exactly on an output sample (every 441 samples of
                // 22.05 kHz, 6 of 48 kHz): the parts then resample in the
                // same phase as one pass does, and give the same values.
                const int rate = decoded->sample_rate;
                // For 44.1 kHz input and an 8 kHz output the common divisor is 100, so 441 input
                // samples last exactly as long as 80 output samples.
                const qint64 common = std::gcd(qint64(rate), qint64(ANALYSIS_SAMPLE_RATE));
                const qint64 step_in = rate / common;
                const qint64 step_out = ANALYSIS_SAMPLE_RATE / common;
                qint64 input_at = av_rescale_q(pts - stream_start(stream), stream->time_base,
                                               AVRational{1, rate});
                // The pre-roll is added because a correct seek already lands that far before the
                // start. At 48 kHz the limit is 61 s, or 2928000 samples, to either side.
                const qint64 slip = (MAX_PART_SLIP_MS + preroll_ms) * rate / 1000;
                const qint64 first_input = part.start_ms * rate / 1000;
                input_at = std::clamp(input_at, first_input - slip, first_input + slip);
                // Distance up to the next multiple of step_in; the second modulo keeps it from
                // being negative. With a step of 6 and input_at 100, -100 % 6 is -4, so 2 samples
                // are skipped and sample 102 is the 17th step, output position 17 * step_out.
                skip_left = ((-input_at) % step_in + step_in) % step_in;
                // (Before zero, as priming the container did not cut
                // may be: the windows take nothing before the part's start.)
                position = (input_at + skip_left) / step_in * step_out;
            }
        }
        int offset = 0;
        // The samples to skip may span several short frames. position already points past them, so
        // nothing is added to it here.
        if (skip_left > 0) {
            if (skip_left >= decoded->nb_samples) {
                skip_left -= decoded->nb_samples;
                return;
            }
            offset = int(skip_left);
            skip_left = 0;
        }
        const int count_in = decoded->nb_samples - offset;
        const AVSampleFormat format = AVSampleFormat(decoded->format);
        const int channels = decoded->ch_layout.nb_channels;
        const int sample_bytes = av_get_bytes_per_sample(format);
        const bool planar = av_sample_fmt_is_planar(format);
        std::array<const uint8_t *, AV_NUM_DATA_POINTERS> planes{};
        std::vector<const uint8_t *> many_planes;
        const uint8_t **input_planes = planes.data();
        // Planar audio has one plane per channel, and the fixed array has room for only
        // AV_NUM_DATA_POINTERS of them.
        if (planar && channels > AV_NUM_DATA_POINTERS) {
            many_planes.resize(size_t(channels));
            input_planes = many_planes.data();
        }
        // extended_data lists all planes, where data stops at its fixed size. Skipping 5 samples
        // of 16-bit stereo moves each planar pointer by 10 bytes, but the single packed one by 20,
        // as its channels are interleaved.
        for (int i = 0; i < (planar ? channels : 1); ++i)
            input_planes[i] = decoded->extended_data[i]
                              + qint64(offset) * sample_bytes * (planar ? 1 : channels);
        // An upper bound that includes samples the resampler still holds from earlier calls, with
        // some room to spare.
        const int capacity = swr_get_out_samples(resampler.context, count_in) + 16;
        if (capacity <= 0)
            return;
        samples.resize(size_t(capacity));
        uint8_t *target = reinterpret_cast<uint8_t *>(samples.data());
        const int count = swr_convert(resampler.context, &target, capacity, input_planes, count_in);
        take(samples.data(), count);
    };
    // The resampler's tail is wanted only where the input itself ended; a part stopped at its end
    // sample already has all its windows.
    if (decode_stream(demuxer->format, codec.context, stream_index, packet, frame, control, more,
                      convert)) {
        if (resampler.context && position) {
            // Null input makes swr_convert give out the samples its filter was still holding back.
            const int capacity = swr_get_out_samples(resampler.context, 0) + 16;
            samples.resize(size_t(capacity));
            uint8_t *target = reinterpret_cast<uint8_t *>(samples.data());
            take(samples.data(), swr_convert(resampler.context, &target, capacity, nullptr, 0));
        }
    }
    // No later sample comes to close the last window, so it has to be written here.
    windows.flush();
}

// --- Video: 64x36 grey frames ---

struct FrameEntry {
    // Milliseconds from the start of the stream, strictly rising within a part.
    qint64 time_ms = 0;
    float mafd = -1.0f;       // mean absolute difference to the frame before (0-255)
    float histogram = -1.0f;  // histogram distance to the frame before (0-1)
    float black_share = 0.0f;
    float mean_luma = 0.0f;
};

using GreyFrame = std::array<uint8_t, FRAME_PIXELS>;

// Besides the measurements only the first and last pictures are kept: they are all stitch_video
// needs to compare frames across the seam between two parts.
struct VideoPartResult {
    std::vector<FrameEntry> frames;
    GreyFrame first{};
    GreyFrame last{};
    qint64 end_ms = 0;  // where the last frame kept ends
};

// Fills in the two measures of change. mafd looks at each pixel in its place, while the histogram
// ignores where pixels are, so motion within a scene raises the first much more than the second.
void frame_difference(const GreyFrame &before, const GreyFrame &now, FrameEntry &entry)
{
    std::array<int, 32> histogram_before{};
    std::array<int, 32> histogram_now{};
    long long sad = 0;
    for (int i = 0; i < FRAME_PIXELS; ++i) {
        sad += std::abs(int(now[i]) - int(before[i]));
        // Dropping three bits maps the 256 grey levels onto 32 bins of 8 levels each.
        ++histogram_before[before[i] >> 3];
        ++histogram_now[now[i] >> 3];
    }
    int distance = 0;
    for (int bin = 0; bin < 32; ++bin)
        distance += std::abs(histogram_now[bin] - histogram_before[bin]);
    entry.mafd = float(double(sad) / FRAME_PIXELS);
    // A pixel that changes its bin is counted twice, once where it leaves and once where it
    // arrives, hence the 2. If 100 of 2304 pixels move, the distance is 200 / 4608, about 0.043.
    entry.histogram = float(double(distance) / (2.0 * FRAME_PIXELS));
}

// Decodes the frames whose times lie in the part, shrinks each to a small grey picture and
// measures it against the one kept before. The first frame has none to compare with and keeps -1
// in both measures until stitch_video fills them in.
void decode_video_part(const MediaInput &input, int stream_index, const Part &part,
                       const AnalysisOptions &options, AnalysisControl &control,
                       PartProgress &progress, VideoPartResult &out)
{
    std::unique_ptr<Demuxer> demuxer;
    if (open_demuxer(input, control.cancel, false, demuxer) < 0
        || stream_index >= int(demuxer->format->nb_streams))
        return;
    const AVStream *stream = demuxer->format->streams[stream_index];
    for (unsigned i = 0; i < demuxer->format->nb_streams; ++i)
        if (int(i) != stream_index)
            demuxer->format->streams[i]->discard = AVDISCARD_ALL;
    CodecContext codec;
    if (open_decoder(stream, options, options.video == VideoPass::Keyframes, codec) < 0)
        return;
    // Needs no pre-roll: the seek aims at a keyframe at or before the start, and take drops the
    // frames that come before it.
    if (part.start_ms > 0)
        seek_before(*demuxer, stream, part.start_ms);
    SwsContext *scaler = nullptr;
    Packet packet;
    Frame frame;
    GreyFrame grey{};
    bool more = true;
    bool have_frame = false;
    // Time of the last frame kept. -1 stands for none yet and lets a frame at 0 ms pass the test
    // for rising times.
    qint64 last_time = -1;
    const double frame_rate = stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0
                                  ? av_q2d(stream->avg_frame_rate)
                                  : 25.0;
    // Stands in for a missing timestamp or duration. It is at least 1 ms, because at very high
    // frame rates it would round to 0 and times made from it would no longer rise.
    const qint64 default_frame_ms = std::max<qint64>(1, qint64(std::lround(1000.0 / frame_rate)));

    const auto take = [&](const AVFrame *decoded) {
        const int64_t pts = decoded->best_effort_timestamp;
        qint64 time = pts == AV_NOPTS_VALUE
                          ? (last_time < 0 ? part.start_ms : last_time + default_frame_ms)
                          : av_rescale_q(pts - stream_start(stream), stream->time_base,
                                         AVRational{1, 1000});
        // Drops the frames between the keyframe and the part's start, and repeated or backward
        // times, so that the list stays strictly ordered.
        if (time < part.start_ms || time <= last_time)
            return;
        // Decoders give frames out in display order, so the first one at or past the end finishes
        // the part. It belongs to the next part, whose start is inclusive.
        if (time >= part.end_ms) {
            more = false;
            return;
        }
        if (decoded->width <= 0 || decoded->height <= 0
            || qint64(decoded->width) * decoded->height > options.max_pixels)
            return;
        // Returns the same scaler while size and format stay the same, and otherwise frees it and
        // makes another, so the result has to replace the old pointer. SWS_AREA averages the
        // source pixels, which suits a strong reduction.
        scaler = sws_getCachedContext(scaler, decoded->width, decoded->height,
                                      AVPixelFormat(decoded->format), FRAME_WIDTH, FRAME_HEIGHT,
                                      AV_PIX_FMT_GRAY8, SWS_AREA, nullptr, nullptr, nullptr);
        if (!scaler)
            return;
        uint8_t *planes[4] = {grey.data(), nullptr, nullptr, nullptr};
        int strides[4] = {FRAME_WIDTH, 0, 0, 0};
        if (sws_scale(scaler, decoded->data, decoded->linesize, 0, decoded->height, planes, strides)
            != FRAME_HEIGHT)
            return;
        FrameEntry entry;
        entry.time_ms = time;
        long long luma = 0;
        int black = 0;
        for (uint8_t pixel : grey) {
            luma += pixel;
            black += pixel <= options.black_luma ? 1 : 0;
        }
        entry.mean_luma = float(double(luma) / FRAME_PIXELS);
        entry.black_share = float(double(black) / FRAME_PIXELS);
        // Has to come before out.last is overwritten below, as it still holds the previous picture
        // here.
        if (have_frame)
            frame_difference(out.last, grey, entry);
        else
            out.first = grey;
        out.last = grey;
        have_frame = true;
        out.frames.push_back(entry);
        last_time = time;
        // FFmpeg 5.1 still names a frame's duration after its packet.
        const qint64 duration = decoded->pkt_duration > 0
                                    ? av_rescale_q(decoded->pkt_duration, stream->time_base,
                                                   AVRational{1, 1000})
                                    : default_frame_ms;
        // At least 1 ms long, so that even a part with a single frame ends after it starts.
        out.end_ms = time + std::max<qint64>(1, duration);
        progress.done_ms.store(std::max<qint64>(0, time - part.start_ms), std::memory_order_relaxed);
    };
    decode_stream(demuxer->format, codec.context, stream_index, packet, frame, control, more, take);
    sws_freeContext(scaler);
}

// --- Stitching ---

qint16 scale_peak(qint32 value)
{
    return qint16(std::clamp<qint32>(value, -32768, 32767));
}

// Joins the parts' windows into one timeline, then derives the waveform levels and the silences
// from it.
void stitch_audio(const std::vector<AudioPartResult> &parts, const AnalysisOptions &options,
                  AnalysisResult &result)
{
    // The windows of every part, each at its own place; a window two parts
    // both decoded is taken from the earlier part.
    std::vector<AudioWindow> windows;
    for (const AudioPartResult &part : parts) {
        for (size_t i = 0; i < part.windows.size(); ++i) {
            const qint64 index = part.first_window + qint64(i);
            if (qint64(windows.size()) <= index)
                windows.resize(size_t(index) + 1);
            if (windows[size_t(index)].mean_square < 0)
                windows[size_t(index)] = part.windows[i];
        }
    }
    result.has_audio = true;
    // Counts whole windows, so it can exceed the real length by less than one window. The larger
    // of this and the container's figure is kept.
    result.duration_ms = std::max(result.duration_ms, qint64(windows.size()) * WINDOW_MS);

    Waveform &finest = result.waveforms[int(WaveformLevel::Ms10)];
    finest.bucket_ms = WINDOW_MS;
    finest.peaks.resize(qsizetype(windows.size()));
    for (size_t i = 0; i < windows.size(); ++i)
        finest.peaks[qsizetype(i)] = {windows[i].min, windows[i].max};
    // A level is built from the one below it rather than from the windows, so a bucket length has
    // to be a multiple of the next finer one.
    for (int level = 1; level < WAVEFORM_LEVELS; ++level) {
        const Waveform &finer = result.waveforms[level - 1];
        Waveform &coarser = result.waveforms[level];
        coarser.bucket_ms = bucket_ms(WaveformLevel(level));
        const qint64 factor = coarser.bucket_ms / finer.bucket_ms;
        // Rounded up, so that a remainder gets a bucket of its own: 1001 finer peaks with a factor
        // of 10 give 101, the last covering a single peak.
        coarser.peaks.resize((finer.peaks.size() + factor - 1) / factor);
        for (qsizetype i = 0; i < coarser.peaks.size(); ++i) {
            // Starting both from zero means a coarser peak always includes the zero line, even
            // where the finer ones lie on one side of it.
            qint32 low = 0;
            qint32 high = 0;
            for (qsizetype j = i * factor; j < std::min<qsizetype>(finer.peaks.size(), (i + 1) * factor); ++j) {
                low = std::min<qint32>(low, finer.peaks[j].min);
                high = std::max<qint32>(high, finer.peaks[j].max);
            }
            coarser.peaks[i] = {scale_peak(low), scale_peak(high)};
        }
    }

    // Silences: runs of windows whose RMS level is below the threshold.
    const double threshold = std::pow(10.0, options.silence_db / 10.0);  // of the mean square
    size_t run_start = 0;
    bool in_run = false;
    double loudest = 0.0;
    const auto close_run = [&](size_t end) {
        // The level given is that of the loudest window in the run. It is bounded at -120 dB,
        // since the logarithm of digital silence would be minus infinity.
        const Silence silence{qint64(run_start) * WINDOW_MS, qint64(end) * WINDOW_MS,
                              loudest > 0.0 ? std::max(-120.0, 10.0 * std::log10(loudest)) : -120.0};
        if (silence.length_ms() >= options.min_silence_ms)
            result.silence_list.append(silence);
    };
    for (size_t i = 0; i < windows.size(); ++i) {
        const float mean_square = windows[i].mean_square;
        // A window in which nothing was decoded holds -1 and does not count as quiet, so a gap
        // ends a silence instead of extending it.
        const bool quiet = mean_square >= 0.0f && mean_square < threshold;
        if (quiet && !in_run) {
            in_run = true;
            run_start = i;
            loudest = 0.0;
        }
        if (quiet)
            loudest = std::max(loudest, double(mean_square));
        if (!quiet && in_run) {
            in_run = false;
            close_run(i);
        }
    }
    // A silence that lasts to the end has no louder window after it to close it.
    if (in_run)
        close_run(windows.size());
}

// Joins the parts' frames, then finds cuts and black spans. The parts are not const because the
// first entry of a later part gets its missing difference values here.
void stitch_video(std::vector<VideoPartResult> &parts, const AnalysisOptions &options,
                  AnalysisResult &result)
{
    std::vector<FrameEntry> frames;
    const GreyFrame *before = nullptr;
    qint64 end_ms = 0;
    for (VideoPartResult &part : parts) {
        // Leaves before at the last part that had frames, so the comparison reaches across empty
        // ones.
        if (part.frames.empty())
            continue;
        // A part's first frame against the last one of the part before.
        if (before && !frames.empty() && part.frames.front().time_ms > frames.back().time_ms)
            frame_difference(*before, part.first, part.frames.front());
        for (const FrameEntry &entry : part.frames)
            if (frames.empty() || entry.time_ms > frames.back().time_ms)
                frames.push_back(entry);
        before = &part.last;
        end_ms = std::max(end_ms, part.end_ms);
    }
    result.has_video = true;
    result.video_pass = options.video;
    result.duration_ms = std::max(result.duration_ms, end_ms);

    // A change of scene changes many pixels at once (the mean difference
    // jumps from that of the frame before: steady motion does not) and the
    // distribution of grey levels (a fade or a pan keeps it close).
    float previous_mafd = 0.0f;
    for (const FrameEntry &entry : frames) {
        // Without a predecessor there is no change to judge, and previous_mafd must not take on
        // the -1.
        if (entry.mafd < 0.0f)
            continue;
        // Going from 2 to 50 gives a jump of 48, while motion going from 30 to 32 gives 2. The
        // minimum with mafd itself matters for the frame after a cut: falling from 50 back to 2
        // counts as 2, not 48.
        const double jump = std::min(entry.mafd, std::abs(entry.mafd - previous_mafd));
        previous_mafd = entry.mafd;
        // The weaker of the two signs decides. A jump of 48 is capped at 1, so the histogram
        // distance becomes the score; a jump of 10 limits it to 0.25.
        const double score = std::min(std::clamp(jump / 40.0, 0.0, 1.0), double(entry.histogram));
        if (score >= options.min_cut_score)
            result.cut_list.append({entry.time_ms, score});
    }

    // Black frames.
    constexpr float BLACK_SHARE = 0.98f;
    size_t run_start = 0;
    bool in_run = false;
    double luma = 0.0;
    const auto close_run = [&](size_t end) {
        // A span ends where the next frame that is not black begins, or at the end of the last
        // frame when none follows, so the last black frame's own duration is included.
        const qint64 stop = end < frames.size() ? frames[end].time_ms : end_ms;
        const BlackSpan span{frames[run_start].time_ms, stop, luma / double(end - run_start)};
        if (span.length_ms() >= options.min_black_ms)
            result.black_list.append(span);
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        const bool black = frames[i].black_share >= BLACK_SHARE;
        if (black && !in_run) {
            in_run = true;
            run_start = i;
            luma = 0.0;
        }
        if (black)
            luma += frames[i].mean_luma;
        if (!black && in_run) {
            in_run = false;
            close_run(i);
        }
    }
    if (in_run)
        close_run(frames.size());
}

// --- Planning and running the parts ---

std::vector<Part> plan_parts(qint64 duration_ms, bool seekable, int threads, double part_seconds)
{
    // With an unknown length there is nothing to divide, and without seeking a later part would
    // have to read everything before it. One open-ended part covers both cases.
    if (duration_ms <= 0 || !seekable)
        return {Part{}};
    qint64 length_ms = 0;
    if (part_seconds > 0) {
        length_ms = std::max<qint64>(1000, qint64(part_seconds * 1000));
    } else {
        if (threads <= 1)
            return {Part{}};
        // A few parts per worker, so that one slow part does not leave the
        // others idle; none shorter than a minute (each costs a seek and
        // its pre-roll).
        length_ms = std::max<qint64>(60'000, duration_ms / (qint64(threads) * 3));
    }
    // Whole seconds make the conversion from a part's start to samples exact, and put it on a
    // window's edge. One hour with 8 threads gives 3600000 / 24 = 150000 ms, or 24 parts; 100500
    // ms would become 101000.
    length_ms = (length_ms + 999) / 1000 * 1000;  // on the windows' grid
    std::vector<Part> parts;
    for (qint64 start = 0; start < duration_ms && int(parts.size()) < MAX_PARTS; start += length_ms)
        parts.push_back({start, start + length_ms});
    // Takes in whatever lies beyond the stated duration or the limit on parts.
    parts.back().end_ms = std::numeric_limits<qint64>::max();
    return parts;
}

} // namespace

// Runs the whole analysis and returns when it is done, holding either a result, an error text or
// the cancelled mark. Progress is reported on the calling thread.
AnalysisOutcome analyse_media(const MediaInput &input, const AnalysisOptions &options,
                              AnalysisControl &control)
{
    // What FFmpeg cannot read is told through its error codes' words;
    // its log would only repeat them on the standard error.
    static std::once_flag quiet_log;
    std::call_once(quiet_log, [] { av_log_set_level(AV_LOG_QUIET); });
    AnalysisOutcome outcome;
    std::unique_ptr<Demuxer> probe;
    int code = open_demuxer(input, control.cancel, true, probe);
    // Tested before the code, because cancelling makes the open itself fail and would otherwise be
    // told as an error.
    if (control.cancel) {
        outcome.cancelled = true;
        return outcome;
    }
    if (code < 0) {
        outcome.error = ffmpeg_words(code);
        return outcome;
    }
    const int audio_stream = options.audio
        ? av_find_best_stream(probe->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0) : -1;
    int video_stream = options.video != VideoPass::None
        ? av_find_best_stream(probe->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0) : -1;
    // A cover picture is not a video.
    if (video_stream >= 0
        && (probe->format->streams[video_stream]->disposition & AV_DISPOSITION_ATTACHED_PIC))
        video_stream = -1;
    if (audio_stream < 0 && video_stream < 0) {
        outcome.error = ffmpeg_words(AVERROR_STREAM_NOT_FOUND);
        return outcome;
    }
    // A stream FFmpeg has no decoder for is refused in its words too.
    for (int index : {audio_stream, video_stream}) {
        if (index < 0)
            continue;
        // Opened only as a trial and closed again at the end of the loop body. It is done here
        // because the part functions return nothing through which they could report a failure.
        CodecContext codec;
        code = open_decoder(probe->format->streams[index], options, false, codec);
        if (code < 0) {
            outcome.error = ffmpeg_words(code);
            return outcome;
        }
    }
    // From FFmpeg's microseconds to milliseconds. 0 stands for unknown and leads plan_parts to a
    // single part.
    const qint64 duration_ms = probe->format->duration > 0
                                   ? probe->format->duration / (AV_TIME_BASE / 1000)
                                   : 0;
    // pb can be null for formats that do their own I/O; those are treated as not seekable.
    const bool seekable = input.in_memory() || (probe->format->pb && probe->format->pb->seekable);
    // The parts open the input for themselves, so the probe need not stay open while they run.
    probe.reset();

    const int threads = options.threads > 0 ? options.threads
                                            : std::max(1, QThread::idealThreadCount());
    std::vector<Part> audio_parts;
    std::vector<Part> video_parts;
    if (audio_stream >= 0)
        audio_parts = plan_parts(duration_ms, seekable, threads, options.part_seconds);
    if (video_stream >= 0)
        video_parts = plan_parts(duration_ms, seekable, threads, options.part_seconds);

    // Runs the current part lists to the end and fills the two vectors. The lists are captured by
    // reference, so the second pass below can change them and call this again.
    auto run = [&](std::vector<AudioPartResult> &audio, std::vector<VideoPartResult> &video) {
        // Sized before any thread starts: workers hold references to their own slots, so the
        // vectors must not grow later.
        audio.assign(audio_parts.size(), {});
        video.assign(video_parts.size(), {});
        const size_t jobs = audio_parts.size() + video_parts.size();
        std::vector<PartProgress> progress(jobs);
        std::atomic<size_t> next{0};
        std::atomic<size_t> finished{0};
        std::mutex mutex;
        std::condition_variable all_done;
        const auto work = [&] {
            // The atomic increment gives each job to one worker only. Audio parts have the lower
            // numbers and are taken first.
            for (size_t job = next++; job < jobs; job = next++) {
                if (job < audio_parts.size())
                    decode_audio_part(input, audio_stream, audio_parts[job], options, control,
                                      progress[job], audio[job]);
                else
                    decode_video_part(input, video_stream, video_parts[job - audio_parts.size()],
                                      options, control, progress[job],
                                      video[job - audio_parts.size()]);
                // The worker that finishes the last job wakes the waiting thread. Taking the mutex
                // keeps the notification from falling between that thread's check of the count and
                // its going to sleep.
                if (++finished == jobs) {
                    const std::lock_guard lock(mutex);
                    all_done.notify_all();
                }
            }
        };
        const auto report = [&] {
            if (!control.progress)
                return;
            // Audio and video each count for the full duration, as both are decoded over all of
            // it.
            const double total = double(std::max<qint64>(1, duration_ms)) * double(
                (audio_parts.empty() ? 0 : 1) + (video_parts.empty() ? 0 : 1));
            double done = 0.0;
            const auto add = [&](const std::vector<Part> &parts, size_t offset) {
                for (size_t i = 0; i < parts.size(); ++i) {
                    // Brings an open end down to the duration, and never below the part's start.
                    // In a 150 s file the last part starting at 120 s can add at most 30 s.
                    const qint64 end = std::min(parts[i].end_ms, std::max(duration_ms, parts[i].start_ms));
                    done += double(std::min(progress[offset + i].done_ms.load(), end - parts[i].start_ms));
                }
            };
            add(audio_parts, 0);
            add(video_parts, audio_parts.size());
            control.progress(std::clamp(done / total, 0.0, 1.0));
        };
        const size_t workers = std::min<size_t>(size_t(threads), jobs);
        // With a progress callback even a single worker gets its own thread, so that this one is
        // free to report while the decoding runs.
        if (workers <= 1 && !control.progress) {
            work();
            return;
        }
        std::vector<std::thread> pool;
        for (size_t i = 0; i < workers; ++i)
            pool.emplace_back(work);
        {
            std::unique_lock lock(mutex);
            while (!all_done.wait_for(lock, std::chrono::milliseconds(50),
                                      [&] { return finished.load() == jobs; })) {
                // Unlocked during the callback, so that a slow one does not hold up the worker
                // that wants to announce the end.
                lock.unlock();
                report();
                lock.lock();
            }
        }
        // Needed before returning: the workers use this call's local variables by reference, and
        // joining makes their results visible to this thread.
        for (std::thread &worker : pool)
            worker.join();
    };

    std::vector<AudioPartResult> audio;
    std::vector<VideoPartResult> video;
    run(audio, video);
    if (control.cancel) {
        outcome.cancelled = true;
        return outcome;
    }
    // Audio without timestamps cannot be placed part by part: once more as
    // one part.
    if (std::any_of(audio.begin(), audio.end(), [](const AudioPartResult &part) { return part.unplaced; })) {
        audio_parts = {Part{}};
        // Only the audio is decoded again. run resets both vectors it is given, so the finished
        // video results are moved aside and put back after it.
        video_parts.clear();
        std::vector<VideoPartResult> unused;
        std::vector<VideoPartResult> kept = std::move(video);
        run(audio, unused);
        video = std::move(kept);
        if (control.cancel) {
            outcome.cancelled = true;
            return outcome;
        }
    }

    AnalysisResult result;
    // The container's figure, or 0 if unknown; the stitching functions can only raise it.
    result.duration_ms = duration_ms;
    // Set even when there is no audio, so that an empty waveform still has a valid bucket length.
    for (int level = 0; level < WAVEFORM_LEVELS; ++level)
        result.waveforms[level].bucket_ms = bucket_ms(WaveformLevel(level));
    if (audio_stream >= 0)
        stitch_audio(audio, options, result);
    if (video_stream >= 0)
        stitch_video(video, options, result);
    // The reports made while waiting may have stopped short of the end, so the last value is given
    // here.
    if (control.progress)
        control.progress(1.0);
    outcome.result = std::move(result);
    return outcome;
}

} // namespace sorvane
