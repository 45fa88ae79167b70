// The token decoding: the fast loop with the careful step taking over
// where it stops, against the careful step alone, on the same token
// streams; both against the bytes the stream builder says the tokens
// decode to. Overlapping copies, copies that reach the output's end
// exactly or are cut at it, the output's margin where the fast loop hands
// over, distances at the edge of the output's start (where the fast loop
// checks them, and where it stops checking), and malformed streams that
// both refuse with the same code at the same byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "decode_test_helpers.h"
#include "gtest_support.h"
#include "stream_builder.h"

namespace {

using decode_test::decode_careful;
using decode_test::decode_fast;
using decode_test::decode_run;
using decode_test::loaded_tables;
using decode_test::name_of;
using test_support::bytes;
using test_support::code_table;
using test_support::token_bits;

struct table_pair {
    code_table lengths;
    code_table displens;
};

table_pair spread() { return {decode_test::spread_lengths(), decode_test::balanced_displens()}; }
table_pair skewed() { return {decode_test::skewed_lengths(), decode_test::balanced_displens()}; }
table_pair filling() { return {decode_test::filling_lengths(), decode_test::balanced_displens()}; }
table_pair skewed_far() { return {decode_test::skewed_lengths(), decode_test::chain_displens()}; }
table_pair guessed() {
    return {test_support::code_from_lengths(decode_test::guess_lengths(224), test_support::length_shape),
            decode_test::balanced_displens()};
}

// The literals a table codes, the short-coded ones first.
std::vector<std::uint8_t> literals_of(const code_table& lengths) {
    std::vector<std::pair<std::size_t, std::uint8_t>> by_length;
    for (const auto& [symbol, code] : lengths.codes)
        if (symbol < 256) by_length.emplace_back(code.size(), static_cast<std::uint8_t>(symbol));
    std::sort(by_length.begin(), by_length.end());
    std::vector<std::uint8_t> out;
    for (const auto& [length, symbol] : by_length) out.push_back(symbol);
    return out;
}

// Random tokens up to at least `size` bytes: literals (half of them from
// the shortest-coded quarter, so that pairs and guesses occur), and copies
// of every length, at distances 1 to 3, short ones and any within reach.
// `literal_share` in percent.
void random_tokens(token_bits& t, const code_table& lengths, std::size_t size, std::uint64_t seed,
                   std::uint32_t literal_share) {
    const std::vector<std::uint8_t> literals = literals_of(lengths);
    test_support::seeded_random random(seed);
    while (t.decoded().size() < size) {
        const std::size_t have = t.decoded().size();
        if (have < 3 || random.below(100) < literal_share) {
            const std::size_t pool = random.below(2) == 0 ? std::max<std::size_t>(1, literals.size() / 4) : literals.size();
            t.literal(literals[random.below(static_cast<std::uint32_t>(pool))]);
            continue;
        }
        const std::uint32_t length = random.below(2) == 0 ? 3 + random.below(8) : 3 + random.below(256);
        const auto reach = static_cast<std::uint32_t>(std::min<std::size_t>(have, LZH8_MAX_DISTANCE));
        std::uint32_t distance = 0;
        switch (random.below(4)) {
        case 0: distance = 1 + random.below(3); break;
        case 1: distance = 1 + random.below(40); break;
        default: distance = 1 + random.below(reach); break;
        }
        t.copy(length, std::min(distance, reach));
    }
}

struct agree_case {
    const char* name;
    table_pair (*tables)();
    std::size_t size;
    std::uint32_t literal_share;
    std::size_t least_fast_percent;  // of the bytes, that the fast loop must decode
};
void PrintTo(const agree_case& row, std::ostream* os) { *os << row.name; }

class TokenDecodingAgree : public testing::TestWithParam<agree_case> {};

// Both ways give the builder's bytes, take every token bit and no more,
// and write nothing past the output; and the fast loop does most of it.
TEST_P(TokenDecodingAgree, FastLoopAndCarefulStepGiveTheSameBytes) {
    const agree_case& row = GetParam();
    const table_pair pair = row.tables();
    const auto tables = decode_test::load_tables(pair.lengths, pair.displens);
    token_bits t(pair.lengths, pair.displens);
    random_tokens(t, pair.lengths, row.size, row.size, row.literal_share);
    // The last copy ends exactly at the end of the output.
    const bytes expected = t.decoded();
    const bytes stream = t.finish();
    const decode_run careful = decode_careful(*tables, stream, expected.size());
    const decode_run fast = decode_fast(*tables, stream, expected.size());
    for (const decode_run* run : {&careful, &fast}) {
        SCOPED_TRACE(run == &careful ? "careful step" : "fast loop");
        ASSERT_EQ(name_of(run->end), "done");
        EXPECT_EQ(run->produced, expected.size());
        EXPECT_TRUE(run->out == expected) << "first difference at byte "
                                          << std::mismatch(run->out.begin(), run->out.end(), expected.begin()).first -
                                                 run->out.begin();
        EXPECT_EQ(run->bits_taken, t.bit_count());
        EXPECT_TRUE(run->guard_intact);
    }
    EXPECT_GE(100 * fast.by_fast, row.least_fast_percent * expected.size()) << fast.by_fast << " bytes by the fast loop";
}

INSTANTIATE_TEST_SUITE_P(
    Streams, TokenDecodingAgree,
    testing::Values(
        // Past 65536 bytes, where the fast loop stops checking distances,
        // and over several input blocks.
        agree_case{"spread_mixed", spread, 200000, 50, 15}, agree_case{"spread_literals", spread, 100000, 100, 50},
        agree_case{"spread_copies", spread, 300000, 5, 15},
        // Pairs of literals and codes beyond the root.
        agree_case{"skewed_mixed", skewed, 200000, 50, 5}, agree_case{"skewed_literals", skewed, 100000, 100, 40},
        agree_case{"filling_literals", filling, 100000, 100, 40},
        // Displen codes beyond the distance lookup.
        agree_case{"skewed_far_displens", skewed_far, 200000, 50, 2},
        // The loop of guessed literal widths, and its failed guesses.
        agree_case{"guessed_literals", guessed, 150000, 100, 90}, agree_case{"guessed_mixed", guessed, 150000, 80, 90}),
    test_support::row_name{});

// Overlapping copies of the longest length at the shortest distances, and
// of every length at distances 1 to 3, back to back, in the fast loop and
// the careful step.
TEST(TokenDecoding, OverlappingCopiesRepeatTheLastBytes) {
    const table_pair pair = spread();
    const auto tables = decode_test::load_tables(pair.lengths, pair.displens);
    for (const std::uint32_t distance : {1u, 2u, 3u, 4u, 5u, 7u, 8u, 15u, 16u, 17u}) {
        token_bits t(pair.lengths, pair.displens);
        for (std::uint32_t i = 0; i < distance; ++i) t.literal(static_cast<std::uint8_t>('A' + i));
        for (int i = 0; i < 20; ++i) t.copy(LZH8_MAX_MATCH, distance);
        for (std::uint32_t length = 3; length <= LZH8_MAX_MATCH; ++length) t.copy(length, distance);
        for (int i = 0; i < 20; ++i) t.copy(LZH8_MAX_MATCH, distance);
        const bytes expected = t.decoded();
        const bytes stream = t.finish();
        for (const auto& run : {decode_careful(*tables, stream, expected.size()), decode_fast(*tables, stream, expected.size())}) {
            ASSERT_EQ(name_of(run.end), "done") << "distance " << distance;
            EXPECT_TRUE(run.out == expected) << "distance " << distance;
            EXPECT_TRUE(run.guard_intact) << "distance " << distance;
        }
    }
}

// The last copy of a stream, of several lengths and distances, followed by
// up to a few hundred literals: each of the careful step's copies near the
// end (the far copy, 8 bytes at a time, byte by byte), and the copy that
// ends exactly at the output's end. With an output one byte short of the
// copy's end the copy is cut at it, and nothing lands past it.
TEST(TokenDecoding, LastCopiesReachTheEndExactlyOrAreCut) {
    const table_pair pair = spread();
    const auto tables = decode_test::load_tables(pair.lengths, pair.displens);
    for (const std::size_t before : {std::size_t{40}, std::size_t{3000}}) {
        for (const std::uint32_t length : {3u, 8u, 9u, 31u, 32u, 33u, 258u}) {
            for (const std::uint32_t distance : {1u, 3u, 8u, 16u, 40u}) {
                for (const std::size_t after : {0, 1, 7, 8, 9, 32, 33, 289, 290, 291, 600}) {
                    token_bits t(pair.lengths, pair.displens);
                    test_support::seeded_random random(before + length + distance + after);
                    for (std::size_t i = 0; i < before; ++i) t.literal(static_cast<std::uint8_t>(random.next()));
                    t.copy(length, distance);
                    for (std::size_t i = 0; i < after; ++i) t.literal(static_cast<std::uint8_t>(random.next()));
                    const bytes expected = t.decoded();
                    const bytes stream = t.finish();
                    SCOPED_TRACE(testing::Message() << before << " literals, copy of " << length << " from "
                                                    << distance << ", " << after << " literals");
                    for (const std::size_t size : {expected.size(), after == 0 ? expected.size() - 1 : expected.size()}) {
                        const bytes want(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(size));
                        for (const auto& run : {decode_careful(*tables, stream, size), decode_fast(*tables, stream, size)}) {
                            ASSERT_EQ(name_of(run.end), "done");
                            ASSERT_EQ(run.produced, size);
                            ASSERT_TRUE(run.out == want);
                            ASSERT_TRUE(run.guard_intact);
                        }
                    }
                }
            }
        }
    }
}

// A pair of literals in one lookup, of which only the first fits the
// output: the careful step writes that one, takes exactly its code's bits,
// and stores nothing past the end.
TEST(TokenDecoding, PairAtTheEndGivesOnlyTheLiteralThatFits) {
    const table_pair pair = skewed();
    const auto tables = decode_test::load_tables(pair.lengths, pair.displens);
    for (const std::size_t before : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{1500}}) {
        token_bits t(pair.lengths, pair.displens);
        for (std::size_t i = 0; i < before; ++i) t.literal(static_cast<std::uint8_t>('a' + i % 4));
        t.literal('c');
        const std::size_t bits_to_the_end = t.bit_count();
        t.literal('d');  // 'c' and 'd' have codes of 3 bits: one lookup
        for (int i = 0; i < 40; ++i) t.literal('b');
        const bytes stream = t.finish();
        const std::size_t size = before + 1;
        for (const auto& run : {decode_careful(*tables, stream, size), decode_fast(*tables, stream, size)}) {
            SCOPED_TRACE(testing::Message() << before << " literals before");
            ASSERT_EQ(name_of(run.end), "done");
            EXPECT_TRUE(run.out == bytes(t.decoded().begin(), t.decoded().begin() + static_cast<std::ptrdiff_t>(size)));
            EXPECT_EQ(run.bits_taken, bits_to_the_end);
            EXPECT_TRUE(run.guard_intact);
        }
    }
}

// Outputs around the fast loop's margin, the last bytes in literals or in
// long copies: the fast loop runs only with more than the margin
// left, and what it leaves the careful step finishes, the output's end
// untouched.
TEST(TokenDecoding, FastLoopHandsOverAtTheOutputMargin) {
    const table_pair pair = spread();
    const auto tables = decode_test::load_tables(pair.lengths, pair.displens);
    const auto margin = static_cast<std::size_t>(FAST_OUTPUT_MARGIN);
    for (const std::size_t size : {margin - 1, margin, margin + 1, margin + 2, margin + 258, 2 * margin, 2 * margin + 1,
                                   5 * margin + 7}) {
        for (const bool copies : {false, true}) {
            token_bits t(pair.lengths, pair.displens);
            t.literal('x');
            while (t.decoded().size() < size) {
                const std::size_t left = size - t.decoded().size();
                // Copies of up to 130 bytes, whose codes the lookups resolve.
                if (copies && left >= 3)
                    t.copy(static_cast<std::uint32_t>(std::min<std::size_t>(left, 130)), 1);
                else
                    t.literal(static_cast<std::uint8_t>(t.decoded().size()));
            }
            const bytes expected = t.decoded();
            // Bytes after the stream, as a file may hold them: the fast loop
            // needs its input margin, which the stream's own bytes are too
            // few for.
            bytes stream = t.finish();
            stream.resize(stream.size() + 64, 0);
            const decode_run run = decode_fast(*tables, stream, size);
            SCOPED_TRACE(testing::Message() << size << " bytes, " << (copies ? "copies" : "literals"));
            ASSERT_EQ(name_of(run.end), "done");
            EXPECT_TRUE(run.out == expected);
            EXPECT_TRUE(run.guard_intact);
            EXPECT_EQ(run.bits_taken, t.bit_count());
            if (size <= margin) {
                EXPECT_EQ(run.by_fast, 0u);
            }
            if (size > 2 * margin) {
                EXPECT_GT(run.by_fast, 0u);
            }
        }
    }
}

