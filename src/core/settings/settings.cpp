/*
 * Converts between typed settings and the values kept in QSettings. The Settings functions open
 * the default store on each call, while load_player_choice() and save_player_choice() work on the
 * store handed to them and share their keys, so that one reads back what the other wrote.
 * use_portable_settings() redirects the default store and has to run before the first QSettings is
 * made, since existing objects keep their place.
 */
#include "core/settings/settings.h"

#include "core/player/capture_offset.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace sorvane {

namespace {

const QString MP4BOX_PROGRAM_KEY = QStringLiteral("mp4box/program");
const QString ROW_THUMBNAILS_KEY = QStringLiteral("view/row-thumbnails");
const QString KIND_KEY = QStringLiteral("player/kind");
const QString MPC_BE_PORT_KEY = QStringLiteral("player/mpc-be-port");
const QString MPC_HC_PORT_KEY = QStringLiteral("player/mpc-hc-port");
const QString MPV_SERVER_KEY = QStringLiteral("player/mpv-server");
const QString VLC_PORT_KEY = QStringLiteral("player/vlc-port");
const QString OFFSET_KEY = QStringLiteral("capture/offset");
// "player/program-mpv" and so on: the program "Open in player" starts.
const QString PROGRAM_KEY = QStringLiteral("player/program-%1");

// The names under which the kinds are written.
QString kind_key(PlayerKind kind)
{
    // These names are stored both as the value of the kind and inside the program keys, so
    // changing one would lose what earlier runs saved under it.
    switch (kind) {
    case PlayerKind::MpcBe:
        return QStringLiteral("mpc-be");
    case PlayerKind::MpcHc:
        return QStringLiteral("mpc-hc");
    case PlayerKind::Mpv:
        return QStringLiteral("mpv");
    case PlayerKind::Vlc:
        return QStringLiteral("vlc");
    }
    return QString();
}

int read_port(QSettings &settings, const QString &key, int fallback)
{
    // "70000" parses but lies outside 1 to 65535, so it gives the fallback, as do "0", "80a" and a
    // missing key.
    bool number = false;
    const int port = settings.value(key).toString().toInt(&number);
    return number && port >= 1 && port <= 65535 ? port : fallback;
}


} // namespace

QString Settings::mp4box_program()
{
    return QSettings().value(MP4BOX_PROGRAM_KEY).toString().trimmed();
}

void Settings::set_mp4box_program(const QString &program)
{
    QSettings settings;
    // A blank program is kept as no key at all, which mp4box_program() reads back as an empty
    // string.
    if (program.trimmed().isEmpty())
        settings.remove(MP4BOX_PROGRAM_KEY);
    else
        settings.setValue(MP4BOX_PROGRAM_KEY, program.trimmed());
}

bool Settings::row_thumbnails()
{
    // A missing key counts as true: thumbnails show until they are turned off.
    return QSettings().value(ROW_THUMBNAILS_KEY, true).toBool();
}

void Settings::set_row_thumbnails(bool shown)
{
    QSettings().setValue(ROW_THUMBNAILS_KEY, shown);
}

PlayerChoice load_player_choice(QSettings &settings)
{
    PlayerChoice choice;
    const QString kind = settings.value(KIND_KEY).toString();
    // An unknown or missing name matches no candidate and leaves the default kind in place.
    for (PlayerKind candidate : PLAYER_KINDS)
        if (kind == kind_key(candidate))
            choice.kind = candidate;
    choice.mpc_be_port = read_port(settings, MPC_BE_PORT_KEY, choice.mpc_be_port);
    choice.mpc_hc_port = read_port(settings, MPC_HC_PORT_KEY, choice.mpc_hc_port);
    choice.vlc_port = read_port(settings, VLC_PORT_KEY, choice.vlc_port);
    const QString server = settings.value(MPV_SERVER_KEY).toString();
    // Trimming serves only the test; a server that is not blank is taken as written, outer spaces
    // included.
    if (!server.trimmed().isEmpty())
        choice.mpv_server = server;
    if (const std::optional<int> offset =
            parse_capture_offset(settings.value(OFFSET_KEY).toString()))
        choice.offset_tenths = *offset;
    // The enum value is the index into programs, here and when saving, so a new kind needs a slot
    // there as well as a name in kind_key().
    for (PlayerKind kind : PLAYER_KINDS)
        choice.programs[size_t(kind)] =
            settings.value(PROGRAM_KEY.arg(kind_key(kind))).toString().trimmed();
    return choice;
}

void save_player_choice(QSettings &settings, const PlayerChoice &choice)
{
    settings.setValue(KIND_KEY, kind_key(choice.kind));
    settings.setValue(MPC_BE_PORT_KEY, choice.mpc_be_port);
    settings.setValue(MPC_HC_PORT_KEY, choice.mpc_hc_port);
    settings.setValue(MPV_SERVER_KEY, choice.mpv_server);
    settings.setValue(VLC_PORT_KEY, choice.vlc_port);
    settings.setValue(OFFSET_KEY, format_capture_offset(choice.offset_tenths));
    for (PlayerKind kind : PLAYER_KINDS) {
        const QString program = choice.programs[size_t(kind)].trimmed();
        // Removing the key keeps a program saved earlier from coming back at the next load.
        if (program.isEmpty())
            settings.remove(PROGRAM_KEY.arg(kind_key(kind)));
        else
            settings.setValue(PROGRAM_KEY.arg(kind_key(kind)), program);
    }
}

bool use_portable_settings(const QString &program_folder)
{
    // An empty folder is turned away first because QDir would take it as the current directory.
    // The marker must be a file; a folder named "portable" does not count.
    if (program_folder.isEmpty()
        || !QFileInfo(QDir(program_folder).filePath(QStringLiteral("portable"))).isFile())
        return false;
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, program_folder);
    return true;
}

} // namespace sorvane
