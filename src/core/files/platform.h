#pragma once

// The operating system's own file calls, one shim per call, for the rest of
// files/: every failure leaves its error number in errno, and nothing here
// decides what a failure means. Only files/ includes this header.

#include <QString>

namespace sorvane::platform {

enum class Open {
    Read,      // an existing regular file, for reading (anything else is refused before it is opened)
    Write,     // an existing file, for writing, not truncated, a link never followed
    Truncate,  // an existing file, for writing, emptied, a link never followed
    CreateNew, // a new file; fails if anything stands there, a link never followed
};

// A file descriptor, or -1 with errno. private_file: readable by its owner only.
int open_file(const QString &path, Open mode, bool private_file = false);
long long read_some(int fd, char *data, long long size);
long long write_some(int fd, const char *data, long long size);
int sync_file(int fd);
int close_file(int fd);
// The size of an open regular file; -1 for anything else (a pipe, a device).
long long regular_file_size(int fd);
// Gives the file open at fd the access rules mode (on POSIX; nothing on Windows).
int set_mode(int fd, unsigned mode);
// The access rules of the file open at fd, or -1.
int file_mode(int fd);

// Removes a file or a link itself.
int remove_entry(const QString &path);
// Makes a folder readable by its owner only.
int make_private_folder(const QString &path);
// Puts from in the place of to, replacing what stands there (a link itself).
int replace_entry(const QString &from, const QString &to);
// Puts from at to only if nothing stands there: EEXIST otherwise. On file
// systems that refuse the one-step call, a hard link and an unlink.
int place_entry(const QString &from, const QString &to);
// Flushes a folder's entries to the disk (nothing on Windows).
int sync_folder(const QString &folder);
// The longest name a folder takes, in the bytes of its encoding (255 when unknown).
int longest_name(const QString &folder);

// What identifies a file: the same file, unchanged, has the same identity.
struct Identity {
    unsigned long long device = 0;
    unsigned long long inode = 0;
    long long size = -1;
    long long modified_ns = 0;
    bool exists = false;

    friend bool operator==(const Identity &, const Identity &) = default;
};
// The identity of what stands at path (a link itself, never its target).
Identity identity_of(const QString &path);

// A lock held on a file while a process lives: the file descriptor, or -1
// (errno EWOULDBLOCK when another holds it). create: make the file exclusively.
int take_lock(const QString &path, bool create);
void release_lock(int fd);

} // namespace sorvane::platform
