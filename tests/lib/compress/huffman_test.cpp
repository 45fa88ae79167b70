// Huffman tree construction and code assignment: exact trees and codes of
// small counts (those of the fixture streams among them) with the fixed
// tie-breaks, the 31-bit limit, and optimality and completeness of the
// codes for random counts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <queue>
#include <string>
#include <vector>

#include "lib/compress/encode/huffman.h"
#include "compressor_test_helpers.h"
#include "test_support.h"

namespace {

using compressor_test::build_code;
using compressor_test::built_code;
using compressor_test::code_of;

// "0110" -> {4, 0b0110}
void expect_code(const built_code& built, int symbol, const huff_code& expected) {
    SCOPED_TRACE("symbol " + std::to_string(symbol));
    // Length and bits are both compared because leading zeros show only in the length: "0" and
    // "00" have the same bits.
    EXPECT_EQ(built.codes[static_cast<std::size_t>(symbol)].length, expected.length);
    EXPECT_EQ(built.codes[static_cast<std::size_t>(symbol)].bits, expected.bits);
}

// Leaves are nodes 0..n-1, each standing for its own symbol.
void expect_leaves(const built_code& built, std::size_t n) {
    // Stops at the first bad leaf, so a broken build reports one failure and not up to 512. The
    // failure is not fatal, and the caller goes on with its other checks.
    for (std::size_t i = 0; i < n; ++i) {
        const huff_node& leaf = built.nodes[i];
        if (leaf.left != -1 || leaf.right != -1 || leaf.symbol != i || leaf.inner_count != 0) {
            ADD_FAILURE() << "node " << i << " is not a proper leaf";
            return;
        }
    }
}

// The records of symbols that do not occur keep what they held.
void expect_unused_untouched(const built_code& built, const std::vector<std::int32_t>& counts) {
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] != 0) continue;
        // The pair of values is the junk build_code puts in each code record before the library
        // runs.
        if (built.codes[i].length != 0xEEEE || built.codes[i].bits != 0xDEADBEEF) {
            ADD_FAILURE() << "code record of unused symbol " << i << " was written";
            return;
        }
    }
}

// What a merge should have produced. Inner nodes are numbered from n in the order they are made,
// and inner_count includes the node itself: a root over two inner nodes has 3.
struct inner_node {
    int index;
    int left;
    int right;
    int inner_count;
};

// One alphabet of n symbols with its expected tree. `counts` and `codes` are keyed by symbol, and
// symbols left out of `counts` get a count of zero.
struct tree_case {
    const char* name;
    int n;
    std::map<int, int> counts;
    int root;
    std::vector<inner_node> inner;
    std::map<int, std::string> codes;
};

