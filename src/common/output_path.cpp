/*
 * Splits paths as plain text, without looking at the disk. Stem and extension are cut at the same
 * offset, so joined they give the path back.
 */
#include "common/output_path.h"

#include <algorithm>

namespace sorvane {

namespace {

qsizetype last_component_start(const QString &path)
{
    // Without a separator lastIndexOf() gives -1, so the component starts at 0.
    qsizetype start = path.lastIndexOf(QLatin1Char('/')) + 1;
#ifdef Q_OS_WIN
    start = std::max(start, path.lastIndexOf(QLatin1Char('\\')) + 1);
#endif
    return start;
}

qsizetype extension_start(const QString &path)
{
    const qsizetype start = last_component_start(path);
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // In "a.b/film" the last dot is at 1 and the component starts at 4: the dot belongs to the
    // folder, and the extension is empty.
    if (dot < start)
        return path.size();
    // Dots only at the start of the component do not make an extension.
    for (qsizetype i = start; i < dot; ++i)
        if (path[i] != QLatin1Char('.'))
            return dot;
    return path.size();
}

} // namespace

QString path_extension(const QString &path)
{
    return path.mid(extension_start(path));
}

QString path_stem(const QString &path)
{
    return path.left(extension_start(path));
}

QString output_path_for(const QString &input_path, const QString &suffix)
{
    return path_stem(input_path) + suffix + path_extension(input_path);
}

QString path_file_name(const QString &path)
{
    return path.mid(last_component_start(path));
}

} // namespace sorvane
