/*
 * Serves reads at arbitrary offsets from a growing memory copy of the stream: seek only records a
 * position, and read first extends the copy through read_into, then copies out of it.
 */
#include "programs/util/pipe_stream.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

// Frees only the copy; the FILE stays open for its owner to close.
pipe_stream::~pipe_stream() { std::free(held_.data); }

bool pipe_stream::seek(lzh8::file_offset offset, int& system_error) {
    if (offset < 0) {
        system_error = EINVAL;
        return false;
    }
    // Nothing is read here, so an offset past the end is accepted and shows up as a read of 0
    // bytes.
    position_ = static_cast<std::uint64_t>(offset);
    at_end_ = false;
    return true;
}

std::size_t pipe_stream::read(void* buffer, std::size_t length, int& system_error) {
    // The sum is 64 bits wide, so where size_t has 32 bits it is clamped; a plain cast would wrap
    // to a small request.
    const std::uint64_t wanted = position_ + length;
    const std::size_t most = std::numeric_limits<std::size_t>::max();
    if (!read_into(file_, held_, wanted < most ? static_cast<std::size_t>(wanted) : most, most)) {
        system_error = errno;
        return 0;
    }
    const std::size_t left = position_ < held_.size ? held_.size - static_cast<std::size_t>(position_) : 0;
    const std::size_t n = length < left ? length : left;
    // After an empty stream data may still be null, which memcpy must not be given even for 0
    // bytes.
    if (n != 0) std::memcpy(buffer, held_.data + position_, n);
    position_ += n;
    if (n < length) at_end_ = true;
    return n;
}

std::size_t pipe_stream::write(const void*, std::size_t, int& system_error) {
    system_error = EBADF;
    return 0;
}
