/*
 * Fills a caller-owned buffer from a stream, enlarging it on demand; repeated calls continue where
 * the last one stopped, and true can still mean fewer bytes than wanted once the stream has ended.
 */
#include "programs/util/read_buffer.h"

#include <cerrno>
#include <cstdlib>

bool read_into(std::FILE* stream, read_buffer& buffer, std::size_t wanted, std::size_t most) {
    constexpr std::size_t first_room = std::size_t{1} << 16;
    if (wanted > most) wanted = most;
    while (buffer.size < wanted && !buffer.ended) {
        if (buffer.size == buffer.room) {
            // Comparing with half of most keeps the doubling from overflowing. With most at 100000
            // the room goes 65536, then 100000.
            const std::size_t grown =
                buffer.room == 0 ? first_room : buffer.room > most / 2 ? most : 2 * buffer.room;
            // The old block survives a failed realloc, so data is replaced only after the test.
            auto* bigger = static_cast<std::uint8_t*>(std::realloc(buffer.data, grown < most ? grown : most));
            if (bigger == nullptr) {
                errno = ENOMEM;
                return false;
            }
            buffer.data = bigger;
            buffer.room = grown < most ? grown : most;
        }
        // The request fills the whole room, not just wanted: asking an empty buffer for 10 bytes
        // requests 65536 if most allows it.
        const std::size_t asked = buffer.room - buffer.size;
        const std::size_t got = std::fread(buffer.data + buffer.size, 1, asked, stream);
        buffer.size += got;
        // fread comes back short only at the end of the file or on an error.
        if (got < asked) {
            if (std::ferror(stream)) return false;
            buffer.ended = true;
        }
    }
    return true;
}
