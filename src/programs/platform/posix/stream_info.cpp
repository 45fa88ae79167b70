/*
 * Positions streams through off_t offsets and puts the other questions to the descriptor beneath
 * the stream.
 */
#include "programs/platform/stream_info.h"

#include <sys/types.h>
#include <unistd.h>

int stream_seek(std::FILE* stream, lzh8::file_offset offset, int whence) {
    return fseeko(stream, static_cast<off_t>(offset), whence);
}

lzh8::file_offset stream_tell(std::FILE* stream) { return static_cast<lzh8::file_offset>(ftello(stream)); }

// Moving by 0 changes nothing, yet fails on a pipe.
bool stream_is_seekable(std::FILE* stream) { return lseek(fileno(stream), 0, SEEK_CUR) != -1; }

bool stream_is_terminal(std::FILE* stream) { return isatty(fileno(stream)) != 0; }
