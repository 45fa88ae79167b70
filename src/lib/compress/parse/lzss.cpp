#include "lib/compress/parse/lzss.h"

#include <cerrno>
#include <cstdlib>

#include "lib/common/error.h"
#include "lib/common/malloc_ptr.h"
#include "lib/common/tunables.h"
#include "lib/compress/parse/lzss_parallel.h"
#include "lib/compress/parse/match_search.h"
#include "lib/compress/parse/thread_policy.h"
#include "lib/compress/parse/token_parse.h"
#include "lib/compress/parse/token_sink.h"

LZH8_VARIANT_BEGIN

namespace {

// The search structures of a parse at most: one set for the calling thread
// and one for each worker.
static_assert((LZSS_MAX_WORKERS + 1) * sizeof(match_search) <= 20 * 1024 * 1024);

// The greedy parse of [from, n) on the calling thread, `from` being a token
// boundary of the parse from position 0 (its tokens are in the sink). The
// structures first take in the window before `from`, so that it finds
// exactly what a parse from the start would. False when the token stream
// cannot grow.
bool parse_sequential(const std::uint8_t* input, std::int32_t n, std::int32_t from, token_sink& sink,
                      match_search& search, const search_plan& how) {
    match_search_start(search, input, n, from - LZSS_WINDOW > 0 ? from - LZSS_WINDOW : 0, how);
    match_search_skip_to(search, from);
    std::int32_t pos = from;
    bool appended = true;
    while (pos < n) {
        lzss_token token;
        const std::int32_t advance = parse_token(search, pos, token);
        if (!sink_append(sink, pos, token)) {
            appended = false;
            break;
        }
        pos += advance;
    }
    match_search_finish(search);
    return appended;
}

}  // namespace

bool LZH8_LZSS_compress(const std::uint8_t* input, std::int32_t length, token_stream& tokens,
                        const lzss_settings& settings, lzh8_error& error) {
    return LZH8_LZSS_compress(input, length, tokens, lzss_plan_for(length, settings.threads), settings.progress,
                              error);
}

bool LZH8_LZSS_compress(const std::uint8_t* input, std::int32_t length, token_stream& tokens, lzss_plan plan,
                        const lzss_progress& progress, lzh8_error& error) {
    // The calling thread's structures come first, as the only ones of a
    // sequential parse and the fallback of a threaded one.
    const malloc_ptr<match_search> search(
        static_cast<match_search*>(std::malloc(sizeof(match_search))));
    if (search == nullptr) return lzh8::fail_call(error, LZH8_E_NO_MEMORY, "malloc", ENOMEM);
    match_search_init(*search);
    if (tokens.count != 0 || tokens.bytes != nullptr)
        return lzh8::fail_check(error, LZH8_E_INTERNAL, "should start with nothing");
    const std::int32_t n = length < 0 ? 0 : length;
    token_sink sink = make_sink(tokens, n, progress);
    std::int32_t from = 0;
    std::int32_t workers = plan.workers;
    if (workers >= 2 && n > 0) {
        // The stream for every token the input can have is taken before any
        // worker starts: threads take address space, and a stream that has
        // to grow after them may find none left. Its pages are touched only
        // as tokens arrive. Where it cannot be had, it grows as usual.
        const std::size_t bound = token_stream_bound(static_cast<std::size_t>(n));
        token_stream_reserve(tokens, sizeof(void*) >= 8 || bound <= NARROW_TOKEN_RESERVE ? bound : NARROW_TOKEN_RESERVE);
    }
    // A threaded parse that runs out of memory stops on a token boundary;
    // the parse goes on from there with half the threads, and at last on
    // the calling thread alone, which needs no memory that the threads did
    // not also hold.
    while (workers >= 2 && from < n) {
        const lzss_threaded_outcome outcome =
            lzss_parse_threaded(input, n, from, {workers, plan.chunk, plan.search}, sink);
        from = outcome.reached;
        if (outcome.workers == 0) break;
        workers = (outcome.workers < workers ? outcome.workers : workers) / 2;
    }
    if (from < n && !parse_sequential(input, n, from, sink, *search, plan.search))
        return lzh8::fail_call(error, LZH8_E_NO_MEMORY, "realloc", ENOMEM);
    return true;
}

LZH8_VARIANT_END
