#pragma once

// Small frames of a video's chapter starts, made on a thread of their own and
// kept twice: in memory for this run, and as PNG files in the user's cache
// folder (QStandardPaths::CacheLocation), so that the same file opened again
// shows them at once. Both are keyed by the media's path, size and time of
// change, and the time of the frame: a file changed since gets new frames.

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class QThread;

namespace sorvane {

// The thumbnails' height in pixels; the width keeps the picture's aspect.
inline constexpr int THUMBNAIL_HEIGHT = 64;

class ThumbnailWorker;

class Thumbnailer final : public QObject {
    Q_OBJECT
public:
    enum class Media {
        None,     // no media set
        Probing,  // being read
        Video,    // frames to show
        NoVideo,  // audio only: no thumbnails, and nothing to tell
        Unreadable, // FFmpeg cannot read it: no thumbnails, told once
    };
    Q_ENUM(Media)

    explicit Thumbnailer(QObject *parent = nullptr);
    ~Thumbnailer() override;

    // The media the thumbnails are of; an empty path: none. The same file
    // (path, size and time of change) set again keeps what was made.
    void set_media(const QString &path);
    QString media() const { return path_; }
    Media media_state() const { return state_; }

    // The thumbnail at milliseconds if made; otherwise nothing, and it is
    // asked for (thumbnail_ready() tells when it is there).
    std::optional<QImage> thumbnail(qint64 milliseconds);

    // The folder of the files kept on disk (for the tests: a folder of
    // their own); by default "thumbnails" in the cache location.
    void set_cache_folder(const QString &folder);
    QString cache_folder() const { return cache_folder_; }

    // Frames decoded by all thumbnailers so far (one taken from the cache
    // folder decodes none).
    static quint64 frames_decoded();

signals:
    void thumbnail_ready(qint64 milliseconds);
    // The media read: whether it has frames to show.
    void media_state_changed(sorvane::Thumbnailer::Media state);
    // The one note for a media file that cannot be read.
    void note(const QString &text);

private:
    void found(quint64 generation, qint64 milliseconds, const QImage &image);
    void probed(quint64 generation, sorvane::Thumbnailer::Media state, const QString &why);
    // The folder of this media's files in the cache.
    QString media_folder() const;

    QThread *thread_;
    ThumbnailWorker *worker_;
    QString path_;
    // Path, size and time of change, as one key.
    QString key_;
    QString cache_folder_;
    Media state_ = Media::None;
    // Counts the media set, so that a result for an earlier one is dropped.
    quint64 generation_ = 0;
    // This run's thumbnails, by media key and time.
    QHash<QString, QHash<qint64, QImage>> made_;
    QSet<qint64> asked_;
};

} // namespace sorvane
