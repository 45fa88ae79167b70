/*
 * Wraps the system calls that position a stdio stream or tell what it is open on, with a Windows
 * and a POSIX branch where the two differ. The questions about regular files go through
 * file_identity, and a failed lookup there answers false.
 */
#include "programs/util/stream_info.h"

#include "programs/util/file_identity.h"

#if defined(_WIN32)
#include "programs/util/windows_files.h"
#else
#include <sys/types.h>
#include <unistd.h>
#endif

int stream_seek(std::FILE* stream, file_offset offset, int whence) {
#if defined(_WIN32)
    return _fseeki64(stream, offset, whence);
#else
    return fseeko(stream, static_cast<off_t>(offset), whence);
#endif
}

file_offset stream_tell(std::FILE* stream) {
#if defined(_WIN32)
    return _ftelli64(stream);
#else
    return static_cast<file_offset>(ftello(stream));
#endif
}

bool stream_is_regular_file(std::FILE* stream) {
    file_identity identity{};
    return identity_of_stream(stream, identity) && identity.regular;
}

bool stream_is_seekable(std::FILE* stream) {
#if defined(_WIN32)
    // The C runtime "positions" pipes and consoles without failing; only a
    // regular file keeps a position that means anything there.
    return stream_is_regular_file(stream);
#else
    // Moving by 0 from the current position changes nothing, but it fails on a pipe, which makes
    // it a harmless probe.
    return lseek(fileno(stream), 0, SEEK_CUR) != -1;
#endif
}

bool stream_is_terminal(std::FILE* stream) {
#if defined(_WIN32)
    return stream_is_console(stream);
#else
    return isatty(fileno(stream)) != 0;
#endif
}

bool streams_share_regular_file(std::FILE* a, std::FILE* b) {
    file_identity ia{};
    file_identity ib{};
    // Both sides must be regular, so two streams open on the same device, such as /dev/null, do
    // not count as sharing a file.
    return identity_of_stream(a, ia) && identity_of_stream(b, ib) && ia.regular && ib.regular && same_file(ia, ib);
}

bool stream_is_regular_file_at(std::FILE* stream, const char* path) {
    file_identity is{};
    file_identity ip{};
    // A path that cannot be looked up, such as one that does not exist yet, gives false rather
    // than an error.
    return identity_of_stream(stream, is) && identity_of_path(path, ip) && is.regular && ip.regular &&
           same_file(is, ip);
}
