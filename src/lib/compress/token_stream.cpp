#include "lib/compress/token_stream.h"

#include <cstdlib>
#include <limits>

#include "lib/common/tunables.h"

token_stream::~token_stream() { std::free(bytes); }

std::size_t token_stream_bound(std::size_t input_bytes) {
    // At most one token a byte, and one flag byte a group of eight.
    return input_bytes + input_bytes / TOKEN_GROUP + 1 + TOKEN_APPEND_MAX;
}

namespace {

// Takes `bytes` bytes for the stream, keeping what it holds. Once the block
// is large enough to be a mapping of its own, realloc grows it in place or
// remaps it: the old and the new block never take address space side by
// side, which a 32-bit process or a tight limit may not have. No huge pages:
// the first store to one can wait milliseconds for the system to find it,
// and the median time with them measured the same (bench corpora, 1, 4 and
// 15 CPUs).
bool resize(token_stream& s, std::size_t bytes) {
    auto* const grown = static_cast<std::uint8_t*>(std::realloc(s.bytes, bytes));
    if (grown == nullptr) return false;
    s.bytes = grown;
    s.capacity = bytes;
    return true;
}

}  // namespace

bool token_stream_grow(token_stream& s) {
    constexpr std::size_t FIRST = 2048 + 2048 / TOKEN_GROUP;
    if (s.capacity > std::numeric_limits<std::size_t>::max() / 2) return false;
    std::size_t bytes = s.capacity == 0 ? FIRST : s.capacity * 2;
    if (s.most != 0 && bytes > s.most && s.most >= s.capacity + TOKEN_APPEND_MAX) bytes = s.most;
    return resize(s, bytes);
}

bool token_stream_reserve(token_stream& s, std::size_t bytes) { return s.capacity >= bytes || resize(s, bytes); }
