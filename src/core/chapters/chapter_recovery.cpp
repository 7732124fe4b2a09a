/*
 * Keeps the unsaved chapter list as a small JSON file and finds the lists that ended runs left in
 * the same folder. A lock file beside each list tells a live one from a left one: keep() holds the
 * lock of this object's list, and claim_left_list() takes the lock of the list it hands out.
 * Wherever a list is removed, the file goes before its lock is released, so no other run can claim
 * it in between. A claimed list stays on disk until remove_claimed() or the next claim.
 */
#include "core/chapters/chapter_recovery.h"

#include "core/files/files.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QStandardPaths>
#include <QUuid>

namespace sorvane {

namespace {

const QString LIST_PREFIX = QStringLiteral("list-");
const QString LIST_SUFFIX = QStringLiteral(".json");

// The added suffix keeps lock files out of the "list-*.json" search in claim_left_list().
QString lock_path_for(const QString &list_path)
{
    return list_path + QStringLiteral(".lock");
}

// All or nothing: one entry without a text time and name refuses the whole list, while an empty
// array is a valid list. claim_left_list() deletes a file refused here, so a stricter check also
// discards lists written before it.
std::optional<RecoveredList> read_list(const QString &path)
{
    QFile file(path);
    // A kept list is a few bytes per chapter: anything far larger is no list.
    if (!file.open(QIODevice::ReadOnly) || file.size() > 64 * 1024 * 1024)
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue chapters = object.value(QStringLiteral("chapters"));
    if (!chapters.isArray())
        return std::nullopt;
    RecoveredList list;
    for (const QJsonValue &entry : chapters.toArray()) {
        const QJsonValue time = entry.toObject().value(QStringLiteral("time"));
        const QJsonValue name = entry.toObject().value(QStringLiteral("name"));
        if (!time.isString() || !name.isString())
            return std::nullopt;
        list.chapters.append(Chapter{time.toString(), name.toString()});
    }
    if (const QJsonValue belongs = object.value(QStringLiteral("file")); belongs.isString())
        list.file = belongs.toString();
    // A missing or malformed time gives an invalid QDateTime and does not refuse the list.
    list.kept_at = QDateTime::fromString(object.value(QStringLiteral("kept_at")).toString(),
                                         Qt::ISODateWithMs);
    return list;
}

} // namespace

QString ChapterRecovery::default_folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)
        + QStringLiteral("/recovery");
}

// The random id gives each object a file of its own, so programs running side by side do not
// overwrite each other's list. Nothing is created on disk until keep().
ChapterRecovery::ChapterRecovery(const QString &folder)
    : folder_(folder),
      path_(folder + QLatin1Char('/') + LIST_PREFIX
            + QUuid::createUuid().toString(QUuid::WithoutBraces) + LIST_SUFFIX)
{
}

// Defined here because the header only declares QLockFile, and unique_ptr needs the whole type to
// delete it.
ChapterRecovery::~ChapterRecovery() = default; // the lock goes, a kept list stays

bool ChapterRecovery::keep(const ChapterList &chapters, const std::optional<QString> &file)
{
    // The lock is taken by the first keep(), and again by the first one after a discard(). It
    // comes before the list is written, so another run never finds this list unlocked. On failure
    // lock_ stays empty and the next call tries again.
    if (!lock_) {
        if (!QDir().mkpath(folder_))
            return false;
        auto lock = std::make_unique<QLockFile>(lock_path_for(path_));
        if (!lock->tryLock(0))
            return false;
        lock_ = std::move(lock);
    }
    QJsonArray entries;
    // Stores the two fields that read_list() requires.
    for (const Chapter &chapter : chapters)
        entries.append(QJsonObject{{QStringLiteral("time"), chapter.time},
                                   {QStringLiteral("name"), chapter.name}});
    QJsonObject object{{QStringLiteral("kept_at"),
                        QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)},
                       {QStringLiteral("chapters"), entries}};
    if (file)
        object.insert(QStringLiteral("file"), *file);
    // The write returns a value that tests true on failure, hence the negation.
    return !write_text_file_atomically(path_, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

void ChapterRecovery::discard()
{
    QFile::remove(path_);
    lock_.reset(); // removes the lock file
}

std::optional<RecoveredList> ChapterRecovery::claim_left_list()
{
    // A second call deletes the list claimed by the first, so the caller must be done with that
    // one.
    remove_claimed();
    const QDir folder(folder_);
    // Newest first.
    const QStringList names = folder.entryList({LIST_PREFIX + QLatin1Char('*') + LIST_SUFFIX},
                                               QDir::Files, QDir::Time);
    for (const QString &name : names) {
        const QString path = folder.filePath(name);
        // This object's own list was not left by an earlier run.
        if (path == path_)
            continue;
        // A list whose lock its program still holds belongs to a run that
        // goes on; a lock whose program is gone is taken over.
        auto lock = std::make_unique<QLockFile>(lock_path_for(path));
        if (!lock->tryLock(0))
            continue;
        std::optional<RecoveredList> list = read_list(path);
        if (!list) {
            // The lock taken for this file is released as the loop goes on.
            QFile::remove(path);
            continue;
        }
        // Holding the lock in a member keeps other runs from claiming the list. If this object
        // goes without remove_claimed(), the file stays and a later run can offer it again.
        claimed_path_ = path;
        claimed_lock_ = std::move(lock);
        return list;
    }
    return std::nullopt;
}

void ChapterRecovery::remove_claimed()
{
    // Does nothing without a claim, so it can be called at any time.
    if (claimed_path_.isEmpty())
        return;
    QFile::remove(claimed_path_);
    claimed_path_.clear();
    claimed_lock_.reset();
}

} // namespace sorvane
