#include "core/settings/settings.h"

#include <QSettings>

namespace sorvane {

namespace {

const QString MP4BOX_PROGRAM_KEY = QStringLiteral("mp4box/program");

} // namespace

QString Settings::mp4box_program()
{
    return QSettings().value(MP4BOX_PROGRAM_KEY).toString().trimmed();
}

void Settings::set_mp4box_program(const QString &program)
{
    QSettings settings;
    if (program.trimmed().isEmpty())
        settings.remove(MP4BOX_PROGRAM_KEY);
    else
        settings.setValue(MP4BOX_PROGRAM_KEY, program.trimmed());
}

} // namespace sorvane
