#include "lib/compress/parse/match_search.h"

#include "lib/common/assert.h"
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

// Takes into the chains every position before `end` that a query from
// `end` on can use: those more than a window back never can, and the
// chains rest while the guard answers.
void take_in_to(match_search& s, std::int32_t end) {
    if (s.next < end) {
        const std::int32_t from = end - s.next > LZSS_WINDOW ? end - LZSS_WINDOW : s.next;
        hash_chains_take_in(s.chains, from, end);
        s.next = end;
    }
}

std::int32_t segment_length(const search_plan& p) {
    return p.segment > 0 ? p.segment : LZSS_GUARD_SEGMENT_WINDOWS * LZSS_WINDOW;
}

bool guard_only(const search_plan& p) { return p.steps_per_position == 0 && p.burst == 0; }

// Takes the guard's share of the memory shared with the other searches;
// false when too little is left.
bool take_guard_memory(match_search& s, std::int64_t bytes) {
    if (s.guard_memory == nullptr || s.guard_held >= bytes) return true;
    std::int64_t left = s.guard_memory->load(std::memory_order_relaxed);
    while (left >= bytes) {
        if (s.guard_memory->compare_exchange_weak(left, left - bytes, std::memory_order_relaxed)) {
            s.guard_held = bytes;
            return true;
        }
    }
    return false;
}

void give_back_guard_memory(match_search& s) {
    if (s.guard_memory != nullptr && s.guard_held > 0) s.guard_memory->fetch_add(s.guard_held, std::memory_order_relaxed);
    s.guard_held = 0;
}

// Opens a segment of the guard at pos; false (the chains answer) when its
// memory cannot be had: from then on when the system refuses it, and until
// the saving runs out again when the other threads' guards hold it.
bool open_segment(match_search& s, std::int32_t pos) {
    s.guard_wanted = false;
    const std::int32_t segment = segment_length(s.plan);
    if (!take_guard_memory(s, static_cast<std::int64_t>(suffix_guard_bytes(segment)))) {
        s.credit = std::int64_t{s.plan.burst};
        s.credited = pos;
        return false;
    }
    std::int32_t end = s.length - 2;
    if (end - pos > segment) end = pos + segment;
    if (s.expected_end >= pos) {
        const std::int32_t near = s.expected_end + EXPECTED_END_SLACK;
        if (near < end) end = near;
    }
    if (!suffix_guard_build(s.guard, pos, end, segment)) {
        suffix_guard_release(s.guard);
        give_back_guard_memory(s);
        s.guard_refused = true;
        return false;
    }
    s.guard_on = true;
    return true;
}

// The chains' answer, by the keys the plan or the last block chose.
std::int32_t search_chains(match_search& s, std::int32_t pos, std::int32_t& match) {
    const std::int32_t found = s.three_only ? hash_chains_search_3(s.chains, pos, match, s.steps)
                                            : hash_chains_search(s.chains, pos, match, s.steps);
    if (s.plan.keys == chain_keys::by_block) {
        s.block_long += found > LZH8_MIN_MATCH ? 1 : 0;
        const std::int32_t block = s.plan.key_block > 0 ? s.plan.key_block : LZSS_KEY_BLOCK;
        if (++s.block_queries >= block) {
            s.three_only = s.block_long * LZSS_KEY_BLOCK_RARE < block;
            s.block_queries = 0;
            s.block_long = 0;
        }
    }
    return found;
}

// The chains' answer within the budget: a query that spends more than the
// saving has the next one open a segment of the guard.
std::int32_t budgeted_search(match_search& s, std::int32_t pos, std::int32_t& match) {
    const search_plan& p = s.plan;
    if (p.steps_per_position < 0 || s.guard_refused) return search_chains(s, pos, match);
    s.credit += static_cast<std::int64_t>(p.steps_per_position) * (pos - s.credited);
    if (s.credit > std::int64_t{p.burst}) s.credit = std::int64_t{p.burst};
    s.credited = pos;
    const std::int64_t before = s.steps;
    const std::int32_t found = search_chains(s, pos, match);
    s.credit -= s.steps - before;
    if (s.credit < 0) s.guard_wanted = true;
    return found;
}

}  // namespace

void match_search_init(match_search& s) {
    suffix_guard_init(s.guard, nullptr, 0);
    s.guard_memory = nullptr;
    s.guard_held = 0;
}

void match_search_share_guard_memory(match_search& s, std::atomic<std::int64_t>* memory) { s.guard_memory = memory; }

void match_search_start(match_search& s, const std::uint8_t* input, std::int32_t length, std::int32_t from,
                        const search_plan& plan) {
    s.input = input;
    s.length = length;
    s.next = from;
    s.plan = plan;
    s.credit = std::int64_t{plan.burst};
    s.credited = from;
    s.expected_end = -1;
    s.guard_wanted = guard_only(plan);
    s.guard_on = false;
    s.guard_refused = false;
    s.block_queries = 0;
    s.block_long = 0;
    s.three_only = plan.keys == chain_keys::three;
    s.steps = 0;
    s.guard_queries = 0;
    hash_chains_start(s.chains, input, length);
    suffix_guard_retarget(s.guard, input, length);
}

void match_search_finish(match_search& s) {
    suffix_guard_release(s.guard);
    give_back_guard_memory(s);
}

bool match_search_drop_guard(match_search& s) {
    if (s.guard.memory == nullptr && s.guard_refused) return false;
    suffix_guard_release(s.guard);
    give_back_guard_memory(s);
    s.guard_on = false;
    s.guard_wanted = false;
    s.guard_refused = true;
    return true;
}

void match_search_expect_end(match_search& s, std::int32_t end) { s.expected_end = end; }

void match_search_skip_to(match_search& s, std::int32_t pos) { take_in_to(s, insertable_end(s, pos)); }

std::int32_t match_search_find(match_search& s, std::int32_t pos, std::int32_t& match) {
    LZH8_ASSERT(pos >= s.next || s.guard_on);
    LZH8_ASSERT(s.length - pos >= LZH8_MIN_MATCH);
    if (s.guard_on && pos >= s.guard.end) {
        // Back to the chains, with a full saving.
        s.guard_on = false;
        s.credit = std::int64_t{s.plan.burst};
        s.credited = pos;
        s.guard_wanted = guard_only(s.plan);
    }
    if (s.guard_wanted && !s.guard_refused) {
        take_in_to(s, pos);
        open_segment(s, pos);
    }
    if (s.guard_on) {
        ++s.guard_queries;
        return suffix_guard_search(s.guard, pos, match);
    }
    take_in_to(s, pos);
    const std::int32_t found = budgeted_search(s, pos, match);
    // The next search starts where this token ends; after a literal, a
    // few literals later the heads are wanted as well.
    const std::int32_t ahead = pos + (found >= LZH8_MIN_MATCH ? found : 4);
    if (ahead + 4 <= s.length) hash_chains_prefetch(s.chains, ahead);
    hash_chains_take_in(s.chains, pos, pos + 1);
    s.next = pos + 1;
    return found;
}

LZH8_VARIANT_END
