#include "core/files/failure_messages.h"

#include <iterator>

namespace sorvane {

namespace {

// One row per action, one pattern per kind of failure, in this order: not
// found, permission denied, system error, decoding, other (a missing MP4Box
// has no column: failure_message).
// "{path}" stands for the file's path, "{message}" for the system's text.
struct Row {
    FailedAction action;
    const char *patterns[5];
};

constexpr Row TABLE[] = {
    {FailedAction::AddChapters,
     {"Input file not found:\n{message}", "Permission denied:\n{message}",
      "File system error (disk full?):\n{message}", "Failed to add chapters:\n{message}",
      "Failed to add chapters:\n{message}"}},
    {FailedAction::RemoveChapters,
     {"Input file not found:\n{message}", "Permission denied:\n{message}",
      "File system error:\n{message}", "Failed to remove chapters:\n{message}",
      "Failed to remove chapters:\n{message}"}},
    {FailedAction::ExtractChapters,
     {"Input file not found:\n{message}", "Permission denied:\n{message}",
      "File system error:\n{message}", "Failed to extract chapters:\n{message}",
      "Failed to extract chapters:\n{message}"}},
    {FailedAction::SaveExtracted,
     {"File system error:\n{message}", "Permission denied. Cannot write to:\n{path}",
      "File system error:\n{message}", "Failed to save chapters:\n{message}",
      "Failed to save chapters:\n{message}"}},
    {FailedAction::LoadChapterFile,
     {"File not found:\n{path}", "Permission denied:\n{path}", "Failed to load file:\n{message}",
      "File encoding error. The file is not UTF-8 encoded:\n{path}",
      "Failed to load file:\n{message}"}},
    {FailedAction::SaveChapterFile,
     {"File system error (disk full?):\n{message}", "Permission denied. Cannot write to:\n{path}",
      "File system error (disk full?):\n{message}", "Failed to save file:\n{message}",
      "Failed to save file:\n{message}"}},
    {FailedAction::OverwriteChapterFile,
     {"File not found. It may have been moved or deleted:\n{path}",
      "Permission denied. Cannot write to:\n{path}", "File system error:\n{message}",
      "Failed to overwrite file:\n{message}", "Failed to overwrite file:\n{message}"}},
};

int column(FailureKind kind)
{
    switch (kind) {
    case FailureKind::NotFound:
        return 0;
    case FailureKind::PermissionDenied:
        return 1;
    case FailureKind::SystemError:
        return 2;
    case FailureKind::Decoding:
        return 3;
    case FailureKind::ProgramNotFound: // the same in every row (failure_message)
    case FailureKind::Other:
        break;
    }
    return 4;
}

// The pattern with its two fields filled in, in one pass: a path or a message
// that holds "{path}" stays as it is.
QString fill(QLatin1StringView pattern, const QString &path, const QString &message)
{
    static constexpr QLatin1StringView PATH_FIELD("{path}");
    static constexpr QLatin1StringView MESSAGE_FIELD("{message}");
    QString text;
    qsizetype pos = 0;
    while (pos < pattern.size()) {
        const QLatin1StringView rest = pattern.sliced(pos);
        if (rest.startsWith(PATH_FIELD)) {
            text += path;
            pos += PATH_FIELD.size();
        } else if (rest.startsWith(MESSAGE_FIELD)) {
            text += message;
            pos += MESSAGE_FIELD.size();
        } else {
            text += QChar(pattern[pos]);
            ++pos;
        }
    }
    return text;
}

} // namespace

QString failure_message(FailedAction action, const Failure &failure, const QString &path)
{
    // A missing MP4Box reads the same whatever the action: its message says
    // what was looked for where, and how to install it.
    if (failure.kind == FailureKind::ProgramNotFound)
        return failure.message;
    for (const Row &row : TABLE)
        if (row.action == action)
            return fill(QLatin1StringView(row.patterns[column(failure.kind)]), path,
                        failure.message);
    return failure.message;
}

} // namespace sorvane
