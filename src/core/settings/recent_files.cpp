/*
 * Keeps a bounded list of paths in memory and writes it to QSettings whenever it may have changed.
 */
#include "core/settings/recent_files.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

#include <utility>

namespace sorvane {

namespace {

bool keeps_settings()
{
    return !QCoreApplication::organizationName().isEmpty();
}

} // namespace

RecentFiles::RecentFiles(QString key, qsizetype most) : key_(std::move(key)), most_(most)
{
    if (keeps_settings())
        paths_ = QSettings().value(key_).toStringList().mid(0, most_);
}

void RecentFiles::add(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    paths_.removeAll(absolute);
    paths_.prepend(absolute);
    while (paths_.size() > most_)
        paths_.removeLast();
    store();
}

void RecentFiles::remove(const QString &path)
{
    // The path is compared as given, not made absolute as in add(), so pass it as paths() lists
    // it. Nothing is written when it was not there.
    if (paths_.removeAll(path) > 0)
        store();
}

void RecentFiles::store() const
{
    if (keeps_settings())
        QSettings().setValue(key_, paths_);
}

} // namespace sorvane
