#include "lib/compress/parse/match_search.h"

#include "lib/common/lzh8_format.h"
#include "lib/common/tunables.h"
#include "lib/compress/parse/variant.h"

LZH8_VARIANT_BEGIN

namespace {

// A segment's queries past the expected end of the parse: it usually meets
// the next chunk's parse within a few hundred bytes.
constexpr std::int32_t EXPECTED_END_SLACK = 4096;

std::int32_t insertable_end(const match_search& s, std::int32_t pos) {
    const std::int32_t limit = s.length - 2;
    return pos < limit ? pos : limit;
}

void take_in_to(match_search& s, std::int32_t end) {
    if (s.next < end) {
        hash_chains_take_in(s.chains, s.next, end);
        s.next = end;
    }
}

std::int32_t segment_length(const search_budget& b) {
    return b.segment > 0 ? b.segment : LZSS_GUARD_SEGMENT_WINDOWS * LZSS_WINDOW;
}

bool guard_only(const search_budget& b) { return b.steps_per_position == 0 && b.burst == 0; }

// Opens a segment of the guard at pos; false (the chains answer) when its
// memory cannot be had.
bool open_segment(match_search& s, std::int32_t pos) {
    s.guard_wanted = false;
    const std::int32_t segment = segment_length(s.budget);
    std::int32_t end = s.length - 2;
    if (end - pos > segment) end = pos + segment;
    if (s.expected_end >= pos) {
        const std::int32_t near = s.expected_end + EXPECTED_END_SLACK;
        if (near < end) end = near;
    }
    if (!suffix_guard_build(s.guard, pos, end, segment)) {
        suffix_guard_release(s.guard);
        s.guard_refused = true;
        return false;
    }
    s.guard_on = true;
    return true;
}

// Queries a block of the chains' choice of key length covers.
constexpr std::int32_t KEY_BLOCK = 4096;

std::int32_t search_chains(match_search& s, std::int32_t pos, std::int32_t& match) {
    const std::int32_t found = s.short_keys ? hash_chains_search_3(s.chains, pos, match, s.steps)
                                            : hash_chains_search(s.chains, pos, match, s.steps);
    s.block_long += found > LZH8_MIN_MATCH ? 1 : 0;
    if (++s.block_queries == KEY_BLOCK) {
        s.short_keys = s.block_long * 16 < KEY_BLOCK;
        s.block_queries = 0;
        s.block_long = 0;
    }
    return found;
}

std::int32_t chain_search(match_search& s, std::int32_t pos, std::int32_t& match) {
    const search_budget& b = s.budget;
    if (b.steps_per_position < 0 || s.guard_refused) return search_chains(s, pos, match);
    s.credit += static_cast<std::int64_t>(b.steps_per_position) * (pos - s.credited);
    if (s.credit > b.burst) s.credit = b.burst;
    s.credited = pos;
    const std::int64_t before = s.steps;
    const std::int32_t found = search_chains(s, pos, match);
    s.credit -= s.steps - before;
    if (s.credit < 0) s.guard_wanted = true;
    return found;
}

}  // namespace

void match_search_init(match_search& s) { suffix_guard_init(s.guard, nullptr, 0); }

void match_search_start(match_search& s, const std::uint8_t* input, std::int32_t length, std::int32_t from,
                        const search_budget& budget) {
    s.input = input;
    s.length = length;
    s.next = from;
    s.budget = budget;
    s.credit = budget.burst;
    s.credited = from;
    s.expected_end = -1;
    s.guard_wanted = guard_only(budget);
    s.guard_on = false;
    s.guard_refused = false;
    s.steps = 0;
    s.guarded = 0;
    s.block_queries = 0;
    s.block_long = 0;
    s.short_keys = false;
    hash_chains_start(s.chains, input, length);
    suffix_guard_retarget(s.guard, input, length);
}

void match_search_finish(match_search& s) { suffix_guard_release(s.guard); }

void match_search_expect_end(match_search& s, std::int32_t end) { s.expected_end = end; }

void match_search_skip_to(match_search& s, std::int32_t pos) { take_in_to(s, insertable_end(s, pos)); }

std::int32_t match_search_find(match_search& s, std::int32_t pos, std::int32_t& match) {
    take_in_to(s, pos);
    if (s.guard_on && pos >= s.guard.end) {
        s.guard_on = false;
        s.credit = s.budget.burst;
        s.credited = pos;
        s.guard_wanted = guard_only(s.budget);
    }
    if (s.guard_wanted && !s.guard_refused) open_segment(s, pos);
    std::int32_t found;
    if (s.guard_on) {
        found = suffix_guard_search(s.guard, pos, match);
        ++s.guarded;
    } else {
        found = chain_search(s, pos, match);
    }
    // The next search starts where this token ends; after a literal, a
    // few literals later the heads are wanted as well.
    const std::int32_t ahead = pos + (found >= LZH8_MIN_MATCH ? found : 4);
    if (ahead + 4 <= s.length) hash_chains_prefetch(s.chains, ahead);
    hash_chains_take_in(s.chains, pos, pos + 1);
    s.next = pos + 1;
    return found;
}

LZH8_VARIANT_END
