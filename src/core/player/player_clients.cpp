/*
 * Finds the plugin that makes player clients, loads it on demand and keeps its factory in one slot
 * shared by the whole process. Making a client uses the kept factory when there is one; otherwise
 * the candidate files are tried in order and the first that loads is kept. A failed load leaves
 * the slot null, so the next request tries again.
 */
#include "core/player/player_clients.h"

#include "core/player/player_client_factory.h"
#include "core/plugins/versioned_plugin.h"

#include <QCoreApplication>
#include <QDir>

namespace sorvane {

namespace {

// Returns a reference to the pointer itself, so that assigning to the result changes what later
// calls see.
PlayerClientFactory *&chosen_factory()
{
    static PlayerClientFactory *factory = nullptr;
    return factory;
}

} // namespace

QString player_clients_plugin_name()
{
    return plugin_file_name(QStringLiteral("sorvane-player-clients"));
}

QStringList player_clients_plugin_candidates(const QString &program_dir)
{
    return plugin_candidates(program_dir, player_clients_plugin_name());
}

PlayerClientFactory *load_player_client_factory(const QString &file, QString *error)
{
    QObject *instance =
        load_versioned_plugin(file, QLatin1String(qobject_interface_iid<PlayerClientFactory *>()),
                              QStringLiteral("the player link"), error);
    if (!instance)
        return nullptr;
    // A plugin can load under the expected interface id and still hand out an object that does not
    // implement the interface, hence the checked cast.
    if (auto *factory = qobject_cast<PlayerClientFactory *>(instance))
        return factory;
    if (error)
        *error = QStringLiteral("%1 makes no player clients.").arg(QDir::toNativeSeparators(file));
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
    // error is written only on this path, so a caller gets no text from it when a factory is
    // already kept.
    if (!factory)
        factory = load_first_player_client_factory(
            player_clients_plugin_candidates(QCoreApplication::applicationDirPath()), error);
    return factory ? factory->make(choice, vlc_password, parent) : nullptr;
}

} // namespace sorvane
