#pragma once

// The media preview on the player library of the preview's plugin
// (sorvane-preview): the plugin is loaded when the first preview opens a
// file, never at start-up. Frames are rendered in software into an image that
// the widget paints (so the preview also works without a graphics context).

#include "gui/preview/media_preview.h"

#include <QStringList>

#include <memory>

namespace sorvane {

class PreviewEngine;
class PreviewEngineFactory;

// The plugin's file name: "sorvane-preview.so", ".dll" on Windows.
QString preview_plugin_name();
// Where the plugin is looked for, for a program in program_dir.
QStringList preview_plugin_candidates(const QString &program_dir);
// The factory of the first of files that loads (metadata checked first, as
// for every plugin of the program); nullptr with the reasons in error.
PreviewEngineFactory *load_preview_engine_factory(const QStringList &files, QString *error);
// Uses factory from now on instead of loading the plugin next to the program
// (the tests give the plugin of their build tree). It outlives its use.
void set_preview_engine_factory(PreviewEngineFactory *factory);

class MpvPreview final : public MediaPreview {
    Q_OBJECT
public:
    explicit MpvPreview(QWidget *parent = nullptr);
    ~MpvPreview() override;

    void open(const QString &path) override;
    QString path() const override { return path_; }
    void seek_ms(qint64 ms) override;
    void step_frames(int n) override;
    void set_playing(bool playing) override;
    bool is_playing() const override { return playing_; }
    void set_speed(double speed) override;
    double speed() const override { return speed_; }
    void set_volume(int percent) override;
    int volume() const override { return volume_; }
    qint64 position_ms() const override { return position_ms_; }
    double frame_rate() const override { return frame_rate_; }
    qint64 length_ms() const override { return length_ms_; }
    bool is_settled() const override { return !awaiting_restart_ && !awaiting_frame_; }
    QImage frame() const override { return image_; }

    QSize sizeHint() const override { return {320, 180}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Starts the player (loading the plugin the first time); false after
    // failed() with why.
    bool ensure_engine();
    void take_events();
    void render_frame();
    // The seek or step just asked waits for its frame.
    void await(bool restart);
    void settle();
    // media_opened, once the first frame is shown and the length known.
    void tell_opened();
    void fail(const QString &message);
    // The size frames are rendered at: the video's, scaled down to fit the
    // widget's pixels.
    QSize render_size() const;

    std::unique_ptr<PreviewEngine> engine_;
    QString path_;
    QString title_;
    QString message_; // why the media is not shown
    QImage image_;
    qint64 position_ms_ = 0;
    qint64 length_ms_ = -1;
    double frame_rate_ = 0;
    double speed_ = 1;
    int volume_ = 100;
    QSize video_size_;
    bool playing_ = false;
    bool loaded_ = false;
    bool opened_told_ = false;
    bool awaiting_restart_ = false;
    bool awaiting_frame_ = false;
    QString last_error_; // the player's last error message
};

} // namespace sorvane
