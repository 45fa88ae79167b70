#include "lib/compress/parse/lzss.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "lib/common/error.h"
#include "lib/common/malloc_ptr.h"
#include "lib/common/tunables.h"
#include "lib/compress/parse/common_prefix.h"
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
// exactly what a parse from the start would. It reaches n, or stops where
// the sink cannot grow (`appended` false), or on the first token boundary at
// or after `stop_at`, or, when `probe_chunk` is set, on the first token
// boundary of a block of LZSS_PROBE_BLOCK positions after which the rest
// would take the calling thread longer than LZSS_PROBE_THREADS_AFTER_NS at
// the best speed of the last LZSS_PROBE_BLOCKS blocks and holds two chunks.
struct sequential_outcome {
    std::int32_t reached;
    bool appended;
};

sequential_outcome parse_sequential(const std::uint8_t* input, std::int32_t n, std::int32_t from, token_sink& sink,
                                    match_search& search, const search_plan& how, std::int32_t probe_chunk,
                                    std::int32_t stop_at = INT32_MAX) {
    match_search_start(search, input, n, from - LZSS_WINDOW > 0 ? from - LZSS_WINDOW : 0, how);
    match_search_skip_to(search, from);
    std::int32_t pos = from;
    sequential_outcome outcome{n, true};
    auto block_start = std::chrono::steady_clock::now();
    std::int32_t block_pos = pos;
    double speeds[LZSS_PROBE_BLOCKS] = {};  // nanoseconds a position of the last blocks
    std::int32_t blocks = 0;
    while (pos < n) {
        lzss_token token;
        const std::int32_t advance = parse_token(search, pos, token);
        // The guard's memory is optional and the tokens' is not: where the
        // stream cannot grow, the guard gives its memory back and the
        // chains answer from there on (the same tokens).
        if (!sink_append(sink, pos, token) && !(match_search_drop_guard(search) && sink_append(sink, pos, token))) {
            outcome = {pos, false};
            break;
        }
        pos += advance;
        if (pos >= stop_at) {
            outcome = {pos, true};
            break;
        }
        if (probe_chunk > 0 && pos - block_pos >= LZSS_PROBE_BLOCK) {
            // The fastest of the last few blocks decides: blocks that met the
            // first touches of fresh memory (a huge page can take
            // milliseconds), or a burst of other work on the machine, alone
            // do not.
            const auto now = std::chrono::steady_clock::now();
            const double ns = std::chrono::duration<double, std::nano>(now - block_start).count();
            speeds[blocks++ % LZSS_PROBE_BLOCKS] = ns / (pos - block_pos);
            if (blocks >= LZSS_PROBE_BLOCKS) {
                double fastest = speeds[0];
                for (const double speed : speeds) fastest = speed < fastest ? speed : fastest;
                const double rest = static_cast<double>(n - pos) * fastest;
                if (rest > LZSS_PROBE_THREADS_AFTER_NS && n - pos >= 2 * std::int64_t{probe_chunk}) {
                    outcome = {pos, true};
                    break;
                }
            }
            block_start = now;
            block_pos = pos;
        }
    }
    match_search_finish(search);
    return outcome;
}

// Whether the input begins with long runs (half of its first
// LZSS_PROBE_SAMPLE bytes or more in runs of nine bytes and more, measured
// a word at a time): only then is the calling thread's first parse worth
// its start, since elsewhere the threads take over within its first blocks.
bool starts_with_runs(const std::uint8_t* input, std::int32_t n) {
    const std::int32_t sample = n < LZSS_PROBE_SAMPLE ? n : LZSS_PROBE_SAMPLE;
    std::int32_t in_runs = 0;
    for (std::int32_t i = 0; i + 9 <= sample; i += 8)
        if (load_64_host(input + i) == load_64_host(input + i + 1)) in_runs += 8;
    return 2 * in_runs >= sample;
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
    if (n > 0) {
        // The stream for every token the input can have is taken first:
        // threads take address space, and a stream that has to grow after
        // them may find none left; and a stream that grows by copying needs
        // its old and new blocks at once, so that a sequential parse would
        // need more room than a threaded one (under ulimit -v a 3 MB input
        // needed 10,000 KiB on one CPU, 8,000 on seven). Its pages are
        // touched only as tokens arrive. Where it cannot be had, it grows as
        // usual.
        const std::size_t bound = token_stream_bound(static_cast<std::size_t>(n));
        tokens.most = bound;
        token_stream_reserve(tokens, sizeof(void*) >= 8 || bound <= NARROW_TOKEN_RESERVE ? bound : NARROW_TOKEN_RESERVE);
    }
    bool appended = true;
    // A plan that probes parses on the calling thread while the rest looks
    // cheap (long runs, say, where chunks' parses never meet and threads
    // only add their start): threads start only once the rest promises them
    // work. It probes only an input that begins with runs; the others go to
    // the threads at once. The tokens are the same either way.
    if (workers >= 2 && plan.threads_from != 0 && n > 0 &&
        (plan.threads_from != LZSS_THREADS_WHEN_WORTH || starts_with_runs(input, n))) {
        const bool by_speed = plan.threads_from == LZSS_THREADS_WHEN_WORTH;
        const sequential_outcome probed = parse_sequential(input, n, 0, sink, *search, plan.search,
                                                           by_speed ? plan.chunk : 0,
                                                           by_speed ? INT32_MAX : plan.threads_from);
        appended = probed.appended;
        from = probed.reached;
    }
    // A threaded parse that runs out of memory stops on a token boundary;
    // the parse goes on from there with half the threads, and at last on
    // the calling thread alone, which needs no memory that the threads did
    // not also hold.
    while (appended && workers >= 2 && from < n) {
        const lzss_threaded_outcome outcome =
            lzss_parse_threaded(input, n, from, {workers, plan.chunk, plan.search}, sink);
        from = outcome.reached;
        if (outcome.workers == 0) break;
        workers = (outcome.workers < workers ? outcome.workers : workers) / 2;
    }
    if (appended && from < n) appended = parse_sequential(input, n, from, sink, *search, plan.search, 0).appended;
    if (!appended) return lzh8::fail_call(error, LZH8_E_NO_MEMORY, "realloc", ENOMEM);
    return true;
}

LZH8_VARIANT_END
