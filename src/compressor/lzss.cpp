#include "compressor/lzss.h"

#include <cstdlib>

#include "compressor/cpu_count.h"
#include "compressor/lzss_parallel.h"
#include "compressor/match_search.h"
#include "compressor/token_parse.h"
#include "util/report.h"

namespace {

// A chunk's parse first fills its structures with the window before it,
// which costs about as much as parsing that many bytes: chunks of at least
// this many windows keep the extra work of the threads near 1 / this.
constexpr std::int64_t MIN_CHUNK_WINDOWS = 6;
constexpr std::int64_t MAX_CHUNK = 1024 * 1024;
// Every worker holds its own search structures (under 1 MiB); this many
// keep the fixed memory of the call within 16 MiB at any core count.
constexpr std::int32_t MAX_WORKERS = 16;
static_assert(MAX_WORKERS * sizeof(match_search) <= 12 * 1024 * 1024);

// The greedy parse from position 0 on the calling thread.
void parse_sequential(const std::uint8_t* input, std::int32_t n, token_sink& sink, match_search& search) {
    match_search_start(search, input, n, 0);
    std::int32_t pos = 0;
    while (pos < n) {
        lzss_token token;
        const std::int32_t advance = parse_token(search, pos, token);
        if (!sink_append(sink, pos, token)) report_call_failure("realloc");
        pos += advance;
    }
}

}  // namespace

lzss_plan lzss_plan_for(std::int32_t length, std::int32_t threads) {
    const std::int32_t cpus = usable_cpu_count();
    std::int32_t workers = threads > 0 && threads < cpus ? threads : cpus;
    if (workers > MAX_WORKERS) workers = MAX_WORKERS;
    const std::int64_t min_chunk = MIN_CHUNK_WINDOWS * LZSS_WINDOW;
    const std::int64_t per_worker = (std::int64_t{length} + workers - 1) / workers;
    const std::int64_t chunk = per_worker < min_chunk ? min_chunk : per_worker > MAX_CHUNK ? MAX_CHUNK : per_worker;
    if (length < 2 * chunk) workers = 1;
    return {workers, static_cast<std::int32_t>(chunk)};
}

void LZH8_LZSS_compress(const std::uint8_t* input, std::int32_t length, lzss_token*& tokens,
                        std::int32_t& count) {
    LZH8_LZSS_compress(input, length, tokens, count, std::int32_t{0});
}

void LZH8_LZSS_compress(const std::uint8_t* input, std::int32_t length, lzss_token*& tokens,
                        std::int32_t& count, std::int32_t threads) {
    LZH8_LZSS_compress(input, length, tokens, count, lzss_plan_for(length, threads));
}

void LZH8_LZSS_compress(const std::uint8_t* input, std::int32_t length, lzss_token*& tokens,
                        std::int32_t& count, lzss_plan plan) {
    // The calling thread's structures come first, as the only ones of a
    // sequential parse and the fallback of a threaded one.
    auto* search = static_cast<match_search*>(std::malloc(sizeof(match_search)));
    if (search == nullptr) report_call_failure("malloc");
    if (tokens != nullptr || count != 0) report_check_failure("should start with nothing");
    const std::int32_t n = length < 0 ? 0 : length;
    if (plan.workers >= 2 && n > 0) {
        switch (lzss_parse_threaded(input, n, tokens, count, plan)) {
        case lzss_threaded_result::done:
            std::free(search);
            return;
        case lzss_threaded_result::cannot_grow:
            report_call_failure("realloc");
        case lzss_threaded_result::out_of_memory:
            report_call_failure("malloc");
        case lzss_threaded_result::no_thread:
            break;
        }
    }
    token_sink sink = make_sink(tokens, count, n);
    parse_sequential(input, n, sink, *search);
    std::free(search);
}
