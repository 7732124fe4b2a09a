// The media preview's plugin: libmpv through its render API, software
// rendering into the images the preview widget paints. Built as the module
// sorvane-preview, which only the preview widget loads.

#include "gui/preview/preview_engine.h"

#include <QImage>

#include <mpv/client.h>
#include <mpv/render.h>

#include <limits>

// The interface the plugin declares; a test builds one that claims another
// version of Sorvane.
#ifndef SORVANE_PREVIEW_PLUGIN_IID
#define SORVANE_PREVIEW_PLUGIN_IID SORVANE_MEDIA_PREVIEW_FACTORY_IID
#endif

namespace sorvane {

namespace {

// The properties the preview follows, each with the form it is read in.
struct Observed {
    const char *name;
    mpv_format format;
};
// property_value must have a case for each format used here; one without a case would arrive as an
// invalid QVariant.
constexpr Observed OBSERVED[] = {
    {"time-pos", MPV_FORMAT_DOUBLE},     {"duration", MPV_FORMAT_DOUBLE},
    {"container-fps", MPV_FORMAT_DOUBLE}, {"pause", MPV_FORMAT_FLAG},
    {"speed", MPV_FORMAT_DOUBLE},        {"volume", MPV_FORMAT_DOUBLE},
    {"dwidth", MPV_FORMAT_INT64},        {"dheight", MPV_FORMAT_INT64},
    {"media-title", MPV_FORMAT_STRING},  {"seeking", MPV_FORMAT_FLAG},
};

// The type behind data depends on the format: a flag is an int and becomes a bool, a string is a
// char ** and is copied. A property without a value at the moment, such as the duration with no
// file open, has no data and gives an invalid QVariant.
QVariant property_value(const mpv_event_property &property)
{
    if (!property.data)
        return {};
    switch (property.format) {
    case MPV_FORMAT_DOUBLE:
        return *static_cast<double *>(property.data);
    case MPV_FORMAT_FLAG:
        return *static_cast<int *>(property.data) != 0;
    case MPV_FORMAT_INT64:
        return static_cast<qint64>(*static_cast<int64_t *>(property.data));
    case MPV_FORMAT_STRING:
        return QString::fromUtf8(*static_cast<char **>(property.data));
    default:
        return {};
    }
}

// One player with its software renderer. start comes first; the player then reports through the
// two callbacks, and the owner answers wakeup with take_events, and frame with frame_waiting and
// render.
class MpvEngine final : public PreviewEngine {
public:
    // Both callbacks hold a plain pointer to this object, so they are taken off before anything is
    // freed. The tests are needed because start may have failed halfway, or never run.
    ~MpvEngine() override
    {
        if (render_)
            mpv_render_context_set_update_callback(render_, nullptr, nullptr);
        if (mpv_)
            mpv_set_wakeup_callback(mpv_, nullptr, nullptr);
        // The render context goes before the player it renders.
        if (render_)
            mpv_render_context_free(render_);
        if (mpv_)
            mpv_terminate_destroy(mpv_);
    }

