#include "programs/util/pipe_stream.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <limits>

pipe_stream::~pipe_stream() { std::free(held_); }

bool pipe_stream::seek(lzh8::file_offset offset, int& system_error) {
    if (offset < 0) {
        system_error = EINVAL;
        return false;
    }
    position_ = static_cast<std::uint64_t>(offset);
    at_end_ = false;
    return true;
}

bool pipe_stream::fill_to(std::uint64_t wanted, int& system_error) {
    while (size_ < wanted && !file_ended_) {
        if (size_ == room_) {
            constexpr std::size_t first_room = std::size_t{1} << 16;
            if (room_ > std::numeric_limits<std::size_t>::max() / 2) {
                system_error = ENOMEM;
                return false;
            }
            const std::size_t grown = room_ == 0 ? first_room : 2 * room_;
            auto* bigger = static_cast<std::uint8_t*>(std::realloc(held_, grown));
            if (bigger == nullptr) {
                system_error = ENOMEM;
                return false;
            }
            held_ = bigger;
            room_ = grown;
        }
        const std::size_t asked = room_ - size_;
        const std::size_t got = std::fread(held_ + size_, 1, asked, file_);
        size_ += got;
        if (got < asked) {
            // fread comes back short only at the end of the file or on an error.
            if (std::ferror(file_)) {
                system_error = errno;
                return false;
            }
            file_ended_ = true;
        }
    }
    return true;
}

std::size_t pipe_stream::read(void* buffer, std::size_t length, int& system_error) {
    if (!fill_to(position_ + length, system_error)) return 0;
    const std::size_t left = position_ < size_ ? size_ - static_cast<std::size_t>(position_) : 0;
    const std::size_t n = length < left ? length : left;
    if (n != 0) std::memcpy(buffer, held_ + position_, n);
    position_ += n;
    if (n < length) at_end_ = true;
    return n;
}

std::size_t pipe_stream::write(const void*, std::size_t, int& system_error) {
    system_error = EBADF;
    return 0;
}
