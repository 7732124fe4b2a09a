/*
 * Keeps analysis results on disk, one file per key. A caller computes the key, tries to load with
 * it and, after a miss, stores the new result under the same key. The key depends on the file's
 * content edges, size and time, so a changed file normally leads to another name instead of a
 * stale result. Loading reports a missing, damaged or mismatched entry alike as nullopt.
 */
#include "core/analysis/analysis_cache.h"

#include <QCryptographicHash>
#include <QDataStream>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>
#include <QStandardPaths>

namespace sorvane {

namespace {

constexpr char MAGIC[] = "SORVANE-ANALYSIS";
// Goes into both the key and the stored body, so raising it makes entries of the old layout
// unreachable.
constexpr quint32 CACHE_VERSION = 1;
constexpr qint64 EDGE_BYTES = 64 * 1024;
constexpr int DIGEST_BYTES = 32;

} // namespace

QString default_analysis_cache_folder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::CacheLocation))
        .filePath(QStringLiteral("analysis"));
}

std::optional<QByteArray> analysis_cache_key(const QString &path, const AnalysisOptions &options)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QFileInfo info(file);
    const qint64 size = file.size();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray identity;
    {
        QDataStream out(&identity, QIODevice::WriteOnly);
        out << CACHE_VERSION << size
            << info.fileTime(QFileDevice::FileModificationTime).toMSecsSinceEpoch();
    }
    hash.addData(identity);
    const QByteArray head = file.read(EDGE_BYTES);
    // A shorter read means that the file changed or failed under the reader; no key is better than
    // one for partial data.
    if (head.size() != std::min(size, EDGE_BYTES))
        return std::nullopt;
    hash.addData(head);
    if (size > EDGE_BYTES) {
        // The tail never overlaps the head: for 100 KiB the seek goes to 64 KiB and the last 36
        // KiB are read, for 1 MiB it goes to 960 KiB.
        if (!file.seek(std::max(EDGE_BYTES, size - EDGE_BYTES)))
            return std::nullopt;
        hash.addData(file.read(EDGE_BYTES));
    }
    hash.addData(options.result_key());
    return hash.result();
}

QString analysis_cache_file(const QString &folder, const QByteArray &key)
{
    return QDir(folder).filePath(QString::fromLatin1(key.toHex()) + QStringLiteral(".analysis"));
}

std::optional<AnalysisResult> load_cached_analysis(const QString &folder, const QByteArray &key)
{
    QFile file(analysis_cache_file(folder, key));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    // Ensures that the body length computed next is not negative.
    if (bytes.size() < DIGEST_BYTES)
        return std::nullopt;
    const QByteArray body = bytes.left(bytes.size() - DIGEST_BYTES);
    // The digest is checked before parsing, so a cut-off or altered file does not reach the stream
    // decoder.
    if (QCryptographicHash::hash(body, QCryptographicHash::Sha256) != bytes.right(DIGEST_BYTES))
        return std::nullopt;
    QDataStream in(body);
    // Must match the version set when storing, whatever Qt 6 release wrote the file.
    in.setVersion(QDataStream::Qt_6_0);
    QByteArray magic;
    quint32 version = 0;
    QByteArray stored_key;
    QByteArray payload;
    in >> magic >> version >> stored_key >> payload;
    if (in.status() != QDataStream::Ok || magic != MAGIC || version != CACHE_VERSION
        || stored_key != key)
        return std::nullopt;
    return AnalysisResult::deserialized(payload);
}

bool store_cached_analysis(const QString &folder, const QByteArray &key,
                           const AnalysisResult &result)
{
    if (!QDir().mkpath(folder))
        return false;
    QByteArray body;
    {
        QDataStream out(&body, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << QByteArray(MAGIC) << CACHE_VERSION << key << result.serialized();
    }
    // The new content stays in a temporary file until commit(), so a write broken off midway
    // leaves the earlier entry in place.
    QSaveFile file(analysis_cache_file(folder, key));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(body);
    file.write(QCryptographicHash::hash(body, QCryptographicHash::Sha256));
    return file.commit();
}

} // namespace sorvane
