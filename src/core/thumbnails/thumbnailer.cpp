#include "core/thumbnails/thumbnailer.h"

#include "core/thumbnails/frame_source.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThread>

#include <atomic>
#include <memory>

namespace sorvane {

namespace {

std::atomic<quint64> frames_made{0};

} // namespace

quint64 Thumbnailer::frames_decoded()
{
    return frames_made.load();
}

// Lives on the thumbnailer's thread: opens the media once, and makes the
// frames asked for, from the cache folder when they are there.
class ThumbnailWorker final : public QObject {
public:
    // The reader of path, opened now if it is another file than the last.
    FrameSource &reader(const QString &path)
    {
        if (!reader_ || path != reader_path_) {
            reader_ = open_frame_source(path);
            reader_path_ = path;
        }
        return *reader_;
    }

    // The frame at milliseconds, from folder if kept there, else decoded
    // and kept there.
    QImage make(const QString &path, const QString &folder, qint64 milliseconds)
    {
        const QString file = QDir(folder).filePath(QStringLiteral("%1.png").arg(milliseconds));
        QImage image;
        if (image.load(file, "PNG"))
            return image;
        FrameSource &source = reader(path);
        ++frames_made;
        const std::optional<QImage> frame = source.frame_at(milliseconds, THUMBNAIL_HEIGHT);
        if (!frame)
            return QImage();
        // Written whole or not at all: a half file is never read back.
        if (QDir().mkpath(folder)) {
            QSaveFile out(file);
            if (out.open(QIODevice::WriteOnly) && frame->save(&out, "PNG"))
                out.commit();
        }
        return *frame;
    }

private:
    std::unique_ptr<FrameSource> reader_;
    QString reader_path_;
};

Thumbnailer::Thumbnailer(QObject *parent)
    : QObject(parent), thread_(new QThread(this)), worker_(new ThumbnailWorker)
{
    cache_folder_ = QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
                        .filePath(QStringLiteral("thumbnails"));
    thread_->setObjectName(QStringLiteral("thumbnails"));
    // The thread starts with the first media: a window without media
    // starts none.
    worker_->moveToThread(thread_);
}

Thumbnailer::~Thumbnailer()
{
    // The frame being made is finished; what was asked after it is not.
    thread_->quit();
    thread_->wait();
    // Its thread has ended: nothing of it runs any more.
    delete worker_;
}

void Thumbnailer::set_cache_folder(const QString &folder)
{
    cache_folder_ = folder;
}

QString Thumbnailer::media_folder() const
{
    return QDir(cache_folder_).filePath(QString::fromLatin1(
        QCryptographicHash::hash(key_.toUtf8(), QCryptographicHash::Sha1).toHex()));
}

void Thumbnailer::set_media(const QString &path)
{
    QString key;
    if (!path.isEmpty()) {
        const QFileInfo file(path);
        key = QStringLiteral("%1\n%2\n%3\n%4")
                  .arg(file.absoluteFilePath())
                  .arg(file.size())
                  .arg(file.lastModified().toMSecsSinceEpoch())
                  .arg(THUMBNAIL_HEIGHT);
    }
    if (key == key_ && path == path_)
        return;
    const quint64 generation = ++generation_;
    path_ = path;
    key_ = key;
    asked_.clear();
    if (path.isEmpty()) {
        state_ = Media::None;
        emit media_state_changed(state_);
        return;
    }
    state_ = Media::Probing;
    emit media_state_changed(state_);
    if (!thread_->isRunning())
        thread_->start(QThread::LowPriority);
    QMetaObject::invokeMethod(worker_, [this, worker = worker_, path, generation] {
        FrameSource &reader = worker->reader(path);
        const Media state = reader.is_open()      ? Media::Video
                            : reader.audio_only() ? Media::NoVideo
                                                  : Media::Unreadable;
        const QString why = reader.error();
        // Back on the thumbnailer's thread; dropped if it went meanwhile.
        QMetaObject::invokeMethod(this, [this, generation, state, why] {
            probed(generation, state, why);
        });
    });
}

void Thumbnailer::probed(quint64 generation, Media state, const QString &why)
{
    if (generation != generation_)
        return;
    state_ = state;
    emit media_state_changed(state_);
    if (state == Media::Unreadable)
        emit note(QStringLiteral("No frames of %1 for the chapter list: FFmpeg cannot read it (%2)")
                      .arg(QFileInfo(path_).fileName(), why));
}

std::optional<QImage> Thumbnailer::thumbnail(qint64 milliseconds)
{
    if (state_ != Media::Video && state_ != Media::Probing)
        return std::nullopt;
    const auto made = made_.constFind(key_);
    if (made != made_.cend())
        if (const auto image = made->constFind(milliseconds); image != made->cend())
            return image->isNull() ? std::nullopt : std::optional<QImage>(*image);
    if (asked_.contains(milliseconds))
        return std::nullopt;
    asked_.insert(milliseconds);
    const quint64 generation = generation_;
    QMetaObject::invokeMethod(worker_, [this, worker = worker_, path = path_,
                                        folder = media_folder(), milliseconds, generation] {
        const QImage image = worker->make(path, folder, milliseconds);
        QMetaObject::invokeMethod(this, [this, generation, milliseconds, image] {
            found(generation, milliseconds, image);
        });
    });
    return std::nullopt;
}

void Thumbnailer::found(quint64 generation, qint64 milliseconds, const QImage &image)
{
    if (generation != generation_)
        return;
    // A frame that could not be made is not asked again for this file.
    made_[key_].insert(milliseconds, image);
    if (!image.isNull())
        emit thumbnail_ready(milliseconds);
}

} // namespace sorvane