// A copy whose distance reaches the output's first byte is taken; one
// byte further is refused, after the same bytes, by both. In the fast
// loop's checked part and at its edge (65536 bytes, from where no
// distance can reach before the start).
TEST(TokenDecoding, DistanceToTheFirstByteIsTakenOneMoreRefused) {
    const table_pair pair = spread();
    const auto tables = decode_test::load_tables(pair.lengths, pair.displens);
    const std::vector<std::uint8_t> short_literals = literals_of(pair.lengths);
    struct reach_case {
        std::size_t at;
        std::uint32_t distance;
        bool valid;
    };
    for (const reach_case row : {reach_case{1000, 1000, true}, reach_case{1000, 1001, false},
                                 reach_case{30000, 30000, true}, reach_case{30000, 30001, false},
                                 reach_case{65535, 65535, true}, reach_case{65535, 65536, false},
                                 reach_case{65536, 65536, true}, reach_case{100000, 65536, true}}) {
        token_bits t(pair.lengths, pair.displens);
        test_support::seeded_random random(row.at);
        while (t.decoded().size() < row.at) {
            if (t.decoded().size() >= 3 && t.decoded().size() + 40 < row.at && random.below(3) == 0)
                t.copy(3 + random.below(30),
                       1 + random.below(static_cast<std::uint32_t>(std::min<std::size_t>(t.decoded().size(), LZH8_MAX_DISTANCE))));
            else
                t.literal(short_literals[random.below(64)]);
        }
        t.copy(10, row.distance);
        for (int i = 0; i < 3000; ++i) t.literal(short_literals[random.below(64)]);
        const std::size_t size = row.at + 10 + 3000;
        const bytes stream = t.finish();
        SCOPED_TRACE(testing::Message() << "distance " << row.distance << " at " << row.at);
        const decode_run careful = decode_careful(*tables, stream, size);
        const decode_run fast = decode_fast(*tables, stream, size);
        EXPECT_GT(fast.by_fast, row.at / 2);
        for (const decode_run* run : {&careful, &fast}) {
            if (row.valid) {
                ASSERT_EQ(name_of(run->end), "done");
                EXPECT_TRUE(run->out == t.decoded());
            } else {
                ASSERT_EQ(name_of(run->end), "distance_before_start");
                EXPECT_EQ(run->produced, row.at);
                EXPECT_TRUE(bytes(run->out.begin(), run->out.begin() + static_cast<std::ptrdiff_t>(row.at)) ==
                            bytes(t.decoded().begin(), t.decoded().begin() + static_cast<std::ptrdiff_t>(row.at)));
            }
        }
    }
}

