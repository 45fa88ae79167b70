#include <cstdlib>
#include <cstring>
#include <limits>

#include "lib/common/large_buffer.h"
#include "lib/compress/token_parse.h"

LZH8_VARIANT_BEGIN

namespace {

// The array moves into a large buffer when it grows to this size.
constexpr std::size_t LARGE_TOKEN_ARRAY = std::size_t{2} << 20;

}  // namespace

bool sink_append_slow(token_sink& sink, std::int32_t pos, const lzss_token& token) {
    if (pos - sink.last_progress >= SINK_PROGRESS_STEP) {
        if (sink.progress.report != nullptr) sink.progress.report(sink.progress.context, pos, sink.length);
        sink.last_progress = pos;
    }
    if (sink.count == sink.capacity) {
        const std::int64_t grown_capacity = sink.capacity == 0 ? 2048 : sink.capacity * 2;
        // On a 32-bit system 2^30 tokens would already wrap the size around.
        if (static_cast<std::uint64_t>(grown_capacity) > std::numeric_limits<std::size_t>::max() / sizeof(lzss_token))
            return false;
        const std::size_t bytes = static_cast<std::size_t>(grown_capacity) * sizeof(lzss_token);
        const std::size_t held = static_cast<std::size_t>(sink.capacity) * sizeof(lzss_token);
        lzss_token* grown = nullptr;
        if (bytes < LARGE_TOKEN_ARRAY || held >= LARGE_TOKEN_ARRAY) {
            // Past the move, realloc grows the mapping in place or remaps
            // it: the old and the new array never take address space side
            // by side, which a 32-bit process or a tight limit may not have.
            grown = static_cast<lzss_token*>(std::realloc(sink.tokens, bytes));
        } else {
            // Filled front to back once: on huge pages where the system has
            // them, which saves a page fault per 4 KiB of tokens. The copy
            // is of less than LARGE_TOKEN_ARRAY bytes.
            grown = static_cast<lzss_token*>(allocate_large_buffer(bytes));
            if (grown != nullptr) {
                std::memcpy(grown, sink.tokens, static_cast<std::size_t>(sink.count) * sizeof(lzss_token));
                std::free(sink.tokens);
            }
        }
        if (grown == nullptr) return false;
        sink.tokens = grown;
        sink.capacity = grown_capacity;
    }
    sink.tokens[sink.count++] = token;
    return true;
}

bool sink_reserve(token_sink& sink, std::int32_t tokens) {
    if (sink.capacity >= tokens) return true;
    if (static_cast<std::uint64_t>(tokens) > std::numeric_limits<std::size_t>::max() / sizeof(lzss_token)) return false;
    const std::size_t bytes = static_cast<std::size_t>(tokens) * sizeof(lzss_token);
    auto* held = static_cast<lzss_token*>(bytes < LARGE_TOKEN_ARRAY ? std::malloc(bytes) : allocate_large_buffer(bytes));
    if (held == nullptr) return false;
    if (sink.count > 0) std::memcpy(held, sink.tokens, static_cast<std::size_t>(sink.count) * sizeof(lzss_token));
    std::free(sink.tokens);
    sink.tokens = held;
    sink.capacity = tokens;
    return true;
}

LZH8_VARIANT_END
