#pragma once

// The media preview: a widget that shows the Creator's media and seeks it to
// the frame. What drives it (the Creator's panel, the timeline) knows only
// this interface; MpvPreview implements it with the player library of the
// preview's plugin.

#include <QImage>
#include <QMetaType>
#include <QString>
#include <QWidget>

namespace sorvane {

// What an opened file turned out to be, once its first frame was shown.
struct MediaInfo {
    QString path;
    QString title;             // the file's title, or its name
    qint64 length_ms = -1;     // -1: not known
    double frame_rate = 0;     // frames per second; 0: not known (audio)
    bool has_video = false;    // false: audio only, and no cover art to show
};

class MediaPreview : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

    // Opens path, paused at its start. media_opened or failed follows.
    virtual void open(const QString &path) = 0;
    // The path last opened (empty: none).
    virtual QString path() const = 0;
    // Seeks to ms, to the frame shown there (never the keyframe before).
    virtual void seek_ms(qint64 ms) = 0;
    // n frames forward (negative: back), pausing.
    virtual void step_frames(int n) = 0;
    virtual void set_playing(bool playing) = 0;
    virtual bool is_playing() const = 0;
    void toggle_playing() { set_playing(!is_playing()); }
    // The playback speed (1: normal).
    virtual void set_speed(double speed) = 0;
    virtual double speed() const = 0;
    // The volume in percent (0 to 100).
    virtual void set_volume(int percent) = 0;
    virtual int volume() const = 0;

    // The time of the frame shown, as the player reports it.
    virtual qint64 position_ms() const = 0;
    // Once the media is open: its frame rate (0: unknown) and length (-1: unknown).
    virtual double frame_rate() const = 0;
    virtual qint64 length_ms() const = 0;
    // True when no open, seek or step is under way: position_ms() is the time
    // of the frame shown.
    virtual bool is_settled() const = 0;
    // The frame last shown, as rendered (null before the first).
    virtual QImage frame() const = 0;

signals:
    void position_changed(qint64 ms);
    void media_opened(const sorvane::MediaInfo &info);
    // The player's own words on why the media cannot be shown.
    void failed(const QString &message);
    // An open, a seek or a step ended: the frame of ms is shown.
    void settled(qint64 ms);
    void playing_changed(bool playing);
};

} // namespace sorvane

Q_DECLARE_METATYPE(sorvane::MediaInfo)
