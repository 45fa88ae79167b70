#include "compressor/lzss.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "compressor/cpu_count.h"
#include "compressor/lzss_parallel.h"
#include "compressor/match_search.h"
#include "format/lzh8_format.h"
#include "util/report.h"

namespace {

constexpr std::int32_t PROGRESS_STEP = 0x40000;
constexpr std::int64_t FIRST_TOKEN_CAPACITY = 2048;

// Below this many bytes per worker, threads cost more than they save.
constexpr std::int32_t MIN_CHUNK = 256 * 1024;
// Searching every position ahead of the parse costs about two walks per
// position in the strict build (search, then the late insertion) and one in
// the nonstrict build, against about 1.1 for the parse that searches only
// where tokens start: threads pay off only from this many cores on.
constexpr unsigned MIN_WORKERS = LZSS_ALLOW_DISTANCE_1 ? 2 : 4;
constexpr std::int32_t MAX_CHUNK = 512 * 1024;
constexpr unsigned MAX_WORKERS = 16;

// A precomputed match: (length << 16) | (distance - 1), or 0 for none.
std::uint32_t pack_match(std::int32_t length, std::int32_t pos, std::int32_t match) {
    if (length < LZH8_MIN_MATCH) return 0;
    return (static_cast<std::uint32_t>(length) << 16) | static_cast<std::uint32_t>(pos - match - 1);
}

// The match of every position in [start, end), as the sequential parse
// would find it there. The result depends only on the window before each
// position, so a worker can start from empty structures one window before
// its range.
void find_range(match_search& search, const std::uint8_t* input, std::int32_t n, std::int32_t start,
                std::int32_t end, std::uint32_t* results) {
    const std::int32_t warm = start - LZSS_WINDOW > 0 ? start - LZSS_WINDOW : 0;
    match_search_start(search, input, n, warm);
    const std::int32_t last_searchable = n - 3;
    for (std::int32_t pos = start; pos < end; ++pos) {
        std::int32_t match = 0;
        const std::int32_t length = pos <= last_searchable ? match_search_find(search, pos, match) : 0;
        results[pos - start] = pack_match(length, pos, match);
    }
}

// The greedy parse, with `find` giving the match at each position that has
// at least 3 bytes left. Returns false, with errno set, when the token array
// cannot grow; the caller reports it.
template <typename Find>
bool parse(const std::uint8_t* input, std::int32_t n, lzss_token*& tokens, std::int32_t& count, Find&& find) {
    std::int64_t capacity = 0;
    std::int32_t pos = 0;
    std::int64_t last = -PROGRESS_STEP;
    while (pos < n) {
        if (pos - last >= PROGRESS_STEP) {
            std::fprintf(stderr, "%ld bytes done (%.0f%%)\n", static_cast<long>(pos),
                         static_cast<double>(pos) / n * 100);
            last = pos;
        }

        std::int32_t best = 0;
        std::int32_t match = 0;
        if (n - pos >= 3) best = find(pos, match);

        if (count == capacity) {
            capacity = capacity == 0 ? FIRST_TOKEN_CAPACITY : capacity * 2;
            auto* grown = static_cast<lzss_token*>(
                std::realloc(tokens, static_cast<std::size_t>(capacity) * sizeof(lzss_token)));
            if (grown == nullptr) return false;
            tokens = grown;
        }

        std::int32_t advance = 1;
        if (best >= LZH8_MIN_MATCH) {
            tokens[count].kind = 1;
            tokens[count].value = static_cast<std::uint8_t>(best - LZH8_MIN_MATCH);
            tokens[count].distance = static_cast<std::uint16_t>(pos - match - 1);
            advance = best;
        } else {
            tokens[count].kind = 0;
            tokens[count].value = input[pos];
        }
        ++count;
        pos += advance;
    }
    return true;
}

}  // namespace

lzss_plan lzss_default_plan(std::int32_t length) {
    unsigned workers = static_cast<unsigned>(usable_cpu_count());
    if (workers > MAX_WORKERS) workers = MAX_WORKERS;
    const std::int64_t per_worker = (std::int64_t{length} + workers - 1) / workers;
    std::int64_t chunk = per_worker < MIN_CHUNK ? MIN_CHUNK : per_worker > MAX_CHUNK ? MAX_CHUNK : per_worker;
    if (length < 2 * MIN_CHUNK || workers < MIN_WORKERS) workers = 1;
    return {static_cast<std::int32_t>(workers), static_cast<std::int32_t>(chunk)};
}

void LZH8_LZSS_compress(const std::uint8_t* input, std::int32_t length, lzss_token*& tokens,
                        std::int32_t& count) {
    LZH8_LZSS_compress(input, length, tokens, count, lzss_default_plan(length));
}

void LZH8_LZSS_compress(const std::uint8_t* input, std::int32_t length, lzss_token*& tokens,
                        std::int32_t& count, lzss_plan plan) {
    const std::int32_t most = static_cast<std::int32_t>(MAX_WORKERS);
    const std::int32_t workers = plan.workers < 1 ? 1 : plan.workers > most ? most : plan.workers;
    auto* finders = static_cast<match_search*>(std::malloc(sizeof(match_search) * static_cast<std::size_t>(workers)));
    if (finders == nullptr) report_call_failure("malloc");
    if (tokens != nullptr || count != 0) report_check_failure("should start with nothing");
    const std::int32_t n = length;

    if (workers == 1) {
        match_search_start(finders[0], input, n, 0);
        auto find = [&](std::int32_t pos, std::int32_t& match) { return match_search_find(finders[0], pos, match); };
        if (!parse(input, n, tokens, count, find)) report_call_failure("realloc");
        std::free(finders);
        return;
    }

    // Rounds of `workers` chunks: the workers find the matches of every
    // position of a round, then the parse consumes them. A match found near
    // a round's end may reach past it (past whole rounds, with tiny chunks);
    // the next round starts where the parse resumes.
    const std::int64_t chunk = plan.chunk;
    const std::int64_t round = chunk * workers;
    auto* results = static_cast<std::uint32_t*>(std::malloc(sizeof(std::uint32_t) * static_cast<std::size_t>(round)));
    if (results == nullptr) report_call_failure("malloc");
    std::int64_t round_start = 0;
    std::int64_t round_end = 0;
    auto find = [&](std::int32_t pos, std::int32_t& match) -> std::int32_t {
        if (pos >= round_end) {
            round_start = pos;
            round_end = round_start + round < n ? round_start + round : n;
            std::thread threads[MAX_WORKERS];
            for (std::int32_t w = 0; w < workers; ++w) {
                const std::int64_t start = round_start + w * chunk;
                if (start >= round_end) break;
                const std::int64_t end = start + chunk < round_end ? start + chunk : round_end;
                const auto first = static_cast<std::int32_t>(start);
                const auto last = static_cast<std::int32_t>(end);
                std::uint32_t* const out = results + (start - round_start);
                // A thread that cannot be started (thread or memory limits)
                // costs only speed: its range is searched here instead, with
                // the same results.
                try {
                    threads[w] = std::thread(find_range, std::ref(finders[w]), input, n, first, last, out);
                } catch (const std::system_error&) {
                    find_range(finders[w], input, n, first, last, out);
                }
            }
            for (std::thread& thread : threads)
                if (thread.joinable()) thread.join();
        }
        const std::uint32_t packed = results[pos - round_start];
        match = pos - static_cast<std::int32_t>(packed & 0xFFFF) - 1;
        return static_cast<std::int32_t>(packed >> 16);
    };
    if (!parse(input, n, tokens, count, find)) report_call_failure("realloc");
    std::free(results);
    std::free(finders);
}
