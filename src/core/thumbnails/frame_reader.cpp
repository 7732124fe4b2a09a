/*
 * Opens a media file, picks its video stream and decodes single frames of it into scaled pictures.
 * The constructor does the opening and leaves codec_ set only when every step worked, so a null
 * codec_ is what marks a reader as not open. Each frame_at() call seeks, flushes the decoder and
 * decodes forward, so calls may ask for times in any order. Demuxer, decoder and scaler are kept
 * between calls and share one position and state, so one reader must not be used by two threads at
 * once.
 */
#include "core/thumbnails/frame_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/mathematics.h>
#include <libswscale/swscale.h>
}

#include <QFile>

#include <atomic>
#include <cmath>

namespace sorvane {

namespace {

// Shared by all readers, which may run on different threads, hence atomic.
std::atomic<quint64> decoded{0};

QString av_text(int error)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return QString::fromUtf8(text);
}

struct PacketFree {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct FrameFree {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};

} // namespace

// Owns the FFmpeg objects of one open file. Members still null are fine for the destructor, so the
// constructor can drop a half-built Codec at any step.
struct FrameReader::Codec {
    AVFormatContext *format = nullptr;
    AVCodecContext *decoder = nullptr;
    SwsContext *scaler = nullptr;
    int stream = -1;

