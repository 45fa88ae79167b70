/*
 * Turns input bytes into a token array, on several threads when the plan has two or more workers
 * and otherwise on the calling thread. The overload taking settings derives the plan and forwards
 * to the other, which tries the threaded parse first and falls back to parse_sequential if no
 * thread could start.
 */
#include "lib/compress/lzss.h"

#include <cerrno>
#include <cstdlib>

#include "lib/common/error.h"
#include "lib/compress/lzss_parallel.h"
#include "lib/compress/match_search.h"
#include "lib/compress/thread_policy.h"
#include "lib/compress/token_parse.h"

LZH8_VARIANT_BEGIN

namespace {

// Each worker allocates its own match_search, so raising LZSS_MAX_WORKERS or the structure's size
// past 12 MiB in total stops the build.
static_assert(LZSS_MAX_WORKERS * sizeof(match_search) <= 12 * 1024 * 1024);

// The greedy parse from position 0 on the calling thread. False when the
// token array cannot grow.
bool parse_sequential(const std::uint8_t* input, std::int32_t n, token_sink& sink, match_search& search) {
    match_search_start(search, input, n, 0);
    std::int32_t pos = 0;
    while (pos < n) {
        lzss_token token;
        // The token is appended under its start position before pos moves: a 5-byte match at 10 is
        // stored for 10, and the next token starts at 15.
        const std::int32_t advance = parse_token(search, pos, token);
        if (!sink_append(sink, pos, token)) return false;
        pos += advance;
    }
    return true;
}

}  // namespace

bool LZH8_LZSS_compress(const std::uint8_t* input, std::int32_t length, lzss_token*& tokens, std::int32_t& count,
                        const lzss_settings& settings, lzh8_error& error) {
    return LZH8_LZSS_compress(input, length, tokens, count, lzss_plan_for(length, settings.threads), settings.progress,
                              error);
}

bool LZH8_LZSS_compress(const std::uint8_t* input, std::int32_t length, lzss_token*& tokens, std::int32_t& count,
                        lzss_plan plan, const lzss_progress& progress, lzh8_error& error) {
    // The calling thread's structures come first, as the only ones of a
    // sequential parse and the fallback of a threaded one.
    auto* search = static_cast<match_search*>(std::malloc(sizeof(match_search)));
    if (search == nullptr) return lzh8::fail_call(error, LZH8_E_NO_MEMORY, "malloc", ENOMEM);
    if (tokens != nullptr || count != 0) {
        std::free(search);
        return lzh8::fail_check(error, LZH8_E_INTERNAL, "should start with nothing");
    }
    const std::int32_t n = length < 0 ? 0 : length;
    // An empty input must not get there: it would make 0 chunks, while the threaded parse marks
    // chunk 0 at once.
    if (plan.workers >= 2 && n > 0) {
        switch (lzss_parse_threaded(input, n, tokens, count, plan, progress)) {
        case lzss_threaded_result::done:
            std::free(search);
            return true;
        case lzss_threaded_result::cannot_grow:
            std::free(search);
            return lzh8::fail_call(error, LZH8_E_NO_MEMORY, "realloc", ENOMEM);
        case lzss_threaded_result::out_of_memory:
            std::free(search);
            return lzh8::fail_call(error, LZH8_E_NO_MEMORY, "malloc", ENOMEM);
        // The threaded parse has freed its array and set `tokens` back to null with nothing
        // appended, so the sequential one can start afresh.
        case lzss_threaded_result::no_thread:
            break;
        }
    }
    token_sink sink = make_sink(tokens, count, n, progress);
    const bool parsed = parse_sequential(input, n, sink, *search);
    std::free(search);
    if (!parsed) return lzh8::fail_call(error, LZH8_E_NO_MEMORY, "realloc", ENOMEM);
    return true;
}

LZH8_VARIANT_END