TEST(HuffmanExactTrees, TreesAndCodes) {
    // A lone symbol still gets an inner node, with that symbol as both children, and the code "1".
    // In the tie case, counts 2, 1, 1 first merge symbols 1 and 2 into node 32 of weight 2; leaf 0
    // also weighs 2 and is taken first, so it gets bit 0.
    const std::vector<tree_case> cases = {
        {"one symbol (byte_41.lzh8)", 512, {{65, 9}}, 512, {{512, 65, 65, 1}}, {{65, "1"}}},
        {"two symbols, lighter is bit 0", 32, {{10, 5}, {20, 3}}, 32, {{32, 20, 10, 1}}, {{20, "0"}, {10, "1"}}},
        {"two equal counts, lower index is bit 0", 32, {{1, 4}, {2, 4}}, 32, {{32, 1, 2, 1}}, {{1, "0"}, {2, "1"}}},
        {"abc and symbol 262 (abcabcabcabc.lzh8)",
         512,
         {{97, 1}, {98, 1}, {99, 1}, {262, 1}},
         514,
         {{512, 97, 98, 1}, {513, 99, 262, 1}, {514, 512, 513, 3}},
         {{97, "00"}, {98, "01"}, {99, "10"}, {262, "11"}}},
        {"leaf wins a tie with an inner node",
         32,
         {{0, 2}, {1, 1}, {2, 1}},
         33,
         {{32, 1, 2, 1}, {33, 0, 32, 2}},
         {{0, "0"}, {1, "10"}, {2, "11"}}},
        // Equal weights among inner nodes: the older one is taken first.
        {"four equal counts",
         32,
         {{3, 1}, {5, 1}, {7, 1}, {9, 1}},
         34,
         {{32, 3, 5, 1}, {33, 7, 9, 1}, {34, 32, 33, 3}},
         {{3, "00"}, {5, "01"}, {7, "10"}, {9, "11"}}},
    };
    for (const tree_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::int32_t> counts(static_cast<std::size_t>(c.n), 0);
        std::int32_t total = 0;
        for (const auto& [symbol, count] : c.counts) {
            counts[static_cast<std::size_t>(symbol)] = count;
            total += count;
        }
        const built_code built = build_code(counts);
        EXPECT_EQ(built.root, c.root);
        expect_leaves(built, counts.size());
        for (const inner_node& node : c.inner) {
            SCOPED_TRACE("node " + std::to_string(node.index));
            const huff_node& got = built.nodes[static_cast<std::size_t>(node.index)];
            EXPECT_EQ(got.left, node.left);
            EXPECT_EQ(got.right, node.right);
            EXPECT_EQ(got.inner_count, node.inner_count);
        }
        for (const auto& [symbol, text] : c.codes) expect_code(built, symbol, code_of(text));
        expect_unused_untouched(built, counts);
        // Every merge adds up its children's weights, so the root must weigh as much as all counts
        // together. The lone-symbol tree, which has no real merge, is left out.
        if (c.counts.size() >= 2) {
            EXPECT_EQ(built.weight[static_cast<std::size_t>(c.root)], total);
        }
    }
}

TEST(HuffmanExactTrees, NoSymbolGivesEmptyTree) {
    for (const int n : {32, 512}) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const std::vector<std::int32_t> counts(static_cast<std::size_t>(n), 0);
        const built_code built = build_code(counts);
        // build_code asks for codes even with root -1, so the checks below also show that this
        // writes no code record.
        EXPECT_EQ(built.root, -1);
        expect_leaves(built, counts.size());
        expect_unused_untouched(built, counts);
    }
}

// Fibonacci counts make the deepest possible tree. The first k counts add up to one less than
// count k + 1 (numbered from 0), so the merged part is always among the two lightest: 1 + 1 + 2 =
// 4 is merged with 3 or more before 5 is reached twice.
std::vector<std::int32_t> fibonacci_counts(int symbols) {
    std::vector<std::int32_t> counts(512, 0);
    for (int i = 0; i < symbols; ++i)
        counts[static_cast<std::size_t>(i)] = i < 2 ? 1 : counts[static_cast<std::size_t>(i - 1)] +
                                                              counts[static_cast<std::size_t>(i - 2)];
    return counts;
}

// Each merge joins the next symbol (bit 0) with everything merged so far
// (bit 1), so symbol k >= 2 sits behind 31 - k ones and a zero, and the
// first two symbols share the deepest node.
TEST(HuffmanExactTrees, FibonacciCountsGiveThirtyOneBitCodes) {
    const built_code built = build_code(fibonacci_counts(32));
    // 32 symbols take 31 merges, which fill nodes 512 to 542, and the last one made is the root.
    EXPECT_EQ(built.root, 512 + 30);
    expect_code(built, 0, code_of(std::string(30, '1') + "0"));
    expect_code(built, 1, code_of(std::string(31, '1')));
    for (int k = 2; k < 32; ++k) expect_code(built, k, code_of(std::string(static_cast<std::size_t>(31 - k), '1') + "0"));
}

TEST(HuffmanFailures, ThirtyTwoBitCodeIsRefused) {
    // One symbol more than the longest tree that can be coded: the two deepest leaves would need
    // 32 bits.
    const std::vector<std::int32_t> counts = fibonacci_counts(33);
    std::int64_t total = 0;
    for (const std::int32_t c : counts) total += c;
    // Confirms the input itself, so that a mistake in fibonacci_counts is not taken for a coding
    // failure.
    ASSERT_EQ(total, 9227464);
    const built_code built = build_code(counts);
    EXPECT_TRUE(compressor_test::failed_with(built.coded, built.error,
                                             "^huffman\\.cpp:[0-9]+:LZH8_Huff_compute_prefix: key too long\n$"));
    // Counts that lead to too long a code have their own error code, distinct from the internal
    // error for a malformed tree below.
    EXPECT_EQ(built.error.code, LZH8_E_UNCODABLE);
}

