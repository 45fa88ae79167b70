/*
 * Appends tokens to an array that grows by doubling, and reports progress on stderr once at least
 * 0x40000 positions have passed since the last report.
 */
#include <cstdio>
#include <cstdlib>

#include "compressor/token_parse.h"

bool sink_append(token_sink& sink, std::int32_t pos, const lzss_token& token) {
    constexpr std::int64_t progress_step = 0x40000;
    if (pos - sink.last_progress >= progress_step) {
        std::fprintf(stderr, "%ld bytes done (%.0f%%)\n", static_cast<long>(pos),
                     static_cast<double>(pos) / sink.length * 100);
        sink.last_progress = pos;
    }
    if (sink.count == sink.capacity) {
        const std::int64_t grown_capacity = sink.capacity == 0 ? 2048 : sink.capacity * 2;
        auto* grown = static_cast<lzss_token*>(
            std::realloc(sink.tokens, static_cast<std::size_t>(grown_capacity) * sizeof(lzss_token)));
        // A failed realloc leaves the old array allocated, so the sink keeps its pointer, count
        // and capacity unchanged.
        if (grown == nullptr) return false;
        sink.tokens = grown;
        sink.capacity = grown_capacity;
    }
    sink.tokens[sink.count++] = token;
    return true;
}
