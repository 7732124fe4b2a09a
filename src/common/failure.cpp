/*
 * Sorts errno values into failure kinds, and turns a failure into two lines for the user: a
 * heading picked by kind, then the failure's own message.
 */
#include "common/failure.h"

#include <cerrno>
#include <cstring>

namespace sorvane {

Failure failure_from_errno(int error_number)
{
    FailureKind kind = FailureKind::SystemError;
    switch (error_number) {
    case ENOENT:
    // ENOTDIR means that a folder on the way is really a file, as in "a.txt/b", so nothing can
    // exist at the path.
    case ENOTDIR:
        kind = FailureKind::NotFound;
        break;
    case EACCES:
    case EPERM:
        kind = FailureKind::PermissionDenied;
        break;
    default:
        break;
    }
    return Failure{kind, QString::fromLocal8Bit(std::strerror(error_number))};
}

QString mp4_command_failure_text(const Failure &failure, const QString &system_error_line,
                                 const QString &other_line)
{
    QString first_line = other_line;
    switch (failure.kind) {
    case FailureKind::NotFound:
        first_line = QStringLiteral("Input file not found:");
        break;
    case FailureKind::PermissionDenied:
        first_line = QStringLiteral("Permission denied:");
        break;
    case FailureKind::SystemError:
        first_line = system_error_line;
        break;
    // These kinds keep other_line, set before the switch.
    case FailureKind::Decoding:
    case FailureKind::Other:
        break;
    }
    return first_line + QLatin1Char('\n') + failure.message;
}

} // namespace sorvane
