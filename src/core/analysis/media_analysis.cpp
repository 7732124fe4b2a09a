/*
 * Runs one analysis at a time on a thread of its own and reports back through the event loop of
 * the object's thread. The worker tries the cache first, decodes on a miss and stores what it
 * computed. It never touches the object's members directly: it posts functions that do, and each
 * is applied only while its run is still the current one. The worker and the object share just the
 * Run, whose control carries the cancel flag and the packet count.
 */
#include "core/analysis/media_analysis.h"

#include "core/analysis/analysis_cache.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>

namespace sorvane {

// Shared by the object and its worker, so the control outlives whichever lets go of it first.
struct MediaAnalysis::Run {
    AnalysisControl control;
};

MediaAnalysis::MediaAnalysis(QObject *parent) : QObject(parent)
{
    // Lets finished() carry its result through a queued connection.
    qRegisterMetaType<sorvane::AnalysisResult>();
}

MediaAnalysis::~MediaAnalysis()
{
    // The worker posts to this object, so it has to end before the object goes.
    stop_run();
}

// Blocks until the worker has returned. The flag is set before the join, or the wait would last as
// long as the analysis. A run that ended by itself still leaves a joinable thread, and assigning a
// new one over it in start() would terminate the program. Resetting run_ makes functions still
// queued fail their check.
void MediaAnalysis::stop_run()
{
    if (run_)
        run_->control.cancel = true;
    if (thread_.joinable())
        thread_.join();
    run_.reset();
    running_ = false;
}

long long MediaAnalysis::decoded_packets() const
{
    return running_ && run_ ? run_->control.decoded_packets.load() : decoded_packets_;
}

void MediaAnalysis::cancel()
{
    if (!running_)
        return;
    // stop_run() lets go of run_, so this copy keeps the packet count readable; after the join the
    // count is final. If the worker had already posted its result but it was not delivered yet,
    // that result is dropped and cancelled() is sent instead.
    const std::shared_ptr<Run> run = run_;
    stop_run();
    decoded_packets_ = run->control.decoded_packets.load();
    emit cancelled();
}

void MediaAnalysis::start(const QString &path, const AnalysisOptions &options)
{
    // Ends the run before without a cancelled() signal.
    stop_run();
    auto run = std::make_shared<Run>();
    run_ = run;
    running_ = true;
    from_cache_ = false;
    decoded_packets_ = 0;
    const QPointer<MediaAnalysis> self(this);
    // Everything the thread tells is posted to this object: what arrives
    // after a cancel or a new start belongs to a run that is over and is
    // dropped.
    // (The run is held weakly: it holds this function in its progress.)
    const std::weak_ptr<Run> weak_run = run;
    const auto post = [self, weak_run](auto tell) {
        QMetaObject::invokeMethod(
            self.data(),
            [self, weak_run, tell] {
                const std::shared_ptr<Run> run = weak_run.lock();
                if (self && run && self->run_ == run)
                    tell(*self);
            },
            Qt::QueuedConnection);
    };
    run->control.progress = [post](double share) {
        post([share](MediaAnalysis &analysis) { emit analysis.progress(share); });
    };
    thread_ = std::thread([run, path, options, post] {
        const QString folder = options.cache_folder.isEmpty() ? default_analysis_cache_folder()
                                                              : options.cache_folder;
        std::optional<QByteArray> key;
        if (options.use_cache) {
            key = analysis_cache_key(path, options);
            if (key) {
                if (std::optional<AnalysisResult> cached = load_cached_analysis(folder, *key)) {
                    post([result = std::move(*cached)](MediaAnalysis &analysis) {
                        // Cleared before the signals, so a slot that asks running() or calls
                        // start() finds the run over.
                        analysis.running_ = false;
                        analysis.from_cache_ = true;
                        emit analysis.progress(1.0);
                        emit analysis.finished(result);
                    });
                    return;
                }
            }
        }
        AnalysisOutcome outcome = analyse_media(MediaInput{path, {}}, options, run->control);
        const long long packets = run->control.decoded_packets.load();
        // Nothing is posted: cancel() sends its signal itself, after the join.
        if (outcome.cancelled)
            return;
        if (!outcome.result) {
            // Both arguments are filled in one pass, so a file name that contains "%2" stays as it
            // is.
            const QString message = QStringLiteral("FFmpeg cannot read \"%1\": %2")
                                        .arg(QFileInfo(path).fileName(), outcome.error);
            post([message, packets](MediaAnalysis &analysis) {
                analysis.running_ = false;
                analysis.decoded_packets_ = packets;
                emit analysis.failed(message);
            });
            return;
        }
        // There is no key when the cache is off or none could be made. Failed and cancelled runs
        // have returned above and are not stored.
        if (key)
            store_cached_analysis(folder, *key, *outcome.result);
        post([result = std::move(*outcome.result), packets](MediaAnalysis &analysis) {
            analysis.running_ = false;
            analysis.decoded_packets_ = packets;
            emit analysis.finished(result);
        });
    });
}

} // namespace sorvane
