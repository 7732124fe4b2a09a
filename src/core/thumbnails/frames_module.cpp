// The frames module (see frame_source.h): FFmpeg's reader, for the program
// that loads it.

#include "core/thumbnails/frame_reader.h"

extern "C" Q_DECL_EXPORT sorvane::FrameSource *sorvane_open_frames(const QString &path)
{
    return new sorvane::FrameReader(path);
}
