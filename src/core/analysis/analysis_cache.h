#pragma once

// The analysis results kept per file in the user's cache folder, so that a
// second open of the same file is instant. A file is known by its size, its
// modification time and a hash of its first and last 64 KiB; the key adds
// the options that change the result. A cache file is a magic, a layout
// version, the key, the result (AnalysisResult::serialized) and a SHA-256
// of all that: one that does not check out is ignored (and written anew
// after the analysis).

#include "core/analysis/analysis_result.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace sorvane {

// The user's cache folder for analyses: "analysis" in
// QStandardPaths::CacheLocation.
QString default_analysis_cache_folder();

// The key of a file's analysis with these options, nullopt when the file
// cannot be read.
std::optional<QByteArray> analysis_cache_key(const QString &path, const AnalysisOptions &options);

// The file a key is kept in.
QString analysis_cache_file(const QString &folder, const QByteArray &key);

std::optional<AnalysisResult> load_cached_analysis(const QString &folder, const QByteArray &key);
// Written atomically (QSaveFile); false when it could not be.
bool store_cached_analysis(const QString &folder, const QByteArray &key,
                           const AnalysisResult &result);

} // namespace sorvane
