// Flattening code trees into LZH8 tables: exact layouts of small trees (the
// tables of the fixture streams in tests/fixtures among them), the limits of
// the 3-bit pair offset, and for random trees that a
// reader walking each code through the table arrives at its symbol.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lib/compress/encode/table_layout.h"
#include "compressor_test_helpers.h"
#include "test_support.h"

namespace {

using compressor_test::build_code;
using compressor_test::built_code;
using compressor_test::every_entry_reached_once;
using compressor_test::walk_code;

constexpr std::uint16_t entry0_mark = 0xBEEF;

struct layout {
    std::int32_t entries;
    std::vector<std::uint16_t> table;  // two entries per symbol, as the caller supplies

    std::vector<std::uint32_t> widened() const { return {table.begin(), table.end()}; }
};

// Lays out the code of `counts` in a zeroed table whose entry 0 carries a
// mark, which the layout must leave alone.
layout flatten(const built_code& built, std::size_t symbols, int offset_bits) {
    layout result;
    result.table.assign(2 * symbols, 0);
    result.table[0] = entry0_mark;
    lzh8_error error{};
    result.entries = LZH8_Huff_flatten_tree(built.nodes.data(), result.table.data(), built.root, offset_bits, error);
    EXPECT_GE(result.entries, 0) << error.message;
    return result;
}

std::vector<std::int32_t> counts_of(std::size_t n, const std::vector<int>& symbols) {
    std::vector<std::int32_t> counts(n, 0);
    for (const int s : symbols) counts[static_cast<std::size_t>(s)] = 1;
    return counts;
}

std::vector<std::int32_t> equal_counts(std::size_t n, int used) {
    std::vector<int> symbols;
    for (int i = 0; i < used; ++i) symbols.push_back(i);
    return counts_of(n, symbols);
}

// What a reader needs from a table: every symbol's code reaches it, every
// entry belongs to exactly one node, nothing is written past the entries in
// use, and entry 0 is never touched.
void check_readable(const std::vector<std::int32_t>& counts, const built_code& built, const layout& laid,
                    int offset_bits) {
    int used = 0;
    for (const std::int32_t c : counts) used += c != 0 ? 1 : 0;
    ASSERT_EQ(laid.entries, used == 1 ? 4 : 2 * used);
    EXPECT_EQ(laid.table[0], entry0_mark);
    for (std::size_t i = static_cast<std::size_t>(laid.entries); i < laid.table.size(); ++i)
        ASSERT_EQ(laid.table[i], 0) << "entry " << i << " lies past the entries in use";
    std::vector<std::uint32_t> table = laid.widened();
    table[0] = 0;
    std::string why;
    EXPECT_TRUE(every_entry_reached_once(table, laid.entries, offset_bits, why)) << why;
    for (std::size_t s = 0; s < counts.size(); ++s) {
        if (counts[s] == 0) continue;
        const huff_code& code = built.codes[s];
        ASSERT_EQ(walk_code(table, laid.entries, offset_bits, code.bits, code.length), static_cast<int>(s))
            << "code of symbol " << s;
    }
}

struct layout_case {
    const char* name;
    std::size_t n;
    std::vector<int> symbols;  // each with count 1
    int offset_bits;
    std::vector<std::uint16_t> expected;  // entries 0.. up to the returned count
};

TEST(TableLayoutExact, ExactTables) {
    const std::vector<layout_case> cases = {
        {"one length symbol (byte_41.lzh8)", 512, {65}, 7, {0, 0x180, 65, 65}},
        {"one displen symbol", 32, {2}, 3, {0, 0x18, 2, 2}},
        {"two displen symbols", 32, {0, 16}, 3, {0, 0x18, 0, 16}},
        {"abc and symbol 262 (abcabcabcabc.lzh8)", 512, {97, 98, 99, 262}, 7, {0, 0x000, 0x180, 0x181, 97, 98, 99, 262}},
        // Seven inner nodes and the one waiting root use up all 8 pairs of
        // reach: still laid out whole, breadth-first.
        {"eight displen symbols",
         32,
         {0, 1, 2, 3, 4, 5, 6, 7},
         3,
         {0, 0x00, 0x00, 0x01, 0x19, 0x1A, 0x1A, 0x1B, 0, 1, 2, 3, 4, 5, 6, 7}},
        // Fallback at the root, a tie between equal subtrees going to the
        // even slot, two candidates taken highest index first, and one
        // refused by the outstanding-nodes test although small enough.
        {"sixteen displen symbols",
         32,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
         3,
         {0x00, 0x00, 0x00, 0x07, 0x03, 0x00, 0x18, 0x19, 4,  5,  6,    7,    0x18, 0x19, 0,  1,
          2,    3,    0x03, 0x00, 0x18, 0x19, 12,   13,   14, 15, 0x18, 0x19, 8,    9,    10, 11}},
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::int32_t> counts = counts_of(c.n, c.symbols);
        const built_code built = build_code(counts);
        const layout laid = flatten(built, c.n, c.offset_bits);
        ASSERT_EQ(laid.entries, static_cast<std::int32_t>(c.expected.size()));
        for (std::size_t i = 1; i < c.expected.size(); ++i)
            EXPECT_EQ(laid.table[i], c.expected[i]) << "entry " << i;
        check_readable(counts, built, laid, c.offset_bits);
    }
}

// 128 equal counts in the length table: 127 inner nodes and the waiting
// root use up all 128 pairs of reach, so the whole tree is laid out in one
// pass, breadth-first. The children of entry p then sit at 2p and 2p + 1,
// and symbol i at 128 + i.
TEST(TableLayoutExact, HundredTwentyEightLengthSymbolsInOnePass) {
    const std::vector<std::int32_t> counts = equal_counts(512, 128);
    const built_code built = build_code(counts);
    const layout laid = flatten(built, 512, 7);
    ASSERT_EQ(laid.entries, 256);
    for (std::uint32_t p = 1; p < 128; ++p) {
        const std::uint32_t offset = (p + 1) / 2 - 1;
        EXPECT_EQ(laid.table[p], offset | (p >= 64 ? 0x180u : 0u)) << "entry " << p;
    }
    for (std::uint32_t i = 0; i < 128; ++i) EXPECT_EQ(laid.table[128 + i], i) << "entry " << 128 + i;
    check_readable(counts, built, laid, 7);
}

TEST(TableLayoutExact, EmptyTreeLeavesTableAlone) {
    for (const int offset_bits : {3, 7}) {
        SCOPED_TRACE("offset_bits " + std::to_string(offset_bits));
        const std::size_t n = offset_bits == 7 ? 512 : 32;
        const built_code built = build_code(std::vector<std::int32_t>(n, 0));
        std::vector<std::uint16_t> table(2 * n, 0x5A5A);
        lzh8_error error{};
        EXPECT_EQ(LZH8_Huff_flatten_tree(built.nodes.data(), table.data(), built.root, offset_bits, error), 0);
        EXPECT_EQ(table, std::vector<std::uint16_t>(2 * n, 0x5A5A));
    }
}

// The sixteen-symbol example's code of symbol 8 (1000) passes entries 3, 18
// and 26: a reader really reaches it through the largest offset, 7.
TEST(TableLayoutExact, SymbolEightThroughOffsetSeven) {
    const std::vector<std::int32_t> counts = equal_counts(32, 16);
    const built_code built = build_code(counts);
    EXPECT_EQ(built.codes[8].length, 4);
    EXPECT_EQ(built.codes[8].bits, 8u);
    const layout laid = flatten(built, 32, 3);
    std::vector<std::uint32_t> table = laid.widened();
    table[0] = 0;
    EXPECT_EQ(walk_code(table, laid.entries, 3, 8, 4), 8);
}

TEST(TableLayoutLimits, EqualCountsUpToTwentySixFitThreeOffsetBits) {
    for (int used = 2; used <= 26; ++used) {
        SCOPED_TRACE(std::to_string(used) + " symbols");
        const std::vector<std::int32_t> counts = equal_counts(32, used);
        const built_code built = build_code(counts);
        check_readable(counts, built, flatten(built, 32, 3), 3);
    }
}

TEST(TableLayoutLimits, EqualCountsFitSevenOffsetBitsUpToAllSymbols) {
    for (int used = 2; used <= 512; ++used) {
        SCOPED_TRACE(std::to_string(used) + " symbols");
        const std::vector<std::int32_t> counts = equal_counts(512, used);
        const built_code built = build_code(counts);
        const layout laid = flatten(built, 512, 7);
        check_readable(counts, built, laid, 7);
        if (testing::Test::HasFatalFailure()) return;
        if (used == 512) {
            EXPECT_EQ(laid.entries, 1024);
        }
    }
}

TEST(TableLayoutFailures, EqualCountsFromTwentySevenOverflowThreeOffsetBits) {
    for (int used = 27; used <= 32; ++used) {
        SCOPED_TRACE(std::to_string(used) + " symbols");
        const built_code built = build_code(equal_counts(32, used));
        std::vector<std::uint16_t> table(64, 0);
        lzh8_error error{};
        const std::int32_t entries = LZH8_Huff_flatten_tree(built.nodes.data(), table.data(), built.root, 3, error);
        EXPECT_EQ(entries, -1);
        EXPECT_TRUE(compressor_test::failed_with(
            entries >= 0, error, "^table_layout\\.cpp:[0-9]+:LZH8_Huff_flatten_single_node: offset too large\n$"));
        EXPECT_EQ(error.code, LZH8_E_UNCODABLE);
    }
}

TEST(TableLayoutProperty, RandomTreesAreReadable) {
    test_support::seeded_random random(4242);
    for (int round = 0; round < 300; ++round) {
        const bool displen = round % 2 == 1;
        const std::size_t n = displen ? 32 : 512;
        const std::uint32_t symbols = displen ? 17 : 512;
        const int offset_bits = displen ? 3 : 7;
        std::vector<std::int32_t> counts(n, 0);
        const std::uint32_t draws = 1 + random.below(random.below(2) == 0 ? symbols : 3 * symbols);
        const std::uint32_t style = random.below(3);
        for (std::uint32_t k = 0; k < draws; ++k) {
            std::int32_t count = 1;
            if (style == 1) count = 1 + static_cast<std::int32_t>(random.below(1000));
            if (style == 2) count = 1 << random.below(12);
            counts[random.below(symbols)] += count;
        }
        SCOPED_TRACE("round " + std::to_string(round));
        const built_code built = build_code(counts);
        check_readable(counts, built, flatten(built, n, offset_bits), offset_bits);
        if (testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace
