/*
 * Chooses where frame readers come from: a maker set by the program, or else a function found in
 * the module. The choice lives in one state shared by all threads and guarded by its mutex, while
 * the reader itself is made with the mutex released. The module is looked for once per run, and
 * its outcome, function or error text, serves every later call.
 */
#include "core/thumbnails/frame_source.h"

#include "core/plugins/versioned_plugin.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>

#ifndef SORVANE_FRAMES_DIR
#define SORVANE_FRAMES_DIR "."
#endif

namespace sorvane {

namespace {

// What the module exports: a reader of path, owned by the caller.
using OpenFrames = FrameSource *(*)(const QString &path);

struct Loaded {
    QMutex mutex;
    FrameSourceMaker maker;
    OpenFrames open = nullptr;
    bool tried = false;
    QString error;
};

// Made on first use, which C++ guarantees happens once even when threads race.
Loaded &loaded()
{
    static Loaded state;
    return state;
}

// A source that gives nothing, and says why.
class NoFrames final : public FrameSource {
public:
    // Neither open nor audio only, so Thumbnailer takes the file as unreadable and passes the
    // reason on in its note.
    explicit NoFrames(QString why) : why_(std::move(why)) {}
    bool is_open() const override { return false; }
    bool audio_only() const override { return false; }
    QString error() const override { return why_; }
    std::optional<QImage> frame_at(qint64, int) override { return std::nullopt; }

private:
    QString why_;
};

} // namespace

QString frames_module_name()
{
    return plugin_file_name(QStringLiteral("sorvane-frames"));
}

void set_frame_source_maker(FrameSourceMaker maker)
{
    Loaded &state = loaded();
    const QMutexLocker lock(&state.mutex);
    state.maker = std::move(maker);
}

std::unique_ptr<FrameSource> open_frame_source(const QString &path)
{
    Loaded &state = loaded();
    QMutexLocker lock(&state.mutex);
    if (state.maker) {
        // Copied under the lock, since another thread may set a new maker while this one runs.
        const FrameSourceMaker maker = state.maker;
        lock.unlock();
        return maker(path);
    }
    if (!state.tried) {
        // Set before the attempt, so a failed search is not repeated for every file.
        state.tried = true;
        QStringList reasons;
        // Where the program's plugins are.
        for (const QString &file :
             plugin_candidates(QCoreApplication::applicationDirPath(), frames_module_name())) {
            // Stays loaded for the rest of the run: its readers' code must
            // outlive them.
            QLibrary module(file);
            if (module.load()) {
                // The name must match the function exported by frames_module.cpp; a library
                // without it is noted as a reason and the next candidate is tried.
                state.open = reinterpret_cast<OpenFrames>(module.resolve("sorvane_open_frames"));
                if (state.open)
                    break;
                reasons.append(QStringLiteral("%1 reads no frames").arg(QDir::toNativeSeparators(file)));
            } else {
                reasons.append(module.errorString());
            }
        }
        if (!state.open)
            state.error = QStringLiteral("the frame reader cannot be loaded: %1")
                              .arg(reasons.join(QStringLiteral("; ")));
    }
    if (!state.open)
        return std::make_unique<NoFrames>(state.error);
    const OpenFrames open = state.open;
    // Opening a file can be slow; other threads need not wait for it.
    lock.unlock();
    return std::unique_ptr<FrameSource>(open(path));
}

} // namespace sorvane
