#include "core/player/player_clients.h"

#include "core/player/player_client_factory.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonObject>
#include <QPluginLoader>

#ifndef SORVANE_PLAYER_CLIENTS_DIR
#define SORVANE_PLAYER_CLIENTS_DIR "."
#endif

namespace sorvane {

namespace {

PlayerClientFactory *&chosen_factory()
{
    static PlayerClientFactory *factory = nullptr;
    return factory;
}

// Why the plugin named name, of interface iid, is not ours.
QString foreign_plugin_reason(const QString &name, const QString &iid)
{
    const QString ours = QLatin1String(qobject_interface_iid<PlayerClientFactory *>());
    const QString prefix = ours.left(ours.lastIndexOf(QLatin1Char('/')) + 1);
    if (iid.startsWith(prefix))
        return QStringLiteral("%1 is the player link of Sorvane %2; this is Sorvane %3.")
            .arg(name, iid.mid(prefix.size()), QStringLiteral(SORVANE_VERSION));
    return QStringLiteral("%1 is a plugin for %2, not the player link of Sorvane %3.")
        .arg(name, iid, QStringLiteral(SORVANE_VERSION));
}

} // namespace

QString player_clients_plugin_name()
{
#ifdef Q_OS_WIN
    return QStringLiteral("sorvane-player-clients.dll");
#else
    return QStringLiteral("sorvane-player-clients.so");
#endif
}

QStringList player_clients_plugin_candidates(const QString &program_dir)
{
    const QDir dir(program_dir);
    QStringList candidates{dir.filePath(player_clients_plugin_name())};
    const QString installed = QDir::cleanPath(
        dir.filePath(QStringLiteral(SORVANE_PLAYER_CLIENTS_DIR "/") + player_clients_plugin_name()));
    if (!candidates.contains(installed))
        candidates.append(installed);
    return candidates;
}

PlayerClientFactory *load_player_client_factory(const QString &file, QString *error)
{
    // The plugin stays loaded for the rest of the run (the loader's default):
    // its clients and their code must outlive every request.
    QPluginLoader loader(file);
    const QString name = QDir::toNativeSeparators(file);
    QString reason;
    const QJsonObject metadata = loader.metaData();
    if (metadata.isEmpty()) {
        reason = loader.errorString();
    } else if (const QString iid = metadata.value(QLatin1String("IID")).toString();
               iid != QLatin1String(qobject_interface_iid<PlayerClientFactory *>())) {
        reason = foreign_plugin_reason(name, iid);
    } else if (QObject *instance = loader.instance()) {
        if (auto *factory = qobject_cast<PlayerClientFactory *>(instance))
            return factory;
        reason = QStringLiteral("%1 makes no player clients.").arg(name);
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

PlayerClientFactory *load_first_player_client_factory(const QStringList &files, QString *error)
{
    QStringList reasons;
    for (const QString &file : files) {
        QString reason;
        if (PlayerClientFactory *factory = load_player_client_factory(file, &reason))
            return factory;
        reasons.append(reason);
    }
    if (error)
        *error = reasons.join(QLatin1Char('\n'));
    return nullptr;
}

void set_player_client_factory(PlayerClientFactory *factory)
{
    chosen_factory() = factory;
}

PlayerClient *make_player_client(const PlayerChoice &choice, const QString &vlc_password,
                                 QObject *parent, QString *error)
{
    PlayerClientFactory *&factory = chosen_factory();
    if (!factory)
        factory = load_first_player_client_factory(
            player_clients_plugin_candidates(QCoreApplication::applicationDirPath()), error);
    return factory ? factory->make(choice, vlc_password, parent) : nullptr;
}

} // namespace sorvane
