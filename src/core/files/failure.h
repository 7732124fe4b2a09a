#pragma once

// Failures of file-system work and of starting programs, returned as values.
// What the user is told of them is in failure_messages.h.

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace sorvane {

enum class FailureKind {
    NotFound,         // a file or folder that does not exist
    ProgramNotFound,  // MP4Box is nowhere to be found (the message says where it looked)
    PermissionDenied, // access refused, or not executable
    SystemError,      // any other system or file-system error
    Decoding,         // bytes that are not valid UTF-8
    Other,            // anything else
};

struct Failure {
    Failure() = default;
    Failure(FailureKind kind_, QString message_, int error_number_ = 0, QString path_ = {})
        : kind(kind_), message(std::move(message_)), error_number(error_number_),
          path(std::move(path_))
    {
    }

    FailureKind kind = FailureKind::Other;
    QString message;      // the system's error text
    int error_number = 0; // the system's error number, when the failure has one
    QString path;         // the file or folder it is about, when known (native separators)

    friend bool operator==(const Failure &, const Failure &) = default;
};

// The failure for a C errno value (ENOENT and ENOTDIR are "not found", EACCES
// and EPERM "permission denied", everything else a system error), with the
// system's text for it.
Failure failure_from_errno(int error_number);

// Nothing on success, else what went wrong.
using MaybeFailure = std::optional<Failure>;

// A value, or the failure that prevented it.
template <typename T>
class Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Failure failure) : state_(std::move(failure)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }
    const T &value() const { return std::get<T>(state_); }
    T &value() { return std::get<T>(state_); }
    const T &operator*() const { return value(); }
    const T *operator->() const { return &value(); }
    const Failure &failure() const { return std::get<Failure>(state_); }

private:
    std::variant<T, Failure> state_;
};

} // namespace sorvane
