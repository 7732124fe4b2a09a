/*
 * Locates and loads Qt plugins whose interface id must equal the one the program expects.
 * plugin_candidates() gives the paths to try, load_versioned_plugin() checks one file and loads
 * it, and load_first_versioned_plugin() goes through a list until one succeeds. Failures travel
 * upwards as text for the user, gathered file by file.
 */
#include "core/plugins/versioned_plugin.h"

#include "core/version.h"

#include <QDir>
#include <QJsonObject>
#include <QObject>
#include <QPluginLoader>

#ifndef SORVANE_PLUGIN_DIR
#define SORVANE_PLUGIN_DIR "."
#endif

namespace sorvane {

namespace {

// Why the plugin named name, of interface found, is not the one of interface ours.
QString foreign_plugin_reason(const QString &name, const QString &found, const QString &ours,
                              const QString &what)
{
    // The prefix runs up to and including the last slash. If ours is "a/b/1.2", it is "a/b/", and
    // a found id of "a/b/1.1" is reported as version 1.1. An id without a slash would give an
    // empty prefix, which every found id starts with.
    const QString prefix = ours.left(ours.lastIndexOf(QLatin1Char('/')) + 1);
    if (found.startsWith(prefix))
        return QStringLiteral("%1 is %2 of Sorvane %3; this is Sorvane %4.")
            .arg(name, what, found.mid(prefix.size()), QStringLiteral(SORVANE_VERSION));
    return QStringLiteral("%1 is a plugin for %2, not %3 of Sorvane %4.")
        .arg(name, found, what, QStringLiteral(SORVANE_VERSION));
}

} // namespace

QString plugin_file_name(const QString &base)
{
#ifdef Q_OS_WIN
    return base + QStringLiteral(".dll");
#else
    return base + QStringLiteral(".so");
#endif
}

QStringList plugin_candidates(const QString &program_dir, const QString &file_name)
{
    const QDir dir(program_dir);
    QStringList candidates{dir.filePath(file_name)};
    const QString installed =
        QDir::cleanPath(dir.filePath(QStringLiteral(SORVANE_PLUGIN_DIR "/") + file_name));
    // Both paths can be the same: with SORVANE_PLUGIN_DIR as "." and a program in /opt/app,
    // cleaning "/opt/app/./x.so" gives "/opt/app/x.so" again. Listing it once keeps its failure
    // from being reported twice.
    if (!candidates.contains(installed))
        candidates.append(installed);
    return candidates;
}

QObject *load_versioned_plugin(const QString &file, const QString &iid, const QString &what,
                               QString *error)
{
    // The plugin stays loaded for the rest of the run (the loader's default):
    // what it makes and its code must outlive every use.
    QPluginLoader loader(file);
    const QString name = QDir::toNativeSeparators(file);
    QString reason;
    const QJsonObject metadata = loader.metaData();
    // Empty metadata means that Qt could not read the file as a plugin, so there is no id to
    // compare and the loader's own message is the reason.
    if (metadata.isEmpty()) {
        reason = loader.errorString();
    } else if (const QString found = metadata.value(QLatin1String("IID")).toString();
               found != iid) {
        reason = foreign_plugin_reason(name, found, iid, what);
    } else if (QObject *instance = loader.instance()) {
        return instance;
    } else {
        reason = loader.errorString();
    }
    // Some of the loader's reasons do not say which file they are about.
    if (error)
        *error = reason.contains(file) || reason.contains(name)
                     ? reason
                     : QStringLiteral("%1: %2").arg(name, reason);
    return nullptr;
}

QObject *load_first_versioned_plugin(const QStringList &files, const QString &iid,
                                     const QString &what, QString *error)
{
    QStringList reasons;
    for (const QString &file : files) {
        QString reason;
        if (QObject *instance = load_versioned_plugin(file, iid, what, &reason))
            return instance;
        reasons.append(reason);
    }
    // Set only when no file loaded; an empty list of files gives an empty text.
    if (error)
        *error = reasons.join(QLatin1Char('\n'));
    return nullptr;
}

} // namespace sorvane