TEST(HuffmanFailures, NodeWithOneChildIsRefused) {
    const char* const pattern =
        "^huffman\\.cpp:[0-9]+:LZH8_Huff_compute_prefix: node not inner with two children or leaf\n$";
    // An inner node without its bit-1 child, and a "leaf" with one.
    const huff_node no_right[3] = {{-1, -1, 0, 0}, {-1, -1, 1, 0}, {0, -1, 0, 1}};
    const huff_node leaf_with_right[3] = {{-1, 1, 0, 0}, {-1, -1, 1, 0}, {0, 1, 0, 1}};
    huff_code codes[2] = {};
    lzh8_error error{};
    EXPECT_TRUE(compressor_test::failed_with(LZH8_Huff_compute_prefix(no_right, 2, codes, 0, 0, error), error, pattern));
    EXPECT_TRUE(
        compressor_test::failed_with(LZH8_Huff_compute_prefix(leaf_with_right, 2, codes, 0, 0, error), error, pattern));
    EXPECT_EQ(error.code, LZH8_E_INTERNAL);
}

TEST(HuffmanBitWidth, SignificantBits) {
    const std::vector<std::pair<std::uint16_t, std::int32_t>> cases = {
        {0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 3}, {0x7FFF, 15}, {0x8000, 16}, {0xFFFF, 16}};
    for (const auto& [value, width] : cases) EXPECT_EQ(bit_width_16(value), width) << "value " << value;
    // Checks both sides of each power of two: for k = 3, 8 needs 4 bits and 7 needs 3. k stops at
    // 15 because 1 << 16 would become 0 in 16 bits.
    for (int k = 1; k < 16; ++k) {
        SCOPED_TRACE("k = " + std::to_string(k));
        EXPECT_EQ(bit_width_16(static_cast<std::uint16_t>(1u << k)), k + 1);
        EXPECT_EQ(bit_width_16(static_cast<std::uint16_t>((1u << k) - 1)), k);
    }
}

// The least total code length any prefix code can reach for these counts:
// the sum of the weights of all merges, whatever the tie-breaks.
std::int64_t optimal_total_bits(const std::vector<std::int32_t>& counts) {
    std::priority_queue<std::int64_t, std::vector<std::int64_t>, std::greater<>> heap;
    for (const std::int32_t c : counts)
        if (c != 0) heap.push(c);
    std::int64_t total = 0;
    while (heap.size() > 1) {
        const std::int64_t a = heap.top();
        heap.pop();
        const std::int64_t b = heap.top();
        heap.pop();
        // A merge puts every symbol below it one bit deeper, so its weight is what it adds to the
        // total. Counts 2, 1, 1 merge to 2 and then 4, together 6 bits, the same as 2 * 1 + 1 * 2
        // + 1 * 2. A single count gives 0.
        total += a + b;
        heap.push(a + b);
    }
    return total;
}

// The reverse of code_of: length 4 and bits 6 give "0110", with leading zeros kept.
std::string bit_text(const huff_code& code) {
    std::string text;
    for (int i = code.length - 1; i >= 0; --i) text += ((code.bits >> i) & 1) != 0 ? '1' : '0';
    return text;
}

