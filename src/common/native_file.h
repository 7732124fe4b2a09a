#pragma once

// The system's own file calls, so that a failure comes with the system's error
// number (errno) on every platform: Qt reports most failures of opening and
// removing only as "could not open" or "could not remove".

#include <QString>

namespace sorvane::native {

enum class Open {
    Read,          // an existing file, for reading
    Write,         // an existing file, for writing (not truncated)
    CreateNew,     // a new file, readable by the owner only; fails if anything stands there
    CreateProbe,   // like CreateNew, and removed again when closed
};

// A descriptor, or -1 with errno set. A link at path is never followed for
// CreateNew and CreateProbe.
int open_file(const QString &path, Open mode);
// Bytes written, or -1 with errno set.
long long write_some(int fd, const char *data, long long size);
int close_file(int fd);
// Removes the entry at path (a link itself); 0, or -1 with errno set.
int remove_entry(const QString &path);

} // namespace sorvane::native
