#include "programs/util/stream_info.h"

#include <sys/stat.h>
#include <sys/types.h>

#if defined(_WIN32)
#include <io.h>

#include "programs/util/windows_files.h"
#else
#include <unistd.h>
#endif

namespace {

#if defined(_WIN32)
using file_status = struct _stat64;
bool status_of_stream(std::FILE* stream, file_status& status) { return _fstat64(_fileno(stream), &status) == 0; }
#else
using file_status = struct stat;
bool status_of_stream(std::FILE* stream, file_status& status) { return fstat(fileno(stream), &status) == 0; }
bool status_of_path(const char* path, file_status& status) { return stat(path, &status) == 0; }
bool same_identity(const file_status& a, const file_status& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }
#endif

bool is_regular(const file_status& status) { return (status.st_mode & S_IFMT) == S_IFREG; }

}  // namespace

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
    file_status status{};
    return status_of_stream(stream, status) && is_regular(status);
}

bool stream_is_seekable(std::FILE* stream) {
#if defined(_WIN32)
    // The C runtime "positions" pipes and consoles without failing; only a
    // regular file keeps a position that means anything there.
    return stream_is_regular_file(stream);
#else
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

#if defined(_WIN32)
// The C runtime's stat has no identity of a file; the handles have.
bool streams_share_regular_file(std::FILE* a, std::FILE* b) {
    file_identity ia{};
    file_identity ib{};
    return identity_of_stream(a, ia) && identity_of_stream(b, ib) && ia.regular && ib.regular &&
           ia.volume == ib.volume && ia.index == ib.index;
}

bool stream_is_regular_file_at(std::FILE* stream, const char* path) {
    file_identity is{};
    file_identity ip{};
    return identity_of_stream(stream, is) && identity_of_path(path, ip) && is.regular && ip.regular &&
           is.volume == ip.volume && is.index == ip.index;
}
#else
bool streams_share_regular_file(std::FILE* a, std::FILE* b) {
    file_status sa{};
    file_status sb{};
    return status_of_stream(a, sa) && status_of_stream(b, sb) && is_regular(sa) && is_regular(sb) &&
           same_identity(sa, sb);
}

bool stream_is_regular_file_at(std::FILE* stream, const char* path) {
    file_status ss{};
    file_status sp{};
    return status_of_stream(stream, ss) && status_of_path(path, sp) && is_regular(ss) && is_regular(sp) &&
           same_identity(ss, sp);
}
#endif