// Needs at least one nonzero count. A failed ASSERT leaves only this function, so the caller has
// to test for a fatal failure itself.
void check_code(const std::vector<std::int32_t>& counts) {
    const built_code built = build_code(counts);
    const auto n = static_cast<int>(counts.size());
    std::vector<int> used;
    for (int i = 0; i < n; ++i)
        if (counts[static_cast<std::size_t>(i)] != 0) used.push_back(i);
    const auto u = static_cast<int>(used.size());
    expect_leaves(built, counts.size());
    expect_unused_untouched(built, counts);
    // u symbols take u - 1 merges, numbered from n, so four used symbols of 512 have root 514. A
    // lone symbol has its one node at n, where the formula would give n - 1. This is fatal because
    // the root is used as an index next.
    ASSERT_EQ(built.root, u == 1 ? n : n + u - 2);
    EXPECT_EQ(built.nodes[static_cast<std::size_t>(built.root)].inner_count, std::max(u - 1, 1));
    if (u == 1) return;  // covered by HuffmanExactTrees

    // Complete prefix code (Kraft sum exactly 1, no code a prefix of
    // another), of optimal total length, and each code leads through the
    // tree, bit 0 to `left`, to the symbol's own leaf.
    std::uint64_t kraft = 0;
    std::int64_t total_bits = 0;
    std::vector<std::string> texts;
    for (const int s : used) {
        const huff_code& code = built.codes[static_cast<std::size_t>(s)];
        ASSERT_GE(code.length, 1);
        // The length must be in range before the shifts below use it, since 31 - length would
        // otherwise be negative.
        ASSERT_LE(code.length, 31);
        ASSERT_LT(code.bits, 1ull << code.length) << "symbol " << s;
        // The Kraft sum is scaled by 2^31 to stay in whole numbers. Lengths 1, 2, 2 add 2^30 +
        // 2^29 + 2^29 = 2^31, which stands for exactly 1.
        kraft += 1ull << (31 - code.length);
        total_bits += static_cast<std::int64_t>(code.length) * counts[static_cast<std::size_t>(s)];
        texts.push_back(bit_text(code));
        std::int32_t node = built.root;
        for (const char bit : texts.back()) {
            const huff_node& here = built.nodes[static_cast<std::size_t>(node)];
            // Leaves have left == -1, so this stops the walk before it would use -1 as an index.
            ASSERT_NE(here.left, -1) << "code of symbol " << s << " passes a leaf";
            node = bit == '0' ? here.left : here.right;
        }
        EXPECT_EQ(node, s) << "code of symbol " << s << " leads elsewhere";
    }
    EXPECT_EQ(kraft, 1ull << 31);
    // After sorting, a code that is a prefix of any other is also a prefix of its direct
    // successor, so comparing neighbours is enough. Equal codes are caught the same way.
    std::sort(texts.begin(), texts.end());
    for (std::size_t i = 1; i < texts.size(); ++i)
        EXPECT_NE(texts[i].rfind(texts[i - 1], 0), 0u) << texts[i - 1] << " is a prefix of " << texts[i];
    EXPECT_EQ(total_bits, optimal_total_bits(counts));
}

TEST(HuffmanProperty, RandomCountsGiveCompleteOptimalCodes) {
    test_support::seeded_random random(31337);
    for (int round = 0; round < 200; ++round) {
        const int n = round % 2 == 0 ? 512 : 32;
        // In the 32-symbol rounds only the first 17 symbols can occur, so the rest must always
        // stay untouched.
        const std::uint32_t used_limit = n == 512 ? 512 : 17;
        const std::uint32_t u = 1 + random.below(used_limit);
        std::vector<std::int32_t> counts(static_cast<std::size_t>(n), 0);
        const std::uint32_t style = random.below(3);
        for (std::uint32_t k = 0; k < u; ++k) {
            std::int32_t count = 1;
            if (style == 0) count = 1 + static_cast<std::int32_t>(random.below(5));   // many ties
            if (style == 1) count = 1 + static_cast<std::int32_t>(random.below(100000));
            if (style == 2) count = 1 << random.below(11);                              // skewed
            // The same symbol may be drawn more than once and its counts add up, so u is only an
            // upper limit on the symbols used. As u is at least 1, check_code always gets a
            // nonzero count.
            counts[random.below(used_limit)] += count;
        }
        SCOPED_TRACE("round " + std::to_string(round));
        check_code(counts);
        // Stops at the first broken round, whose number the trace gives, and does not repeat the
        // failure for the remaining ones.
        if (testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace
