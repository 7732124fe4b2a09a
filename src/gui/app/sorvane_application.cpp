#include "gui/app/sorvane_application.h"

#include "core/settings/settings.h"

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QResource>

#include <exception>
#include <cstdio>

namespace sorvane {

SorvaneApplication::SorvaneApplication(int &argc, char **argv) : QApplication(argc, argv) {}

void SorvaneApplication::set_identity()
{
    // Where the settings (the player choice, the capture offset, MP4Box) are kept.
    setOrganizationName(QString::fromLatin1(SETTINGS_ORGANIZATION));
    setApplicationName(QString::fromLatin1(SETTINGS_APPLICATION));
    setWindowIcon(window_icon());
    setDesktopFileName(QStringLiteral("io.github.sorvane.Sorvane"));
}

QIcon SorvaneApplication::window_icon()
{
    // Title bars and window lists want small sizes; launchers and docks take
    // the installed scalable icon that the desktop entry names. The pixels are
    // raw RGBA, used where they lie in the program: nothing to decode.
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        const QByteArray pixels =
            QResource(QStringLiteral(":/icons/sorvane-%1.rgba").arg(size)).uncompressedData();
        if (pixels.size() != qsizetype(size) * size * 4)
            continue;
        const QImage image(reinterpret_cast<const uchar *>(pixels.constData()), size, size,
                           size * 4, QImage::Format_RGBA8888);
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

bool SorvaneApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "Failure in an event handler: %s\n", failure.what());
    } catch (...) {
        std::fputs("Failure in an event handler\n", stderr);
    }
    return false;
}

} // namespace sorvane
