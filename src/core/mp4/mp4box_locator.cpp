/*
 * Finds the MP4Box program by trying names in folders, and words the failure when there is none.
 * mp4box_search_for turns a platform and an environment into a search, which locate_mp4box walks
 * through until a candidate fits. The walk and the failure text both take their folders from
 * places, so the message names the folders that were looked in. Nothing found is remembered
 * between calls, so each look starts afresh.
 */
#include "core/mp4/mp4box_locator.h"

#include "core/mp4/mp4box_runner.h"

#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>

namespace sorvane {

namespace {

QString install_advice(Mp4BoxPlatform platform)
{
    switch (platform) {
    case Mp4BoxPlatform::Windows:
        return QStringLiteral("To install it, run the GPAC installer from https://gpac.io.");
    case Mp4BoxPlatform::MacOS:
        return QStringLiteral(
            "To install it: brew install gpac, or the GPAC installer from https://gpac.io.");
    case Mp4BoxPlatform::Other:
        break;
    }
    return QStringLiteral(
        "To install it: the distribution's gpac package, or a build from https://gpac.io.");
}

// "a", "a or b", "a, b or c".
QString alternatives(const QStringList &names)
{
    if (names.size() < 2)
        return names.value(0);
    return QStringList(names.mid(0, names.size() - 1)).join(QStringLiteral(", "))
           + QStringLiteral(" or ") + names.last();
}

// The folders of a search in order, each once.
QStringList places(const Mp4BoxSearch &search)
{
    QStringList folders;
    for (const QStringList *list : {&search.search_path, &search.folders}) {
        for (const QString &folder : *list) {
            // Gives a folder one spelling, so that "/opt/gpac/bin/" and "/opt/gpac/bin" count as
            // the same and the earlier place in the order is kept.
            const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(folder));
            if (!folders.contains(clean))
                folders << clean;
        }
    }
    return folders;
}

// "MP4Box was not found.", what was looked for where, and what to do about it.
Failure not_found(const QString &looked, const QString &advice)
{
    // looked has to end with a line break, as the advice follows it directly.
    return Failure{FailureKind::ProgramNotFound,
                   QStringLiteral("MP4Box was not found.\n") + looked + advice
                       + QStringLiteral("\nOr choose the program under Settings.")};
}

} // namespace

Mp4BoxPlatform this_platform()
{
#if defined(Q_OS_WIN)
    return Mp4BoxPlatform::Windows;
#elif defined(Q_OS_MACOS)
    return Mp4BoxPlatform::MacOS;
#else
    return Mp4BoxPlatform::Other;
#endif
}

Mp4BoxSearch mp4box_search_for(Mp4BoxPlatform platform, const QProcessEnvironment &environment)
{
    Mp4BoxSearch search;
    // Taken from the platform asked for, not from the running system. Splitting a Windows path at
    // a colon would cut "C:\Tools" in two.
    const QChar separator = platform == Mp4BoxPlatform::Windows ? QLatin1Char(';')
                                                                : QLatin1Char(':');
    // An empty part would stand for the current folder, so "/a::/b" gives just /a and /b.
    search.search_path =
        environment.value(QStringLiteral("PATH")).split(separator, Qt::SkipEmptyParts);
    switch (platform) {
    case Mp4BoxPlatform::Windows:
        search.names = {QStringLiteral("mp4box.exe"), QStringLiteral("MP4Box.exe")};
        search.folders = {environment.value(QStringLiteral("ProgramFiles"),
                                            QStringLiteral("C:\\Program Files"))
                          + QStringLiteral("/GPAC")};
        break;
    case Mp4BoxPlatform::MacOS:
        search.names = {QStringLiteral("mp4box"), QStringLiteral("MP4Box")};
        search.folders = {QStringLiteral("/Applications/GPAC.app/Contents/MacOS"),
                          QStringLiteral("/opt/homebrew/bin"), QStringLiteral("/usr/local/bin")};
        break;
    case Mp4BoxPlatform::Other:
        search.names = {QStringLiteral("mp4box"), QStringLiteral("MP4Box")};
        search.folders = {QStringLiteral("/usr/local/bin"), QStringLiteral("/opt/gpac/bin")};
        break;
    }
    search.install_advice = install_advice(platform);
    return search;
}

Mp4BoxSearch default_mp4box_search()
{
    return mp4box_search_for(this_platform(), QProcessEnvironment::systemEnvironment());
}

// The folder counts before the name: either name in an earlier folder wins over both in a later
// one.
Result<QString> locate_mp4box(const Mp4BoxSearch &search)
{
    for (const QString &folder : places(search)) {
        for (const QString &name : search.names) {
            const QFileInfo candidate(QDir(folder).filePath(name));
            // A folder of that name, or a file without the right to run, is passed over.
            if (candidate.isFile() && candidate.isExecutable())
                return candidate.absoluteFilePath();
        }
    }
    return mp4box_not_found(search);
}

Failure mp4box_not_found(const Mp4BoxSearch &search)
{
    const QString names = alternatives(search.names);
    const QStringList folders = places(search);
    // A search from mp4box_search_for has at least one install folder, so this is for searches put
    // together otherwise.
    if (folders.isEmpty())
        return not_found(
            QStringLiteral("Looked for %1 on the search path, which is empty.\n").arg(names),
            search.install_advice);
    QString looked = QStringLiteral("Looked for %1 in:\n").arg(names);
    for (const QString &folder : folders)
        looked += QStringLiteral("  ") + QDir::toNativeSeparators(folder) + QLatin1Char('\n');
    return not_found(looked, search.install_advice);
}

Failure mp4box_not_found_at(const QString &path)
{
    return not_found(QStringLiteral("Looked for:\n  %1\n").arg(QDir::toNativeSeparators(path)),
                     install_advice(this_platform()));
}

QString mp4box_version_line(const QString &output)
{
    // The multiline option lets ^ and $ match at each line, so the line is found below other
    // output. Escapes are stripped first, as one before the name would keep ^ from matching.
    // Without a match captured() is empty, and so is the result.
    static const QRegularExpression line(QStringLiteral("^MP4Box\\b.*\\bversion\\b.*$"),
                                         QRegularExpression::MultilineOption);
    return line.match(strip_terminal_escapes(output)).captured().trimmed();
}

} // namespace sorvane
