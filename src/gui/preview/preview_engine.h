#pragma once

// What the media preview's plugin (sorvane-preview) implements: a player
// without a window of its own, driven by the preview widget (MpvPreview) and
// rendering its frames into images the widget paints. The plugin is the only
// part of the program that links libmpv, and it is loaded when media is first
// shown, so that starting the program maps no player library. Its interface id
// carries the program's version (core/version.h).

#include "core/version.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

class QImage;

namespace sorvane {

// One thing the player told: a property that changed (name, value: a double,
// a bool, a qint64 or a text; null while it has no value), a file loaded, a
// seek or step ended (its frame is next to show), playback ended (text: the
// player's reason when it failed), or a message of its log (text).
struct PreviewEvent {
    enum Kind { PropertyChanged, FileLoaded, PlaybackRestart, EndFile, LogMessage };
    Kind kind = PropertyChanged;
    QString name;
    QVariant value;
    QString text;
};

class PreviewEngine {
public:
    virtual ~PreviewEngine() = default;

    // Starts the player paused, with no configuration files, window,
    // terminal or on-screen controls, exact seeks and hardware decoding where
    // it is safe. wakeup is called, from any thread, when events wait to be
    // taken; frame when a new frame can be rendered. Empty, or why it could
    // not start. The callbacks are not called once the engine is deleted.
    virtual QString start(std::function<void()> wakeup, std::function<void()> frame) = 0;
    // A command, as the player's own argument list ("loadfile", path), run
    // without waiting for it.
    virtual void command(const QStringList &arguments) = 0;
    // Sets a property from its text form, without waiting.
    virtual void set_property(const QString &name, const QString &value) = 0;
    // The events that wait, oldest first.
    virtual QList<PreviewEvent> take_events() = 0;
    // A property read now, as a number (NaN while it has no value) or a
    // text (empty then).
    virtual double number(const QString &name) = 0;
    virtual QString text(const QString &name) = 0;
    // Whether a new frame waits to be rendered (asking clears the flag).
    virtual bool frame_waiting() = 0;
    // Renders the current frame into image, at its size (Format_RGBX8888,
    // its stride and pointer aligned as image allocates them).
    virtual void render(QImage &image) = 0;
};

class PreviewEngineFactory {
public:
    virtual ~PreviewEngineFactory() = default;
    virtual PreviewEngine *make_engine() = 0;
    // The version of the player library, for the About text and reports.
    virtual QString library_version() const = 0;
};

} // namespace sorvane

Q_DECLARE_INTERFACE(sorvane::PreviewEngineFactory, SORVANE_MEDIA_PREVIEW_FACTORY_IID)
