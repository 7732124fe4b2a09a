#pragma once

// A video file's frames as small pictures, read with FFmpeg's libraries: the
// frame shown at a time is the last one that starts at or before it, found
// by a seek to the keyframe before the time and decoding forward from there.

#include "core/thumbnails/frame_source.h"

#include <QImage>
#include <QString>

#include <memory>
#include <optional>

namespace sorvane {

class FrameReader final : public FrameSource {
public:
    // Opens path; is_open() tells whether it has a video stream that decodes,
    // error() why not.
    explicit FrameReader(const QString &path);
    ~FrameReader() override;
    FrameReader(const FrameReader &) = delete;
    FrameReader &operator=(const FrameReader &) = delete;

    bool is_open() const override;
    // True when the file read, and has no video to show (audio only).
    bool audio_only() const override { return audio_only_; }
    QString error() const override { return error_; }

    // The frame shown at milliseconds (the first frame for a time before
    // it, the last for one past the end), scaled to height pixels high with
    // the picture's aspect kept; nothing when no frame decodes.
    std::optional<QImage> frame_at(qint64 milliseconds, int height) override;

    // Frames decoded by all readers so far (for the tests: a thumbnail taken
    // from a cache decodes none).
    static quint64 frames_decoded();

private:
    struct Codec;
    std::unique_ptr<Codec> codec_;
    bool audio_only_ = false;
    QString error_;
};

} // namespace sorvane
