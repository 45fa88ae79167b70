// What kind of file a stream is open on, and its position as a 64-bit
// offset on every system (the standard fseek and ftell take a long, which is
// 32 bits on 32-bit systems and on Windows).
#pragma once

#include <cstdio>

#include "lib/common/byte_stream.h"

// Positions `stream` (whence as for fseek); 0 on success, as fseek.
int stream_seek(std::FILE* stream, lzh8::file_offset offset, int whence);

// The position of `stream`, or -1 with errno set, as ftell.
lzh8::file_offset stream_tell(std::FILE* stream);

// True when `stream` is open on a regular file, whose measured length is its
// content. Pipes, FIFOs, sockets, terminals and devices are not, and neither
// is a stream whose file cannot be asked.
bool stream_is_regular_file(std::FILE* stream);

// True when `stream` can be positioned: a regular file or a device such as
// /dev/null, not a pipe, FIFO, socket or terminal.
bool stream_is_seekable(std::FILE* stream);

// True when `stream` is open on a terminal (on Windows, a console; the NUL
// device is none).
bool stream_is_terminal(std::FILE* stream);

// True when both streams are open on the same regular file.
bool streams_share_regular_file(std::FILE* a, std::FILE* b);

// True when `stream` is open on the regular file that `path` names (directly
// or through a link).
bool stream_is_regular_file_at(std::FILE* stream, const char* path);
