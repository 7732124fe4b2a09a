#pragma once

// The files that MP4Box reads and writes as MP4: video, audio, audio books,
// QuickTime movies.

#include "core/files/files.h"

#include <QString>
#include <QStringList>

namespace sorvane {

inline const QStringList MP4_FAMILY_EXTENSIONS{QStringLiteral("mp4"), QStringLiteral("m4v"),
                                               QStringLiteral("m4a"), QStringLiteral("m4b"),
                                               QStringLiteral("mov")};

// True for a path whose extension is one of the MP4 family's (any case).
inline bool has_mp4_family_extension(const QString &path)
{
    const QString extension = path_extension(path); // ".mp4", or empty
    return extension.size() > 1 && MP4_FAMILY_EXTENSIONS.contains(extension.mid(1).toLower());
}

} // namespace sorvane
