/*
 * Passes the codec's stream calls on to a FILE* it does not own, copying errno out only after a
 * failed seek or a short transfer.
 */
#include "programs/util/file_stream.h"

#include <cerrno>

#include "programs/platform/stream_info.h"

bool file_stream::seek(lzh8::file_offset offset, int& system_error) {
    if (stream_seek(file_, offset, SEEK_SET) == 0) return true;
    system_error = errno;
    return false;
}

std::size_t file_stream::read(void* buffer, std::size_t length, int& system_error) {
    const std::size_t got = std::fread(buffer, 1, length, file_);
    // At the end of the file errno may hold an older value; at_end() tells that case from an
    // error.
    if (got < length) system_error = errno;
    return got;
}

std::size_t file_stream::write(const void* data, std::size_t length, int& system_error) {
    const std::size_t put = std::fwrite(data, 1, length, file_);
    if (put < length) system_error = errno;
    return put;
}

bool file_stream::at_end() const { return std::feof(file_) != 0; }