// Streams that fail: each with the code the decoder reports, after the
// same bytes, from the careful step alone and from the fast loop.
struct failure_case {
    const char* name;
    // Adds the tokens, sets the stream and the size; returns the bytes decoded before the failure.
    std::function<std::size_t(token_bits&, bytes&, std::size_t&)> build;
    bool cut_length_table;   // the skewed length table without its last pair
    bool cut_displen_table;  // the chained displens without 16's leaf
    std::string end;
};
void PrintTo(const failure_case& row, std::ostream* os) { *os << row.name; }

class TokenDecodingFailure : public testing::TestWithParam<failure_case> {};

TEST_P(TokenDecodingFailure, BothRefuseWithTheSameCodeAfterTheSameBytes) {
    const failure_case& row = GetParam();
    const table_pair pair = skewed_far();
    const std::uint32_t length_taken = static_cast<std::uint32_t>(pair.lengths.entries.size() - 1) - (row.cut_length_table ? 2 : 0);
    const std::uint32_t displen_taken = static_cast<std::uint32_t>(pair.displens.entries.size() - 1) - (row.cut_displen_table ? 1 : 0);
    const auto tables = decode_test::load_entries(pair.lengths.entries, length_taken, pair.displens.entries, displen_taken);
    token_bits t(pair.lengths, pair.displens);
    // Enough bytes before the failure for the fast loop to run up to it.
    for (int i = 0; i < 5000; ++i) t.literal(static_cast<std::uint8_t>('a' + i % 4));
    bytes stream;
    std::size_t size = 0;
    const std::size_t produced = row.build(t, stream, size);
    const decode_run careful = decode_careful(*tables, stream, size);
    const decode_run fast = decode_fast(*tables, stream, size);
    for (const decode_run* run : {&careful, &fast}) {
        SCOPED_TRACE(run == &careful ? "careful step" : "fast loop");
        EXPECT_EQ(name_of(run->end), row.end);
        // Short input is told at the step's next check, which may come
        // after a literal decoded from the zero bits beyond the end.
        if (row.end == "input_short") {
            EXPECT_GE(run->produced, produced);
        } else {
            EXPECT_EQ(run->produced, produced);
        }
        EXPECT_TRUE(std::equal(run->out.begin(), run->out.begin() + static_cast<std::ptrdiff_t>(produced),
                               t.decoded().begin()));
        if (row.end == "input_short") {
            EXPECT_EQ(run->missing, static_cast<lzh8::file_offset>(stream.size()));
        }
    }
    EXPECT_EQ(fast.produced, careful.produced);
    EXPECT_GT(fast.by_fast, 0u);
}

