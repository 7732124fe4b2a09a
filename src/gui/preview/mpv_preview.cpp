/*
 * Shows media in a widget by driving a player engine that a plugin makes when the first file is
 * opened. The engine's callbacks only queue calls to take_events() and render_frame(), so all
 * state here changes on the widget's own thread. Opening, seeking and stepping first call await(),
 * which raises flags that the restart event and the rendered frame take down again. Once both are
 * down, settle() reads the exact position, and the first time after an open tell_opened() reports
 * the media, as soon as its length is known. Failures of the plugin, the engine or the file all
 * end in fail().
 */
#include "gui/preview/mpv_preview.h"

#include "core/plugins/versioned_plugin.h"
#include "gui/preview/preview_engine.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>

#include <cmath>

namespace sorvane {

namespace {

// One slot for the whole process, shared by all previews and handed out by reference so that
// callers can fill it. It stays null after a failed load, so the next open tries the plugin again.
PreviewEngineFactory *&chosen_factory()
{
    static PreviewEngineFactory *factory = nullptr;
    return factory;
}

// A property read as a number: an integer, or 0 while it has no value.
int whole(double value)
{
    // The bound keeps the cast to int defined, and NaN, the engine's "no value", fails the first
    // test: 1920.0 gives 1920, NaN gives 0.
    return std::isfinite(value) && std::abs(value) < 1e9 ? int(value) : 0;
}

// Rounds to the nearest millisecond, 2.5 s giving 2500. A missing value (NaN) gives -1, which
// callers tell from a real time by testing for ms >= 0.
qint64 seconds_to_ms(double seconds)
{
    return std::isfinite(seconds) ? std::llround(seconds * 1000) : -1;
}

} // namespace

QString preview_plugin_name()
{
    return plugin_file_name(QStringLiteral("sorvane-preview"));
}

QStringList preview_plugin_candidates(const QString &program_dir)
{
    return plugin_candidates(program_dir, preview_plugin_name());
}

// Tries the files in order and stops at the first that works. The error is written only when none
// does, one line per file, and stays empty for an empty list; error itself may be null.
PreviewEngineFactory *load_preview_engine_factory(const QStringList &files, QString *error)
{
    QStringList reasons;
    for (const QString &file : files) {
        QString reason;
        QObject *instance = load_versioned_plugin(
            file, QLatin1String(qobject_interface_iid<PreviewEngineFactory *>()),
            QStringLiteral("the media preview"), &reason);
        // The cast of a null instance is null too, so a file that did not load and one with
        // another interface both fall through to the reasons.
        if (auto *factory = qobject_cast<PreviewEngineFactory *>(instance))
            return factory;
        reasons.append(instance ? QStringLiteral("%1 makes no media preview.")
                                      .arg(QDir::toNativeSeparators(file))
                                : reason);
    }
    if (error)
        *error = reasons.join(QLatin1Char('\n'));
    return nullptr;
}

void set_preview_engine_factory(PreviewEngineFactory *factory)
{
    chosen_factory() = factory;
}

MpvPreview::MpvPreview(QWidget *parent)
    : MediaPreview(parent)
{
    setObjectName(QStringLiteral("media_preview"));
    // Qt no longer clears the background, so paintEvent() has to fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(160, 90);
    setFocusPolicy(Qt::StrongFocus);
}

// The engine goes first: no callback of its player reaches this object once
// it is gone, and the events already posted go with the object.
MpvPreview::~MpvPreview() = default;

bool MpvPreview::ensure_engine()
{
    if (engine_)
        return true;
    QString error;
    PreviewEngineFactory *&factory = chosen_factory();
    if (!factory)
        factory = load_preview_engine_factory(
            preview_plugin_candidates(QCoreApplication::applicationDirPath()), &error);
    if (!factory) {
        fail(QStringLiteral("The preview cannot start: %1").arg(error));
        return false;
    }
    // Held locally until it has started: a refused engine is deleted on return, engine_ stays
    // null, and the next open makes a new one.
    std::unique_ptr<PreviewEngine> engine(factory->make_engine());
    // The player's threads only post; everything else happens here.
    const QString refusal = engine->start(
        [this] { QMetaObject::invokeMethod(this, &MpvPreview::take_events, Qt::QueuedConnection); },
        [this] { QMetaObject::invokeMethod(this, &MpvPreview::render_frame, Qt::QueuedConnection); });
    if (!refusal.isEmpty()) {
        fail(QStringLiteral("The preview cannot start: %1").arg(refusal));
        return false;
    }
    engine_ = std::move(engine);
    // A volume set before there was an engine was only stored, so it is handed over here.
    engine_->set_property(QStringLiteral("volume"), QString::number(volume_));
    return true;
}

// Resets what belongs to the former file, then loads the new one paused. The path is set first and
// kept even if the engine cannot start, so path() names the file that failed.
void MpvPreview::open(const QString &path)
{
    path_ = path;
    title_ = QFileInfo(path).fileName();
    message_.clear();
    last_error_.clear();
    image_ = QImage();
    video_size_ = QSize();
    position_ms_ = 0;
    length_ms_ = -1;
    frame_rate_ = 0;
    loaded_ = false;
    opened_told_ = false;
    update();
    if (!ensure_engine())
        return;
    await(true);
    // Paused before the load, so that the file stops at its first frame. This goes past
    // set_playing(): playing_ follows when the player reports the change of its pause property.
    engine_->set_property(QStringLiteral("pause"), QStringLiteral("yes"));
    engine_->command({QStringLiteral("loadfile"), path});
}

// Without restart only a new frame is waited for; with it, frames rendered before the player's
// restart event do not count.
void MpvPreview::await(bool restart)
{
    awaiting_restart_ = restart;
    awaiting_frame_ = true;
}

void MpvPreview::seek_ms(qint64 ms)
{
    if (!engine_ || !loaded_)
        return;
    await(true);
    // Sent in seconds with three decimals, so no millisecond is lost: 1234 becomes "1.234".
    // Negative times go to 0.
    engine_->command({QStringLiteral("seek"), QString::number(std::max<qint64>(ms, 0) / 1000.0, 'f', 3),
                      QStringLiteral("absolute+exact")});
}

// Pauses and moves by n frames. One frame either way uses the player's own step, larger jumps seek
// by the frame rate, and without a rate they do nothing.
void MpvPreview::step_frames(int n)
{
    if (!engine_ || !loaded_ || n == 0)
        return;
    set_playing(false);
    // Without video no frame would come to end the wait, hence the test of the size.
    if (n == 1 && video_size_.isValid()) {
        // The next frame shows without a seek.
        await(false);
        engine_->command({QStringLiteral("frame-step")});
    } else if (n == -1) {
        await(true);
        engine_->command({QStringLiteral("frame-back-step")});
    } else if (frame_rate_ > 0) {
        // The frame n frames away, from the frame shown.
        const double frame = std::round(position_ms_ / 1000.0 * frame_rate_) + n;
        await(true);
        // At 25 fps, 1000 ms is frame 25; with n = 5 the target is frame 30, sent as "1.200000".
        // Frames before the first become 0.
        engine_->command({QStringLiteral("seek"), QString::number(std::max(frame, 0.0) / frame_rate_, 'f', 6),
                          QStringLiteral("absolute+exact")});
    }
}

void MpvPreview::set_playing(bool playing)
{
    if (!engine_ || playing == playing_)
        return;
    // Stored before the player confirms it, so its pause event finds no difference and
    // playing_changed is not emitted twice.
    playing_ = playing;
    engine_->set_property(QStringLiteral("pause"), playing ? QStringLiteral("no") : QStringLiteral("yes"));
    emit playing_changed(playing);
}

void MpvPreview::set_speed(double speed)
{
    speed_ = std::clamp(speed, 0.01, 100.0);
    if (engine_)
        engine_->set_property(QStringLiteral("speed"), QString::number(speed_));
}

void MpvPreview::set_volume(int percent)
{
    volume_ = std::clamp(percent, 0, 100);
    if (engine_)
        engine_->set_property(QStringLiteral("volume"), QString::number(volume_));
}

void MpvPreview::take_events()
{
    // A call queued by an engine whose start was then refused finds none here.
    if (!engine_)
        return;
    for (const PreviewEvent &event : engine_->take_events()) {
        switch (event.kind) {
        case PreviewEvent::PropertyChanged:
            if (event.name == QLatin1String("time-pos") && !event.value.isNull()) {
                const qint64 ms = seconds_to_ms(event.value.toDouble());
                if (ms != position_ms_ && ms >= 0) {
                    position_ms_ = ms;
                    emit position_changed(ms);
                }
            } else if (event.name == QLatin1String("duration")) {
                length_ms_ = event.value.isNull() ? -1 : seconds_to_ms(event.value.toDouble());
                // The first frame was shown before the length was known.
                if (!opened_told_ && loaded_ && length_ms_ >= 0 && is_settled())
                    tell_opened();
            } else if (event.name == QLatin1String("container-fps")) {
                frame_rate_ = event.value.isNull() ? 0 : event.value.toDouble();
            } else if (event.name == QLatin1String("pause") && !event.value.isNull()) {
                const bool playing = !event.value.toBool();
                // Differs only when the player changed its pause state without set_playing(), as
                // after the pause in open().
                if (playing != playing_) {
                    playing_ = playing;
                    emit playing_changed(playing);
                }
            } else if (event.name == QLatin1String("speed") && !event.value.isNull()) {
                speed_ = event.value.toDouble();
            } else if (event.name == QLatin1String("media-title") && !event.value.isNull()) {
                title_ = event.value.toString();
            }
            break;
        case PreviewEvent::FileLoaded:
            loaded_ = true;
            break;
        case PreviewEvent::PlaybackRestart:
            // open() clears loaded_, so a restart taken before the new file's FileLoaded does not
            // end the wait for its first frame.
            if (!loaded_)
                break;
            awaiting_restart_ = false;
            video_size_ = QSize(whole(engine_->number(QStringLiteral("dwidth"))),
                                whole(engine_->number(QStringLiteral("dheight"))));
            // Audio without cover art shows no frame to wait for.
            if (!video_size_.isValid() || video_size_.isEmpty()) {
                // An invalid size is the mark for "no video" that step_frames() and tell_opened()
                // test; a size of 0 by 0 would count as valid in Qt.
                video_size_ = QSize();
                awaiting_frame_ = false;
                settle();
                update();
            }
            break;
        case PreviewEvent::EndFile:
            // An end without text is no failure. Otherwise the last log message comes first, with
            // the player's reason in brackets.
            if (!event.text.isEmpty())
                fail(last_error_.isEmpty() ? event.text
                                           : QStringLiteral("%1 (%2)").arg(last_error_, event.text));
            break;
        case PreviewEvent::LogMessage:
            last_error_ = event.text;
            break;
        }
    }
}

// Video of 1920x1080 in a widget of 640x480 is rendered at 640x360, or at 1280x720 when the screen
// has two pixels per unit. It is never scaled up here: painting does that.
QSize MpvPreview::render_size() const
{
    if (video_size_.isEmpty())
        return {};
    const QSize pixels = size() * devicePixelRatioF();
    if (pixels.width() < 16 || pixels.height() < 16
        || (pixels.width() >= video_size_.width() && pixels.height() >= video_size_.height()))
        return video_size_;
    return video_size_.scaled(pixels, Qt::KeepAspectRatio).expandedTo(QSize(16, 16));
}

void MpvPreview::render_frame()
{
    // Asking clears the flag, so several queued calls for one frame render it once.
    if (!engine_ || !engine_->frame_waiting())
        return;
    if (!video_size_.isValid())
        video_size_ = QSize(whole(engine_->number(QStringLiteral("dwidth"))),
                            whole(engine_->number(QStringLiteral("dheight"))));
    const QSize wanted = render_size();
    if (wanted.isEmpty())
        return;
    if (image_.size() != wanted)
        image_ = QImage(wanted, QImage::Format_RGBX8888);
    engine_->render(image_);
    update();
    // A frame that comes while the restart is still awaited may be from before the seek, so it is
    // shown but settles nothing.
    if (awaiting_frame_ && !awaiting_restart_) {
        awaiting_frame_ = false;
        settle();
    }
}

// Ends a wait. The position is read from the player now, since its time-pos event may not have
// been taken yet, and settled() has to carry the time of the frame shown.
void MpvPreview::settle()
{
    if (const qint64 ms = seconds_to_ms(engine_->number(QStringLiteral("time-pos"))); ms >= 0
        && ms != position_ms_) {
        position_ms_ = ms;
        emit position_changed(ms);
    }
    if (!opened_told_) {
        // The length as read now, else once the player tells it.
        if (const qint64 length = seconds_to_ms(engine_->number(QStringLiteral("duration")));
            length >= 0)
            length_ms_ = length;
        if (length_ms_ >= 0)
            tell_opened();
    }
    emit settled(position_ms_);
}

void MpvPreview::tell_opened()
{
    // Set before the signal, so that a slot calling back into the preview cannot cause a second
    // report for the same file.
    opened_told_ = true;
    MediaInfo info;
    info.path = path_;
    info.title = title_.isEmpty() ? QFileInfo(path_).fileName() : title_;
    info.length_ms = length_ms_;
    const double fps = engine_->number(QStringLiteral("container-fps"));
    info.frame_rate = std::isfinite(fps) && video_size_.isValid() ? fps : 0;
    info.has_video = video_size_.isValid();
    frame_rate_ = info.frame_rate;
    emit media_opened(info);
}

void MpvPreview::fail(const QString &message)
{
    message_ = message;
    // Nothing more will come for the failed request; with the flags down is_settled() is true
    // again.
    awaiting_restart_ = awaiting_frame_ = false;
    image_ = QImage();
    update();
    emit failed(message);
}

void MpvPreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(24, 24, 24));
    if (!image_.isNull()) {
        // An image of 1280x720 in a widget of 640x480 is drawn 640x360 from y = 60, leaving bars
        // of the fill colour above and below.
        const QSize shown = image_.size().scaled(size(), Qt::KeepAspectRatio);
        const QRect target(QPoint((width() - shown.width()) / 2, (height() - shown.height()) / 2),
                           shown);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image_);
        return;
    }
    // No frame: why, or the title of audio without cover art, or nothing yet.
    const QString text = !message_.isEmpty() ? message_
                         : path_.isEmpty()   ? QStringLiteral("No media: \"Media…\" or drop a file")
                                             : title_;
    painter.setPen(QColor(220, 220, 220));
    painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, text);
}

} // namespace sorvane
