#pragma once

#include <QString>

namespace sorvane {

// The extension of a path: from the last dot of its last component to its
// end, dot included; empty when that component has no dot, or only dots at
// its start (".profile", "..x").
QString path_extension(const QString &path);

// The path without its extension.
QString path_stem(const QString &path);

// "{stem}{suffix}{ext}": an output name in the input's folder.
QString output_path_for(const QString &input_path, const QString &suffix);

// The last component of a path.
QString path_file_name(const QString &path);

} // namespace sorvane
