#include "programs/util/pipe_stream.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>

// Frees only the copy; the FILE stays open for its owner to close.
pipe_stream::~pipe_stream() { std::free(held_.data); }

std::size_t pipe_stream::read(void* buffer, std::size_t length, int& system_error) {
    // The stream is read only as far as this read reaches; what it holds
    // beyond that came with an earlier read or with the room's last growth.
    const std::uint64_t wanted = held_bytes_.position() + length;
    const std::size_t most = std::numeric_limits<std::size_t>::max();
    if (!read_into(file_, held_, wanted < most ? static_cast<std::size_t>(wanted) : most, most)) {
        system_error = errno;
        return 0;
    }
    held_bytes_.extend_input(held_.data, held_.size);
    return held_bytes_.read(buffer, length, system_error);
}
