#pragma once

// The analysis of one media file for the window: start() returns at once;
// the cache is looked up and the media decoded on worker threads, and the
// object tells its progress and its end on its own thread. cancel() stops
// the workers within a packet; a later start() cancels the run before.

#include "core/analysis/analysis_engine.h"
#include "core/analysis/analysis_result.h"

#include <QObject>
#include <QString>

#include <memory>
#include <thread>

namespace sorvane {

class MediaAnalysis : public QObject {
    Q_OBJECT
public:
    explicit MediaAnalysis(QObject *parent = nullptr);
    ~MediaAnalysis() override;

    void start(const QString &path, const AnalysisOptions &options = {});
    void cancel();
    bool running() const { return running_; }

    // Whether the last run's result came from the cache; the packets the
    // run decoded (so far, while it runs).
    bool from_cache() const { return from_cache_; }
    long long decoded_packets() const;

signals:
    void progress(double share);
    void finished(const sorvane::AnalysisResult &result);
    // FFmpeg's words, with the file's name.
    void failed(const QString &message);
    void cancelled();

private:
    struct Run;
    void stop_run();

    std::shared_ptr<Run> run_;
    std::thread thread_;
    bool running_ = false;
    bool from_cache_ = false;
    long long decoded_packets_ = 0;
};

} // namespace sorvane
