// Which file a path or a stream is: its identity (device and inode on POSIX
// systems, volume serial number and file index on Windows, whose C runtime
// has no identity of a file) and its kind. The programs' same-file guard
// and their directory check are built on this alone.
#pragma once

#include <cstdint>
#include <cstdio>

struct file_identity {
    std::uint64_t device;
    std::uint64_t file;
    bool regular;
    bool directory;
};

// Of the file a path names, through links; false when it cannot be looked up
// (missing, a dangling link).
bool identity_of_path(const char* path, file_identity& identity);

// Of the file a stream is open on; false when that cannot be asked.
bool identity_of_stream(std::FILE* stream, file_identity& identity);

// The one comparison: the same file, whatever the names it was reached by.
inline bool same_file(const file_identity& a, const file_identity& b) {
    return a.device == b.device && a.file == b.file;
}