    // Returns an empty string on success, otherwise the reason to show. After a failure the
    // handles made so far stay in their members for the destructor to free.
    QString start(std::function<void()> wakeup, std::function<void()> frame) override
    {
        wakeup_ = std::move(wakeup);
        frame_ = std::move(frame);
        mpv_ = mpv_create();
        if (!mpv_)
            return QStringLiteral("The player library could not start.");
        // No configuration files, window, terminal, on-screen controls or
        // input bindings of its own: the preview is the window and the keys.
        const std::pair<const char *, const char *> options[] = {
            {"config", "no"},         {"terminal", "no"},      {"input-default-bindings", "no"},
            {"input-vo-keyboard", "no"}, {"osc", "no"},        {"osd-level", "0"},
            {"vo", "libmpv"},         {"hwdec", "auto-safe"},  {"hr-seek", "yes"},
            {"keep-open", "yes"},  {"pause", "yes"},        {"idle", "yes"},
            {"audio-display", "embedded-first"}, {"ytdl", "no"}, {"load-scripts", "no"},
            // Without a sound device, audio plays silently rather than failing.
            {"audio-fallback-to-null", "yes"},
        };
        // These are set before mpv_initialize because some, "config" among them, have no effect
        // after it. "vo" must be "libmpv" for the render context to get the video, "hr-seek" makes
        // seeks exact, and "keep-open" holds the last frame at the end of the file.
        for (const auto &[name, value] : options)
            mpv_set_option_string(mpv_, name, value);
        if (const int error = mpv_initialize(mpv_); error < 0)
            return QString::fromUtf8(mpv_error_string(error));
        // Messages of this level and graver come out of take_events as LogMessage.
        mpv_request_log_messages(mpv_, "error");
        for (const Observed &observed : OBSERVED)
            mpv_observe_property(mpv_, 0, observed.name, observed.format);

        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_SW)},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        if (const int error = mpv_render_context_create(&render_, mpv_, params); error < 0)
            return QString::fromUtf8(mpv_error_string(error));
        // The callbacks come last, when both handles exist. wakeup_ and frame_ were stored at the
        // top, so the first call finds them.
        mpv_render_context_set_update_callback(render_, &MpvEngine::on_update, this);
        mpv_set_wakeup_callback(mpv_, &MpvEngine::on_wakeup, this);
        return {};
    }

    // Sends the command without waiting for it. The reply event has no case in take_events and is
    // dropped there.
    void command(const QStringList &arguments) override
    {
        QList<QByteArray> bytes;
        for (const QString &argument : arguments)
            bytes.append(argument.toUtf8());
        // These point into the arrays in bytes, which therefore has to stay alive until the call
        // below. The null at the end marks the end of the arguments for mpv.
        QList<const char *> pointers;
        for (const QByteArray &argument : bytes)
            pointers.append(argument.constData());
        pointers.append(nullptr);
        mpv_command_async(mpv_, 0, pointers.data());
    }

    void set_property(const QString &name, const QString &value) override
    {
        QByteArray text = value.toUtf8();
        char *data = text.data();
        // For MPV_FORMAT_STRING mpv expects the address of a char pointer, not the text itself. It
        // copies the value, so text may go when this returns, and it converts it to the property's
        // own type, "1.5" to a number for "speed".
        mpv_set_property_async(mpv_, 0, name.toUtf8().constData(), MPV_FORMAT_STRING, &data);
    }

    // Empties the player's queue, as one wakeup may stand for several events. Returns an empty
    // list before start.
    QList<PreviewEvent> take_events() override
    {
        QList<PreviewEvent> events;
        while (mpv_) {
            // A timeout of 0 returns at once, with MPV_EVENT_NONE when nothing is left. The event
            // and its data are valid only until the next call, so what is kept is copied into
            // told.
            mpv_event *event = mpv_wait_event(mpv_, 0);
            if (event->event_id == MPV_EVENT_NONE)
                break;
            PreviewEvent told;
            switch (event->event_id) {
            case MPV_EVENT_PROPERTY_CHANGE: {
                const auto *property = static_cast<mpv_event_property *>(event->data);
                told.kind = PreviewEvent::PropertyChanged;
                told.name = QString::fromUtf8(property->name);
                told.value = property_value(*property);
                break;
            }
            case MPV_EVENT_FILE_LOADED:
                told.kind = PreviewEvent::FileLoaded;
                break;
            case MPV_EVENT_PLAYBACK_RESTART:
                told.kind = PreviewEvent::PlaybackRestart;
                break;
            case MPV_EVENT_END_FILE: {
                const auto *end = static_cast<mpv_event_end_file *>(event->data);
                told.kind = PreviewEvent::EndFile;
                // The text stays empty when the file ended for another reason, such as its end or
                // a stop.
                if (end->reason == MPV_END_FILE_REASON_ERROR)
                    told.text = QString::fromUtf8(mpv_error_string(end->error));
                break;
            }
            case MPV_EVENT_LOG_MESSAGE: {
                const auto *message = static_cast<mpv_event_log_message *>(event->data);
                told.kind = PreviewEvent::LogMessage;
                told.text = QString::fromUtf8(message->text).trimmed();
                break;
            }
            default:
                // Goes on with the while loop, past the append: kinds the preview does not follow
                // leave no entry.
                continue;
            }
            events.append(told);
        }
        return events;
    }

