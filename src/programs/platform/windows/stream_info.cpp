#include "programs/platform/stream_info.h"

#include <io.h>
#include <windows.h>

int stream_seek(std::FILE* stream, lzh8::file_offset offset, int whence) { return _fseeki64(stream, offset, whence); }

lzh8::file_offset stream_tell(std::FILE* stream) { return _ftelli64(stream); }

bool stream_is_seekable(std::FILE* stream) {
    // The C runtime "positions" pipes and consoles without failing; only a
    // regular file keeps a position that means anything there.
    return stream_is_regular_file(stream);
}

bool stream_is_terminal(std::FILE* stream) {
    // The C runtime's _isatty is true for every character device, NUL
    // included; only a console has a console mode.
    const int fd = _fileno(stream);
    if (fd < 0 || !_isatty(fd)) return false;
    const intptr_t handle = _get_osfhandle(fd);
    DWORD mode = 0;
    return handle != -1 && GetConsoleMode(reinterpret_cast<HANDLE>(handle), &mode) != 0;
}
