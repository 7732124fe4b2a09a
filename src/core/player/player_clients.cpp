#include "core/player/player_clients.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>

#ifndef SORVANE_PLAYER_CLIENTS_DIR
#define SORVANE_PLAYER_CLIENTS_DIR "."
#endif

namespace sorvane {

namespace {

PlayerClientMaker &chosen_maker()
{
    static PlayerClientMaker maker = nullptr;
    return maker;
}

} // namespace

QString player_clients_module_name()
{
#ifdef Q_OS_WIN
    return QStringLiteral("sorvane-player-clients.dll");
#else
    return QStringLiteral("sorvane-player-clients.so");
#endif
}

QStringList player_clients_module_candidates(const QString &program_dir)
{
    const QDir dir(program_dir);
    QStringList candidates{dir.filePath(player_clients_module_name())};
    const QString installed = QDir::cleanPath(
        dir.filePath(QStringLiteral(SORVANE_PLAYER_CLIENTS_DIR "/") + player_clients_module_name()));
    if (!candidates.contains(installed))
        candidates.append(installed);
    return candidates;
}

PlayerClientMaker load_player_client_maker(const QString &file, QString *error)
{
    // The library stays loaded for the rest of the run: its clients and their
    // code must outlive every request.
    QLibrary library(file);
    library.setLoadHints(QLibrary::PreventUnloadHint);
    const auto maker = reinterpret_cast<PlayerClientMaker>(
        library.resolve(PLAYER_CLIENT_MAKER_SYMBOL));
    if (!maker && error)
        *error = library.errorString();
    return maker;
}

void set_player_client_maker(PlayerClientMaker maker)
{
    chosen_maker() = maker;
}

PlayerClient *make_player_client(const PlayerChoice &choice, const QString &vlc_password,
                                 QObject *parent, QString *error)
{
    PlayerClientMaker &maker = chosen_maker();
    if (!maker) {
        QStringList reasons;
        for (const QString &file :
             player_clients_module_candidates(QCoreApplication::applicationDirPath())) {
            QString reason;
            maker = load_player_client_maker(file, &reason);
            if (maker)
                break;
            reasons.append(reason);
        }
        if (!maker) {
            if (error)
                *error = reasons.join(QLatin1Char('\n'));
            return nullptr;
        }
    }
    return maker(choice, vlc_password, parent);
}

} // namespace sorvane
