/*
 * Serves reads and writes from a caller's memory block as if it were a file. One position is
 * shared by seek, read and write, and the factory used fixes the direction: a transfer the other
 * way moves nothing and gives EBADF. Transfers are clipped to the block, and a short count tells
 * the caller so.
 */
#include "lib/common/byte_stream.h"

#include <cerrno>
#include <cstring>

namespace lzh8 {

memory_stream memory_stream::for_reading(const void* data, std::size_t size) {
    return memory_stream(static_cast<const std::uint8_t*>(data), nullptr, size, false);
}

memory_stream memory_stream::for_writing(void* data, std::size_t capacity) {
    return memory_stream(nullptr, static_cast<std::uint8_t*>(data), capacity, true);
}

bool memory_stream::seek(file_offset offset, int& system_error) {
    // As a file: a negative offset is refused; any other is a position,
    // also beyond the end. Positioning clears the end indicator.
    if (offset < 0) {
        system_error = EINVAL;
        return false;
    }
    position_ = static_cast<std::uint64_t>(offset);
    at_end_ = false;
    return true;
}

std::size_t memory_stream::read(void* buffer, std::size_t length, int& system_error) {
    if (writing_) {
        system_error = EBADF;
        return 0;
    }
    // The test comes first because the subtraction would wrap for a position beyond the end. With
    // size 10, position 8 and length 4, left is 2 and two bytes are copied.
    const std::size_t left = position_ < size_ ? size_ - static_cast<std::size_t>(position_) : 0;
    const std::size_t n = length < left ? length : left;
    // memcpy must not get a null pointer even for zero bytes, and in_ may be null.
    if (n != 0) std::memcpy(buffer, in_ + position_, n);
    position_ += n;
    // As with feof, reading exactly the last byte does not set this; only asking for more does.
    if (n < length) at_end_ = true;
    return n;
}

std::size_t memory_stream::write(const void* data, std::size_t length, int& system_error) {
    if (!writing_) {
        system_error = EBADF;
        return 0;
    }
    const std::size_t room = position_ < size_ ? size_ - static_cast<std::size_t>(position_) : 0;
    const std::size_t n = length < room ? length : room;
    if (n != 0) std::memcpy(out_ + position_, data, n);
    position_ += n;
    // Seeking back to patch earlier bytes must not shrink the result: after 100 bytes, rewriting
    // bytes 4 to 7 leaves high_ at 100.
    if (position_ > high_) high_ = static_cast<std::size_t>(position_);
    if (n < length) {
        overflowed_ = true;
        system_error = ENOSPC;
    }
    return n;
}

}  // namespace lzh8
