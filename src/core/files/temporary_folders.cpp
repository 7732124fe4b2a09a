/*
 * Makes folders that belong to one run, marks them as in use by a lock, and removes those whose
 * lock has become free. Creation goes in order: the folder, its lock file, then the mark inside
 * it, and the clean-up judges a folder by its name, that lock and that mark. A folder made outside
 * the system's temporary folder can be named in a pointer file there, which has a lock of its own
 * and leads the clean-up to it. Making and clean-up depend on the same names and mark, so they
 * must change together.
 */
#include "core/files/temporary_folders.h"

#include "core/files/platform.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <utility>

namespace sorvane {

namespace {

// The lock file in each of the program's folders, and what it holds once
// its lock is taken.
const QString LOCK_NAME = QStringLiteral(".sorvane-lock");
const QByteArray LOCK_MARK = QByteArrayLiteral("sorvane\n");
// Used to build names and in both patterns that recognise them: with another count, folders left
// by earlier runs would no longer match.
constexpr int RANDOM_LETTERS = 6;
// A folder whose lock file holds no mark yet is being made, unless it is
// older than this.
constexpr qint64 MAKING_SECONDS = 60;

QString random_letters()
{
    static constexpr char LETTERS[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString text;
    // sizeof counts the closing zero byte, hence the - 1: bounded(62) gives 0 to 61, the indexes
    // of the 62 characters.
    for (int i = 0; i < RANDOM_LETTERS; ++i)
        text += QLatin1Char(LETTERS[QRandomGenerator::global()->bounded(int(sizeof LETTERS - 1))]);
    return text;
}

Failure folder_failure(int error_number, const QString &folder)
{
    Failure failure = failure_from_errno(error_number);
    failure.path = QDir::toNativeSeparators(folder);
    return failure;
}

} // namespace

QString system_temporary_folder()
{
    QString folder = QDir::tempPath();
    if (folder.isEmpty()) {
        // Qt gives an empty path when the folder named by TMPDIR does not
        // exist; keep that folder, so that writing there fails, rather than
        // writing into the working folder.
        folder = qEnvironmentVariable("TMPDIR", QStringLiteral("/tmp"));
    }
    return folder;
}

QString name_within(const QString &name, int max_bytes)
{
    if (QFile::encodeName(name).size() <= max_bytes)
        return name;
    // Adds whole characters while their encoded sizes fit. In UTF-8 "a€b" takes 1 + 3 + 1 bytes: a
    // limit of 4 gives "a€", a limit of 3 gives "a". A limit of zero or less gives an empty name.
    QString cut;
    int bytes = 0;
    for (qsizetype i = 0; i < name.size();) {
        // Both halves of a surrogate pair are measured and taken together, as one half alone has
        // no valid encoding.
        const qsizetype length = name[i].isHighSurrogate() && i + 1 < name.size() ? 2 : 1;
        const QString character = name.mid(i, length);
        const int size = int(QFile::encodeName(character).size());
        if (bytes + size > max_bytes)
            break;
        cut += character;
        bytes += size;
        i += length;
    }
    return cut;
}

// The source is left with an empty path, so its destructor removes nothing; otherwise the folder
// would be deleted while the new owner uses it.
HeldFolder::HeldFolder(HeldFolder &&other) noexcept
    : path_(std::exchange(other.path_, QString())), lock_(std::exchange(other.lock_, -1)),
      pointer_(std::exchange(other.pointer_, QString())),
      pointer_lock_(std::exchange(other.pointer_lock_, -1))
{
}

HeldFolder &HeldFolder::operator=(HeldFolder &&other) noexcept
{
    // The folder held so far is removed before its path and lock are overwritten. Without the self
    // check, assigning an object to itself would delete its own folder.
    if (this != &other) {
        remove();
        path_ = std::exchange(other.path_, QString());
        lock_ = std::exchange(other.lock_, -1);
        pointer_ = std::exchange(other.pointer_, QString());
        pointer_lock_ = std::exchange(other.pointer_lock_, -1);
    }
    return *this;
}

void HeldFolder::leave_pointer()
{
    // A second call does nothing, as a new pointer would overwrite the name and lock of the first.
    if (path_.isEmpty() || !pointer_.isEmpty())
        return;
    // Absolute, because a later run reads it with a working folder of its own.
    const QByteArray where = QFile::encodeName(QFileInfo(path_).absoluteFilePath());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString pointer = QDir(system_temporary_folder())
                                    .filePath(QStringLiteral("sorvane-%1.where").arg(random_letters()));
        const int lock = platform::take_lock(pointer, true);
        if (lock < 0) {
            if (errno == EEXIST)
                continue;
            return; // no pointer: the next write into that folder removes it all the same
        }
        platform::write_some(lock, where.constData(), where.size());
        pointer_ = pointer;
        pointer_lock_ = lock;
        return;
    }
}

HeldFolder::~HeldFolder()
{
    remove();
}

void HeldFolder::remove()
{
    if (path_.isEmpty())
        return;
#ifdef Q_OS_WIN
    // A held lock file cannot be deleted there.
    platform::release_lock(std::exchange(lock_, -1));
#endif
    QDir(path_).removeRecursively();
    platform::release_lock(std::exchange(lock_, -1));
    path_.clear();
    // The pointer goes after the folder, so a run killed in between leaves at most a pointer to
    // nothing, not a folder that nothing names.
    if (!pointer_.isEmpty()) {
#ifdef Q_OS_WIN
        platform::release_lock(std::exchange(pointer_lock_, -1));
#endif
        platform::remove_entry(pointer_);
        platform::release_lock(std::exchange(pointer_lock_, -1));
        pointer_.clear();
    }
}

Result<HeldFolder> make_held_folder(const QString &parent, const QString &prefix)
{
    const int longest = platform::longest_name(parent);
    // The letters take one byte each: where names may have 255 bytes, the prefix gets at most 249.
    const QString start = name_within(prefix, longest - RANDOM_LETTERS);
    QString path;
    // Starts as EEXIST to enter the loop. Only a name already taken leads to another try; success
    // (0) or another error ends it, and 100 taken names leave EEXIST to report.
    int error_number = EEXIST;
    for (int attempt = 0; attempt < 100 && error_number == EEXIST; ++attempt) {
        path = QDir(parent).filePath(start + random_letters());
        error_number = platform::make_private_folder(path) == 0 ? 0 : errno;
    }
    if (error_number != 0)
        return folder_failure(error_number, parent);

    HeldFolder folder;
    folder.path_ = path;
    folder.lock_ = platform::take_lock(QDir(path).filePath(LOCK_NAME), true);
    if (folder.lock_ < 0) {
        // Kept before rmdir, which may change errno. The path is then cleared so that the
        // destructor has nothing left to remove.
        const int lock_error = errno;
        QDir().rmdir(path);
        folder.path_.clear();
        return folder_failure(lock_error, parent);
    }
    // Written last: until the whole mark is there, a clean-up takes the folder for one still being
    // made. A short write counts as a failure.
    if (platform::write_some(folder.lock_, LOCK_MARK.constData(), LOCK_MARK.size())
        != LOCK_MARK.size()) {
        const int write_error = errno;
        folder.remove();
        return folder_failure(write_error, parent);
    }
    return folder;
}

Result<HeldFolder> make_private_temporary_folder()
{
    return make_held_folder(system_temporary_folder(), QStringLiteral("sorvane-"));
}

namespace {

const QRegularExpression &own_folder_name()
{
    // Matches "sorvane-aB3xY9" and ".film.mp4.aB3xY9". Hidden files of other programs can have
    // such names too, so a match alone is not enough to remove a folder.
    static const QRegularExpression name(
        QStringLiteral("^(sorvane-|\\..+\\.)[A-Za-z0-9]{%1}$").arg(RANDOM_LETTERS),
        QRegularExpression::DotMatchesEverythingOption);
    return name;
}

// Removes the program's folder at path if no living run holds it.
bool remove_if_left_over(const QFileInfo &entry)
{
    if (entry.isSymLink() || !entry.isDir() || !own_folder_name().match(entry.fileName()).hasMatch())
        return false;
    const QString lock_path = QDir(entry.filePath()).filePath(LOCK_NAME);
    const int lock = platform::take_lock(lock_path, false);
    if (lock < 0)
        return false; // not the program's, or a living run holds it
    // One byte longer than the mark, so that a longer file is noticed: the mark has 8 bytes, and a
    // read of 9 fails the comparison below.
    QByteArray mark(LOCK_MARK.size() + 1, '\0');
    const long long read = platform::read_some(lock, mark.data(), mark.size());
    const bool made = read == LOCK_MARK.size() && mark.startsWith(LOCK_MARK);
    // Counts only when the mark is missing: at 60 seconds the folder still stays, at 61 it is
    // taken for one whose making was cut short.
    const bool old = QFileInfo(lock_path).lastModified().secsTo(QDateTime::currentDateTime())
                     > MAKING_SECONDS;
    if (!made && !old) {
        platform::release_lock(lock);
        return false;
    }
#ifdef Q_OS_WIN
    platform::release_lock(lock);
    return QDir(entry.filePath()).removeRecursively();
#else
    const bool removed = QDir(entry.filePath()).removeRecursively();
    platform::release_lock(lock);
    return removed;
#endif
}

} // namespace

int remove_leftovers(const QString &folder)
{
    static const QRegularExpression POINTER_NAME(
        QStringLiteral("^sorvane-[A-Za-z0-9]{%1}\\.where$").arg(RANDOM_LETTERS));
    int removed = 0;
    QDirIterator entries(folder, QDir::Dirs | QDir::Files | QDir::Hidden | QDir::System
                                     | QDir::NoDotAndDotDot);
    while (entries.hasNext()) {
        const QFileInfo entry = entries.nextFileInfo();
        // Tested first because isDir() follows a link and would answer for its target.
        if (entry.isSymLink())
            continue;
        if (entry.isDir()) {
            removed += remove_if_left_over(entry) ? 1 : 0;
            continue;
        }
        if (!POINTER_NAME.match(entry.fileName()).hasMatch())
            continue;
        // A killed run's pointer to a folder it made elsewhere.
        const int lock = platform::take_lock(entry.filePath(), false);
        // The run that wrote this pointer still holds it, so its folder is in use.
        if (lock < 0)
            continue;
        QByteArray where(4096, '\0');
        const long long read = platform::read_some(lock, where.data(), where.size());
        if (read > 0) {
            where.truncate(qsizetype(read));
            // The folder named must pass the same checks of name, lock and mark as one found here.
            // If it is gone, nothing is counted, and the pointer is still deleted below.
            removed += remove_if_left_over(QFileInfo(QFile::decodeName(where))) ? 1 : 0;
        }
#ifdef Q_OS_WIN
        platform::release_lock(lock);
        platform::remove_entry(entry.filePath());
#else
        platform::remove_entry(entry.filePath());
        platform::release_lock(lock);
#endif
    }
    return removed;
}

QString leftovers_removed_status(int count)
{
    if (count <= 0)
        return {};
    if (count == 1)
        return QStringLiteral("Removed a temporary folder left by an earlier run");
    return QStringLiteral("Removed %1 temporary folders left by an earlier run").arg(count);
}

} // namespace sorvane
