#pragma once

// Where the thumbnails' frames come from. Reading video takes FFmpeg's
// libraries, which map some hundred shared libraries: they live in a module
// of their own (sorvane-frames), loaded the first time a media file is read,
// so that starting the program maps none of them.

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace sorvane {

// One media file's frames (frame_reader.h reads them with FFmpeg).
class FrameSource {
public:
    virtual ~FrameSource() = default;
    // The file has a video stream that decodes.
    virtual bool is_open() const = 0;
    // The file read, and has no video to show (audio only).
    virtual bool audio_only() const = 0;
    // Why the file gives no frames.
    virtual QString error() const = 0;
    // The frame shown at milliseconds, height pixels high, the aspect kept.
    virtual std::optional<QImage> frame_at(qint64 milliseconds, int height) = 0;
};

using FrameSourceMaker = std::function<std::unique_ptr<FrameSource>(const QString &path)>;

// The module's file name: "sorvane-frames.so", ".dll" on Windows.
QString frames_module_name();

// Uses maker from now on instead of the module (the programs that link the
// reader themselves: tests and benchmarks).
void set_frame_source_maker(FrameSourceMaker maker);

// The frames of path, from the maker set, else from the module, loaded on
// the first call (beside the program, then where an installation puts it).
// Without the module: a source that is not open, its error saying why. Safe
// to call from any thread.
std::unique_ptr<FrameSource> open_frame_source(const QString &path);

} // namespace sorvane