    ~Codec()
    {
        sws_freeContext(scaler);
        avcodec_free_context(&decoder);
        avformat_close_input(&format);
    }
};

FrameReader::FrameReader(const QString &path) : codec_(std::make_unique<Codec>())
{
    const QByteArray name = QFile::encodeName(path);
    int result = avformat_open_input(&codec_->format, name.constData(), nullptr, nullptr);
    if (result < 0) {
        error_ = av_text(result);
        codec_.reset();
        return;
    }
    result = avformat_find_stream_info(codec_->format, nullptr);
    if (result < 0) {
        error_ = av_text(result);
        codec_.reset();
        return;
    }
    const AVCodec *decoder = nullptr;
    const int stream = av_find_best_stream(codec_->format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
    // Cover art is a picture attached to an audio file, not its video.
    if (stream < 0
        || (codec_->format->streams[stream]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
        // A negative stream is an error code. Only "no such stream", or a stream that is just
        // cover art, means audio only; a video stream without a decoder, for instance, stays an
        // error.
        if (stream == AVERROR_STREAM_NOT_FOUND || stream >= 0) {
            audio_only_ = true;
            error_ = QStringLiteral("no video in the file");
        } else {
            error_ = av_text(stream);
        }
        codec_.reset();
        return;
    }
    codec_->stream = stream;
    codec_->decoder = avcodec_alloc_context3(decoder);
    if (!codec_->decoder
        || (result = avcodec_parameters_to_context(codec_->decoder,
                                                   codec_->format->streams[stream]->codecpar))
               < 0
        || (result = avcodec_open2(codec_->decoder, decoder, nullptr)) < 0) {
        // Without a context, result still holds the success of the step before, so it has no error
        // text to give.
        error_ = codec_->decoder ? av_text(result) : QStringLiteral("no decoder");
        codec_.reset();
        return;
    }
}

FrameReader::~FrameReader() = default;

bool FrameReader::is_open() const
{
    return codec_ != nullptr;
}

quint64 FrameReader::frames_decoded()
{
    return decoded.load();
}

std::optional<QImage> FrameReader::frame_at(qint64 milliseconds, int height)
{
    if (!codec_ || height <= 0)
        return std::nullopt;
    AVStream *stream = codec_->format->streams[codec_->stream];
    const AVRational time_base = stream->time_base;
    const qint64 start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
    // The time becomes ticks of the stream, counted from its own start. With a time base of
    // 1/90000 and a start of 3000, 1500 ms gives 3000 + 135000 = 138000. Negative times count as
    // 0.
    const qint64 target =
        start + av_rescale_q(std::max<qint64>(milliseconds, 0), AVRational{1, 1000}, time_base);

    // To the keyframe at or before the time; the decoder forgets what it had.
    if (av_seek_frame(codec_->format, codec_->stream, target, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(codec_->format, codec_->stream, start, AVSEEK_FLAG_BACKWARD);
    // Also needed when the last call read to the end: a drained decoder takes no more packets
    // until it is flushed.
    avcodec_flush_buffers(codec_->decoder);

    std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
    // The best candidate so far; frame receives the next one, which may turn out to be too late.
    std::unique_ptr<AVFrame, FrameFree> shown(av_frame_alloc());
    bool have = false;
    bool done = false;
    bool draining = false;
    while (!done) {
        if (!draining) {
            const int read = av_read_frame(codec_->format, packet.get());
            if (read < 0) {
                draining = true;
                // A null packet starts draining, which brings out the frames the decoder still
                // holds back for reordering. A read error is treated like the end of the file.
                avcodec_send_packet(codec_->decoder, nullptr);
            } else {
                if (packet->stream_index == codec_->stream)
                    avcodec_send_packet(codec_->decoder, packet.get());
                // Packets of other streams are released too, since the same packet is filled again
                // by the next read.
                av_packet_unref(packet.get());
            }
        }
        // One packet may yield no frame or several, so frames are taken until the decoder asks for
        // more input.
        for (;;) {
            const int received = avcodec_receive_frame(codec_->decoder, frame.get());
            if (received == AVERROR(EAGAIN))
                break;
            if (received < 0) { // the end, or a frame that does not decode
                // A bad frame in mid-file only moves on to the next packet. While draining there
                // is no next packet, so an error must end the search or the outer loop would never
                // stop.
                if (draining || received == AVERROR_EOF)
                    done = true;
                break;
            }
            ++decoded;
            const qint64 pts = frame->best_effort_timestamp;
            // The first frame after the time ends the search; the one before
            // it is shown (the first frame for a time before the first).
            if (have && pts != AV_NOPTS_VALUE && pts > target) {
                done = true;
                av_frame_unref(frame.get());
                break;
            }
            // av_frame_move_ref() overwrites its target without releasing it, so the older picture
            // is released first; frame is left blank for the next receive.
            av_frame_unref(shown.get());
            av_frame_move_ref(shown.get(), frame.get());
            have = true;
            if (pts != AV_NOPTS_VALUE && pts == target) {
                done = true;
                break;
            }
        }
    }
    if (!have || shown->width <= 0 || shown->height <= 0)
        return std::nullopt;

    // The aspect as shown: the pixels' own aspect applied.
    double aspect = double(shown->width) / shown->height;
    const AVRational sample = av_guess_sample_aspect_ratio(codec_->format, stream, shown.get());
    if (sample.num > 0 && sample.den > 0)
        aspect *= av_q2d(sample);
    // A 1920x1080 picture with square pixels at height 64 gives 113.8, so 114 wide. At 720x576
    // with 16:15 pixels it is 1.25 * 16/15 * 64 = 85.3, so 85.
    const int width = std::max(1, int(std::lround(height * aspect)));
    // Reuses the scaler while sizes and format stay the same, else frees it and makes another, so
    // the returned pointer must replace the old one.
    codec_->scaler = sws_getCachedContext(codec_->scaler, shown->width, shown->height,
                                          AVPixelFormat(shown->format), width, height,
                                          AV_PIX_FMT_RGB32, SWS_AREA, nullptr, nullptr, nullptr);
    if (!codec_->scaler)
        return std::nullopt;
    QImage image(width, height, QImage::Format_RGB32);
    // The scaler writes straight into the image; RGB32 is one packed plane, so only the first
    // entries are used.
    uint8_t *planes[4] = {image.bits(), nullptr, nullptr, nullptr};
    int strides[4] = {int(image.bytesPerLine()), 0, 0, 0};
    sws_scale(codec_->scaler, shown->data, shown->linesize, 0, shown->height, planes, strides);
    return image;
}

} // namespace sorvane