    // Reads the property at once, unlike the values that come as events. NaN stands for a property
    // that cannot be read, so callers need std::isnan; a comparison with NaN is false.
    double number(const QString &name) override
    {
        double value = 0;
        if (!mpv_ || mpv_get_property(mpv_, name.toUtf8().constData(), MPV_FORMAT_DOUBLE, &value) < 0)
            return std::numeric_limits<double>::quiet_NaN();
        return value;
    }

    QString text(const QString &name) override
    {
        char *value = mpv_ ? mpv_get_property_string(mpv_, name.toUtf8().constData()) : nullptr;
        const QString result = QString::fromUtf8(value);
        // mpv allocated the string, so mpv must free it, after the copy is made. A null value is
        // fine for both calls and gives an empty result.
        mpv_free(value);
        return result;
    }

    // To be asked after each frame callback: the update call also lets the renderer do its pending
    // work. It returns a set of flags, of which only the one for a new frame counts.
    bool frame_waiting() override
    {
        return render_ && (mpv_render_context_update(render_) & MPV_RENDER_UPDATE_FRAME);
    }

    // Draws the current frame over the whole image, scaled to its size. The image must have four
    // bytes a pixel in the order red, green, blue, unused; at 640 pixels wide its stride is then
    // 2560 bytes.
    void render(QImage &image) override
    {
        if (!render_ || image.isNull())
            return;
        int size[2] = {image.width(), image.height()};
        size_t stride = static_cast<size_t>(image.bytesPerLine());
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_SW_SIZE, size},
            {MPV_RENDER_PARAM_SW_FORMAT, const_cast<char *>("rgb0")},
            {MPV_RENDER_PARAM_SW_STRIDE, &stride},
            {MPV_RENDER_PARAM_SW_POINTER, image.bits()},
            {MPV_RENDER_PARAM_INVALID, nullptr},
        };
        mpv_render_context_render(render_, params);
    }

private:
    // mpv calls this and on_update from threads of its own and forbids calls into its API from
    // them. The functions given to start must therefore only pass the news on to the thread that
    // uses the engine.
    static void on_wakeup(void *self)
    {
        if (auto &wakeup = static_cast<MpvEngine *>(self)->wakeup_)
            wakeup();
    }
    static void on_update(void *self)
    {
        if (auto &frame = static_cast<MpvEngine *>(self)->frame_)
            frame();
    }

    // Null until start has made them; most methods test for that.
    mpv_handle *mpv_ = nullptr;
    mpv_render_context *render_ = nullptr;
    std::function<void()> wakeup_;
    std::function<void()> frame_;
};

} // namespace

class MpvEnginePlugin : public QObject, public PreviewEngineFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID SORVANE_PREVIEW_PLUGIN_IID)
    Q_INTERFACES(sorvane::PreviewEngineFactory)
public:
    // Each call makes a new engine, not started yet; the plugin keeps no pointer to it.
    PreviewEngine *make_engine() override { return new MpvEngine; }
    QString library_version() const override
    {
        // The major number is in the upper 16 bits and the minor in the lower: 0x20001 gives
        // "2.1".
        const unsigned long version = mpv_client_api_version();
        return QStringLiteral("libmpv client API %1.%2").arg(version >> 16).arg(version & 0xffff);
    }
};

} // namespace sorvane

#include "mpv_engine.moc"
