// The match search's plans choose its path: the chains alone, the suffix
// guard alone, or a budget that hands queries from one to the other. That
// each plan really takes its path is seen in the search's counters; that the
// tokens do not change with it, in the differential tests against the
// model (tests/differential).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "lib/compress/parse/match_search.h"
#include "lib/compress/parse/token_parse.h"
#include "test_support.h"

namespace {

using test_support::bytes;
using test_support::seeded_random;

struct search_run {
    std::vector<std::uint32_t> tokens;  // kind, value and distance of each
    std::int64_t queries = 0;
    std::int64_t guard_queries = 0;
    std::int64_t steps = 0;
    std::int64_t guard_queries_before_drop = -1;
};

struct search_deleter {
    void operator()(match_search* s) const {
        match_search_finish(*s);
        std::free(s);
    }
};

// With drop_at >= 0, the guard gives its memory back for good at the first
// token from that position on, as a parse does when the tokens cannot grow.
search_run parse_with(const bytes& input, const search_plan& plan, std::int32_t drop_at = -1) {
    std::unique_ptr<match_search, search_deleter> search(static_cast<match_search*>(std::malloc(sizeof(match_search))));
    match_search_init(*search);
    const auto n = static_cast<std::int32_t>(input.size());
    match_search_start(*search, input.data(), n, 0, plan);
    search_run run;
    for (std::int32_t pos = 0; pos < n;) {
        if (drop_at >= 0 && pos >= drop_at) {
            EXPECT_TRUE(match_search_drop_guard(*search)) << "at " << pos;
            EXPECT_EQ(search->guard.memory, nullptr);
            EXPECT_FALSE(match_search_drop_guard(*search)) << "nothing left to give at " << pos;
            drop_at = -1;
            run.guard_queries_before_drop = search->guard_queries;
        }
        lzss_token token;
        if (n - pos >= 3) ++run.queries;
        pos += parse_token(*search, pos, token);
        run.tokens.push_back(token.kind == 0 ? token.value
                                             : (1u << 24) | (std::uint32_t{token.value} << 16) | token.distance);
    }
    run.guard_queries = search->guard_queries;
    run.steps = search->steps;
    return run;
}

bytes two_letters(seeded_random& r, std::size_t n) { return test_support::random_bytes(r, n, 2, 'a'); }

TEST(MatchSearchPaths, EachPlanTakesItsPath) {
    seeded_random r(0x7A7A);
    // Two letters: long chains, which a budget hands to the guard.
    const bytes input = two_letters(r, 200000);
    const search_run chains = parse_with(input, {-1, 0, 0, 0, chain_keys::by_block});
    const search_run guard = parse_with(input, {0, 0, 0, 0, chain_keys::by_block});
    const search_run small_segments = parse_with(input, {0, 0, 300, 0, chain_keys::by_block});
    const search_run budget = parse_with(input, {});
    const search_run tight = parse_with(input, {1, 0, 1000, 0, chain_keys::by_block});
    EXPECT_EQ(chains.guard_queries, 0);
    EXPECT_GT(chains.steps, 100 * chains.queries);
    EXPECT_EQ(guard.guard_queries, guard.queries);
    EXPECT_EQ(small_segments.guard_queries, small_segments.queries);
    // The budget lets the chains start and hands the rest to the guard.
    EXPECT_GT(budget.guard_queries, budget.queries / 2);
    EXPECT_LT(budget.guard_queries, budget.queries);
    EXPECT_GT(tight.guard_queries, 0);
    EXPECT_LT(tight.guard_queries, tight.queries);
    for (const search_run* run : {&guard, &small_segments, &budget, &tight}) EXPECT_EQ(run->tokens, chains.tokens);
}

TEST(MatchSearchPaths, KeyChoicesGiveTheSameTokens) {
    seeded_random r(0x4B45);
    bytes input = test_support::random_bytes(r, 60000);
    static const char* const vocabulary[] = {"alpha ", "beta ", "gamma ", "delta ", "\n"};
    const bytes text = test_support::words(r, 60000, vocabulary);
    input.insert(input.end(), text.begin(), text.end());
    const bytes more = test_support::random_bytes(r, 60000);
    input.insert(input.end(), more.begin(), more.end());
    const search_run four = parse_with(input, {-1, 0, 0, 0, chain_keys::four_and_three});
    const search_run three = parse_with(input, {-1, 0, 0, 0, chain_keys::three});
    const search_run chosen = parse_with(input, {-1, 0, 0, 0, chain_keys::by_block});
    EXPECT_EQ(three.tokens, four.tokens);
    EXPECT_EQ(chosen.tokens, four.tokens);
    // Random bytes answered from the three-byte chain walk fewer entries.
    EXPECT_LT(three.steps, four.steps);
}

// The guard's memory is optional: where the tokens cannot grow, the parse
// takes it back (match_search_drop_guard) and the chains answer the rest,
// from inside a guard segment as from between segments, with the same
// tokens; the guard answers nothing more.
TEST(MatchSearchPaths, AGuardDroppedMidParseLeavesTheTokensAlone) {
    seeded_random r(0xD20B);
    const bytes input = two_letters(r, 300000);
    const search_plan guard_only{0, 0, 0, 0, chain_keys::by_block};
    const search_run whole = parse_with(input, guard_only);
    ASSERT_GT(whole.guard_queries, 0);
    for (const std::int32_t at : {1, 4096, 131072 + 7, 250000}) {
        SCOPED_TRACE("dropped at " + std::to_string(at));
        const search_run dropped = parse_with(input, guard_only, at);
        EXPECT_EQ(dropped.tokens, whole.tokens);
        EXPECT_EQ(dropped.guard_queries, dropped.guard_queries_before_drop);
        EXPECT_LT(dropped.guard_queries, whole.guard_queries);
    }
}

}  // namespace
