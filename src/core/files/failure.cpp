/*
 * Turns an errno value into a Failure: the switch picks the kind, strerror gives the text, and the
 * path stays empty for the caller to fill.
 */
#include "core/files/failure.h"

#include <cerrno>
#include <cstring>

namespace sorvane {

Failure failure_from_errno(int error_number)
{
    FailureKind kind = FailureKind::SystemError;
    switch (error_number) {
    case ENOENT:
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
    return Failure{kind, QString::fromLocal8Bit(std::strerror(error_number)), error_number, QString()};
}

} // namespace sorvane