// The code of the length table's last entry: a leaf of its deepest pair.
std::uint32_t last_length_symbol() {
    const code_table lengths = decode_test::skewed_lengths();
    return lengths.entries.back();
}

INSTANTIATE_TEST_SUITE_P(
    Streams, TokenDecodingFailure,
    testing::Values(
        failure_case{"length_walk_leaves_the_table",
                     [](token_bits& tokens, bytes& stream, std::size_t& size) -> std::size_t {
                         tokens.length_symbol(last_length_symbol());
                         for (int i = 0; i < 100; ++i) tokens.literal('a');
                         stream = tokens.finish();
                         size = 6000;
                         return 5000;
                     },
                     true, false, "corrupt_length_walk"},
        failure_case{"displen_walk_leaves_the_table",
                     [](token_bits& tokens, bytes& stream, std::size_t& size) -> std::size_t {
                         tokens.raw_copy(256, 16, 0);
                         for (int i = 0; i < 100; ++i) tokens.literal('a');
                         stream = tokens.finish();
                         size = 6000;
                         return 5000;
                     },
                     false, true, "corrupt_displen_walk"},
        failure_case{"distance_before_the_first_byte",
                     [](token_bits& tokens, bytes& stream, std::size_t& size) -> std::size_t {
                         tokens.copy(5, 5001);
                         for (int i = 0; i < 100; ++i) tokens.literal('a');
                         stream = tokens.finish();
                         size = 6000;
                         return 5000;
                     },
                     false, false, "distance_before_start"},
        // The stream's last byte ends a literal: one more byte asked for
        // needs bits the input does not hold.
        failure_case{"input_short_by_one_literal",
                     [](token_bits& tokens, bytes& stream, std::size_t& size) -> std::size_t {
                         while (tokens.bit_count() % 8 != 0) tokens.literal('a');
                         stream = tokens.finish(1);
                         size = tokens.decoded().size() + 1;
                         return tokens.decoded().size();
                     },
                     false, false, "input_short"},
        // Cut short in the middle of a far copy's extra bits.
        failure_case{"input_short_in_extra_bits",
                     [](token_bits& tokens, bytes& stream, std::size_t& size) -> std::size_t {
                         while (tokens.bit_count() % 8 != 0) tokens.literal('a');
                         const std::size_t whole = tokens.bit_count() / 8;
                         const std::size_t before = tokens.decoded().size();
                         tokens.copy(100, 4000);
                         for (int i = 0; i < 100; ++i) tokens.literal('a');
                         stream = tokens.finish(1);
                         stream.resize(whole + 1);
                         size = 6000;
                         return before;
                     },
                     false, false, "input_short"}),
    test_support::row_name{});

}  // namespace
