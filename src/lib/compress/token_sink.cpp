#include <cstdlib>
#include <limits>

#include "lib/compress/token_parse.h"

LZH8_VARIANT_BEGIN

bool sink_append(token_sink& sink, std::int32_t pos, const lzss_token& token) {
    constexpr std::int64_t progress_step = 0x40000;
    if (pos - sink.last_progress >= progress_step) {
        if (sink.progress.report != nullptr) sink.progress.report(sink.progress.context, pos, sink.length);
        sink.last_progress = pos;
    }
    if (sink.count == sink.capacity) {
        const std::int64_t grown_capacity = sink.capacity == 0 ? 2048 : sink.capacity * 2;
        // On a 32-bit system 2^30 tokens would already wrap the size around.
        if (static_cast<std::uint64_t>(grown_capacity) > std::numeric_limits<std::size_t>::max() / sizeof(lzss_token))
            return false;
        auto* grown = static_cast<lzss_token*>(
            std::realloc(sink.tokens, static_cast<std::size_t>(grown_capacity) * sizeof(lzss_token)));
        if (grown == nullptr) return false;
        sink.tokens = grown;
        sink.capacity = grown_capacity;
    }
    sink.tokens[sink.count++] = token;
    return true;
}

LZH8_VARIANT_END
