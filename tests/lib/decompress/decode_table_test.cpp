// The code tables as the decoder builds them: entries unpacked from their
// sections, lookups resolved from hand-made codes (every symbol decodes to
// its code, up to the deepest codes each table can hold), the literal and
// pair entries, the guessed literal width, the distance lookup, and walks
// that leave a malformed table.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "decode_test_helpers.h"
#include "gtest_support.h"
#include "lib/decompress/code_tables.h"
#include "lib/decompress/decode_table.h"
#include "stream_builder.h"

namespace {

using decode_test::entries_of_section;
using decode_test::memory_bits;
using test_support::bit_appender;
using test_support::bytes;
using test_support::code_table;
using test_support::displen_shape;
using test_support::length_shape;

using decode_test::add_lengths;
using decode_test::balanced_displens;
using decode_test::spread_lengths;
using decode_test::chain_displens;
using decode_test::guess_lengths;
using decode_test::lengths_list;
using decode_test::range;
using decode_test::skewed_lengths;
using decode_test::skewed_list;

// The decoded symbol of a code written as text, from a bit-at-a-time
// reading of the code map: the reference the lookups are held to.
struct reference_code {
    std::map<std::string, std::uint32_t> by_code;
    explicit reference_code(const test_support::code_map& codes) {
        for (const auto& [symbol, code] : codes) by_code[code] = symbol;
    }
    // The first code among the first `bits` of `path` (read as `width`
    // bits), as (symbol, length); none when no code ends within them.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> first(std::uint32_t path, std::uint32_t width,
                                                                  std::uint32_t from, std::uint32_t bits) const {
        std::string prefix;
        for (std::uint32_t k = from; k < from + bits && k < width; ++k)
            if (const auto it = by_code.find(prefix += ((path >> (width - 1 - k)) & 1) ? '1' : '0'); it != by_code.end())
                return std::make_pair(it->second, static_cast<std::uint32_t>(prefix.size()));
        return std::nullopt;
    }
};

struct symbol_case {
    const char* name;
    code_table (*code)();
    bool length_table;
};
void PrintTo(const symbol_case& row, std::ostream* os) { *os << row.name; }

class DecodeTableSymbols : public testing::TestWithParam<symbol_case> {};

// Every symbol's code, followed by other bits, decodes to the symbol and
// takes exactly the code's bits: through the lookup alone up to the root
// width, through the lookup and the walk beyond it.
TEST_P(DecodeTableSymbols, EverySymbolDecodesToItsCodeAndTakesItsBits) {
    const symbol_case& row = GetParam();
    const code_table code = row.code();
    const lzh8_table_format& format = row.length_table ? LZH8_LENGTH_TABLE : LZH8_DISPLEN_TABLE;
    const bytes section = test_support::table_section(code, row.length_table ? length_shape : displen_shape);
    const std::vector<std::uint16_t> entries = entries_of_section(section, format);
    const auto table = std::make_unique<decode_table>();
    const std::uint32_t root = row.length_table ? LENGTH_ROOT_BITS : DISPLEN_ROOT_BITS;
    decode_table_build(*table, entries.data(), static_cast<std::uint32_t>(entries.size() - 1), format, root, false);
    test_support::seeded_random random(3);
    for (const auto& [symbol, text] : code.codes) {
        bit_appender bits;
        bits.put_code(text);
        bits.put(random.next(), 64);
        memory_bits in(bits.to_bytes());
        bit_refill(in.cursor, in.in);
        const std::int32_t got = row.length_table ? decode_symbol<LENGTH_ROOT_BITS>(*table, in.cursor, in.in)
                                                  : decode_symbol<DISPLEN_ROOT_BITS>(*table, in.cursor, in.in);
        ASSERT_EQ(got, static_cast<std::int32_t>(symbol)) << "code " << text;
        ASSERT_EQ(in.bits_taken(), text.size()) << "code " << text;
    }
}

code_table deepest_lengths() { return test_support::chain_code(range(0, 511), length_shape); }
code_table deepest_displens() { return test_support::chain_code(range(0, 31), displen_shape); }
code_table one_length() { return test_support::one_symbol_code(300, length_shape); }
code_table one_displen() { return test_support::one_symbol_code(16, displen_shape); }

INSTANTIATE_TEST_SUITE_P(
    Codes, DecodeTableSymbols,
    testing::Values(symbol_case{"spread_lengths", spread_lengths, true},
                    symbol_case{"skewed_lengths", skewed_lengths, true},
                    // 1023 entries, codes of up to 511 bits
                    symbol_case{"deepest_lengths", deepest_lengths, true},
                    symbol_case{"one_length_symbol", one_length, true},
                    symbol_case{"balanced_displens", balanced_displens, false},
                    symbol_case{"chain_displens", chain_displens, false},
                    // 63 entries, codes of up to 31 bits
                    symbol_case{"deepest_displens", deepest_displens, false},
                    symbol_case{"one_displen_symbol", one_displen, false}),
    test_support::row_name{});

// One symbol's table: the bit 0 leads to the symbol as well as the code "1".
TEST(DecodeTable, OneSymbolTableTakesOneBitEitherWay) {
    const code_table code = one_length();
    const std::vector<std::uint16_t> entries =
        entries_of_section(test_support::table_section(code, length_shape), LZH8_LENGTH_TABLE);
    const auto table = std::make_unique<decode_table>();
    decode_table_build(*table, entries.data(), static_cast<std::uint32_t>(entries.size() - 1), LZH8_LENGTH_TABLE,
                       LENGTH_ROOT_BITS, false);
    memory_bits in(bytes{0x00, 0x00, 0x00, 0x00});
    bit_refill(in.cursor, in.in);
    EXPECT_EQ(decode_symbol<LENGTH_ROOT_BITS>(*table, in.cursor, in.in), 300);
    EXPECT_EQ(in.bits_taken(), 1u);
}

// The length lookup as the decoder builds it (with literals): every root
// path's entry against the reference reading of its bits. A literal's
// entry holds it and its code's width, and a second literal whose code
// also ends within the path pairs with it; another symbol's entry holds
// the symbol; a code longer than the path goes on from a node.
TEST(DecodeTable, LiteralAndPairEntriesOfEveryRootPath) {
    for (code_table (*make)() : {skewed_lengths, decode_test::filling_lengths, spread_lengths}) {
        const code_table code = make();
        const reference_code reference(code.codes);
        const auto loaded = decode_test::load_tables(code, balanced_displens());
        const decode_table& table = loaded->tables->length_code;
        std::uint32_t pairs = 0;
        for (std::uint32_t path = 0; path < (1u << LENGTH_ROOT_BITS); ++path) {
            SCOPED_TRACE(testing::Message() << "path " << path);
            const std::uint32_t e = table.lookup[path];
            const auto first = reference.first(path, LENGTH_ROOT_BITS, 0, LENGTH_ROOT_BITS);
            if (!first) {
                ASSERT_NE(e & DECODE_LONGER, 0u);
                ASSERT_EQ(decode_bits_taken(e), LENGTH_ROOT_BITS);
                continue;
            }
            const auto [symbol, bits] = *first;
            if (symbol >= LZH8_LITERALS) {
                ASSERT_FALSE(decode_is_literal(e));
                ASSERT_NE(e & DECODE_SYMBOL, 0u);
                ASSERT_EQ(decode_value(e), symbol);
                ASSERT_EQ(decode_bits_taken(e), bits);
                continue;
            }
            ASSERT_TRUE(decode_is_literal(e));
            ASSERT_EQ((e >> DECODE_VALUE_SHIFT) & 0xFF, symbol);
            ASSERT_EQ(decode_first_bits(e), bits);
            const auto second = reference.first(path, LENGTH_ROOT_BITS, bits, LENGTH_ROOT_BITS - bits);
            if (second && second->first < LZH8_LITERALS) {
                ++pairs;
                ASSERT_EQ(decode_literal_count(e), 2u);
                ASSERT_EQ((e >> DECODE_SECOND_SHIFT) & 0xFF, second->first);
                ASSERT_EQ(decode_bits_taken(e), bits + second->second);
            } else {
                ASSERT_EQ(decode_literal_count(e), 1u);
                ASSERT_EQ(decode_bits_taken(e), bits);
            }
        }
        // Short literals pair (the skewed code's 3 and 5 bits, the filling
        // code's 4 and 7 bits up to the whole root path); codes of 6 bits
        // and more cannot.
        if (make == spread_lengths) {
            EXPECT_EQ(pairs, 0u);
        } else {
            EXPECT_GE(pairs, (1u << LENGTH_ROOT_BITS) / 4);
        }
    }
}

// The width the fast loop may guess for every code: one whose literal
// codes cover 7/8 of the code space or more, and not one short enough to
// pair.
struct guess_case {
    const char* name;
    lengths_list lengths;
    std::uint32_t width;
};
void PrintTo(const guess_case& row, std::ostream* os) { *os << row.name; }

class DecodeTableGuess : public testing::TestWithParam<guess_case> {};

TEST_P(DecodeTableGuess, GuessedWidthAndItsLiterals) {
    const guess_case& row = GetParam();
    const code_table code = test_support::code_from_lengths(row.lengths, length_shape);
    const auto loaded = decode_test::load_tables(code, balanced_displens());
    const decode_table& table = loaded->tables->length_code;
    ASSERT_EQ(decode_table_fixed_literal_bits(table), row.width);
    EXPECT_EQ(loaded->fast.fixed_bits, row.width);
    if (row.width == 0) return;
    // Each path of that width: the literal whose whole code it is, or none.
    std::vector<std::uint16_t> fixed(std::size_t{1} << row.width);
    decode_table_fixed_literals(table, row.width, fixed.data());
    const reference_code reference(code.codes);
    for (std::uint32_t path = 0; path < fixed.size(); ++path) {
        const auto first = reference.first(path, row.width, 0, row.width);
        const bool whole = first && first->first < LZH8_LITERALS && first->second == row.width;
        EXPECT_EQ(fixed[path], whole ? first->first : FIXED_NOT_LITERAL) << "path " << path;
    }
}

lengths_list literals_of(std::uint32_t count, int bits) {
    lengths_list l;
    add_lengths(l, 0, count - 1, bits);
    return l;
}

INSTANTIATE_TEST_SUITE_P(Widths, DecodeTableGuess,
                         testing::Values(guess_case{"seven_eighths_in_8_bits", guess_lengths(224), 8},
                                         guess_case{"one_path_short_of_seven_eighths", guess_lengths(223), 0},
                                         guess_case{"all_literals_in_8_bits", literals_of(256, 8), 8},
                                         guess_case{"all_in_6_bits_too_long_to_pair", literals_of(64, 6), 6},
                                         guess_case{"all_in_5_bits_left_to_pairs", literals_of(32, 5), 0},
                                         guess_case{"short_literals_and_long_codes", skewed_list(), 0}),
                         test_support::row_name{});

// The distance lookup: for a displen code that ends within its 8 bits and
// names a displen of 16 or less, one shift and one addition give the
// distance, whatever the extra bits and the bits after them; any other
// code is left to the general route (entry 0).
TEST(DecodeTable, DistanceLookupGivesEveryDistanceOfItsCodes) {
    // Chained displens reach 16 bits; 20 and 31 are no displens a token may have.
    for (const code_table& code : {balanced_displens(), chain_displens(),
                                   test_support::code_from_lengths({{0, 2}, {20, 2}, {16, 2}, {31, 3}, {2, 3}},
                                                                   displen_shape)}) {
        const std::vector<std::uint16_t> entries =
            entries_of_section(test_support::table_section(code, displen_shape), LZH8_DISPLEN_TABLE);
        const auto table = std::make_unique<decode_table>();
        decode_table_build(*table, entries.data(), static_cast<std::uint32_t>(entries.size() - 1),
                           LZH8_DISPLEN_TABLE, DISPLEN_ROOT_BITS, false);
        const auto distances = std::make_unique<distance_lookup>();
        distance_lookup_build(*distances, *table);
        test_support::seeded_random random(4);
        for (const auto& [displen, text] : code.codes) {
            const std::uint32_t extra_bits = displen >= 2 ? displen - 1 : 0;
            for (const std::uint64_t extra : {std::uint64_t{0}, (std::uint64_t{1} << extra_bits) - 1, random.next()}) {
                const std::uint64_t x = extra & ((std::uint64_t{1} << extra_bits) - 1);
                bit_appender bits;
                bits.put_code(text);
                bits.put(x, static_cast<int>(extra_bits));
                bits.put(random.next(), 64);
                const bytes b = bits.to_bytes();
                std::uint64_t buffer = 0;
                for (int k = 0; k < 8; ++k) buffer = buffer << 8 | b[static_cast<std::size_t>(k)];
                const std::uint64_t d = distances->entry[buffer >> (64 - DISTANCE_LOOKUP_BITS)];
                SCOPED_TRACE(testing::Message() << "displen " << displen << ", code " << text << ", extra " << x);
                if (text.size() > DISTANCE_LOOKUP_BITS || displen >= LZH8_DISPLENS) {
                    EXPECT_EQ(d, 0u);
                    continue;
                }
                ASSERT_NE(d, 0u);
                EXPECT_EQ(d & 0xFF, text.size() + extra_bits);
                const std::uint32_t expected = displen == 0 ? 1 : displen == 1 ? 2 : (1u << extra_bits) + static_cast<std::uint32_t>(x) + 1;
                const auto distance = static_cast<std::uint32_t>(buffer >> ((d >> DISTANCE_SHIFT_SHIFT) & 63)) +
                                      static_cast<std::uint32_t>(d >> DISTANCE_ADD_SHIFT);
                EXPECT_EQ(distance, expected);
            }
        }
    }
}

// A walk that leads past the entries a section holds fails, in the lookup
// (codes up to the root width) and in the walk beyond it alike; the
// symbols whose leaves lie within still decode.
struct cut_case {
    const char* name;
    bool length_table;
    std::size_t words;  // of the section holding the start of a long chain
};
void PrintTo(const cut_case& row, std::ostream* os) { *os << row.name; }

class DecodeTableCut : public testing::TestWithParam<cut_case> {};

TEST_P(DecodeTableCut, WalkBeyondTheEntriesReadFails) {
    const cut_case& row = GetParam();
    const code_table code = test_support::chain_code(range(1, row.length_table ? 40 : 30),
                                                     row.length_table ? length_shape : displen_shape);
    const lzh8_table_format& format = row.length_table ? LZH8_LENGTH_TABLE : LZH8_DISPLEN_TABLE;
    const test_support::table_shape& shape = row.length_table ? length_shape : displen_shape;
    // The first entries of the chain, as many as the section holds.
    code_table cut = code;
    const std::uint32_t taken = entries_in_section(4 * row.words, format);
    cut.entries.resize(std::min<std::size_t>(cut.entries.size(), taken + 1));
    std::vector<std::uint16_t> entries = entries_of_section(test_support::table_section(cut, shape, row.words), format);
    ASSERT_EQ(entries.size(), taken + 1);
    // What lies beyond the entries read, as in the decoder's own array: the
    // chain's next entries, which no walk may use.
    for (std::size_t i = taken + 1; i < code.entries.size(); ++i) entries.push_back(static_cast<std::uint16_t>(code.entries[i]));
    const auto table = std::make_unique<decode_table>();
    const std::uint32_t root = row.length_table ? LENGTH_ROOT_BITS : DISPLEN_ROOT_BITS;
    decode_table_build(*table, entries.data(), taken, format, root, false);
    std::uint32_t failed = 0;
    for (const auto& [symbol, text] : code.codes) {
        // The chain's leaf of the code of k + 1 bits is entry 2k + 2, the last one's 2k + 1.
        const std::size_t k = text.size() - 1;
        const std::size_t leaf = text.back() == '0' ? 2 * k + 2 : 2 * k + 1;
        bit_appender bits;
        bits.put_code(text);
        bits.put(0, 64);
        memory_bits in(bits.to_bytes());
        bit_refill(in.cursor, in.in);
        const std::int32_t got = row.length_table ? decode_symbol<LENGTH_ROOT_BITS>(*table, in.cursor, in.in)
                                                  : decode_symbol<DISPLEN_ROOT_BITS>(*table, in.cursor, in.in);
        if (leaf <= taken) {
            EXPECT_EQ(got, static_cast<std::int32_t>(symbol)) << "code " << text;
        } else {
            EXPECT_EQ(got, -1) << "code " << text;
            ++failed;
        }
    }
    EXPECT_GT(failed, 0u);
}

INSTANTIATE_TEST_SUITE_P(Sections, DecodeTableCut,
                         testing::Values(
                             // 8 entries: codes of up to 4 bits decode, within the root
                             cut_case{"length_cut_within_root", true, 3},
                             // 30 entries: codes of up to 15 bits decode, beyond the root
                             cut_case{"length_cut_beyond_root", true, 9},
                             // 4 entries: the displen root itself is cut
                             cut_case{"displen_cut_within_root", false, 1},
                             // 24 entries: codes of up to 12 bits
                             cut_case{"displen_cut_beyond_root", false, 4},
                             // Odd counts, a node the last entry read: 19 and 33
                             // length entries (codes of up to 9 and 16 bits
                             // decode), 17 and 43 displen entries (8 and 21 bits)
                             cut_case{"length_cut_after_a_node_within_root", true, 6},
                             cut_case{"length_cut_after_a_node_beyond_root", true, 10},
                             cut_case{"displen_cut_after_a_node_within_root", false, 3},
                             cut_case{"displen_cut_after_a_node_beyond_root", false, 7}),
                         test_support::row_name{});

// A table section of one zero word (the empty table) is never a code:
// whatever the bits, the walk leaves it.
TEST(DecodeTable, EmptyTableDecodesNothing) {
    for (const bool length_table : {true, false}) {
        const lzh8_table_format& format = length_table ? LZH8_LENGTH_TABLE : LZH8_DISPLEN_TABLE;
        const std::vector<std::uint16_t> entries = entries_of_section(bytes(4, 0), format);
        const auto table = std::make_unique<decode_table>();
        decode_table_build(*table, entries.data(), static_cast<std::uint32_t>(entries.size() - 1), format,
                           length_table ? LENGTH_ROOT_BITS : DISPLEN_ROOT_BITS, false);
        for (const int fill : {0x00, 0xFF, 0x5A}) {
            memory_bits in(bytes(16, static_cast<std::uint8_t>(fill)));
            bit_refill(in.cursor, in.in);
            const std::int32_t got = length_table ? decode_symbol<LENGTH_ROOT_BITS>(*table, in.cursor, in.in)
                                                  : decode_symbol<DISPLEN_ROOT_BITS>(*table, in.cursor, in.in);
            EXPECT_EQ(got, -1) << (length_table ? "length" : "displen") << " table, bytes " << fill;
        }
    }
}

// ---- Sections --------------------------------------------------------------

struct section_case {
    const char* name;
    bool length_table;
    std::uint64_t bytes;
    std::uint32_t entries;
};
void PrintTo(const section_case& row, std::ostream* os) { *os << row.name; }

class CodeTablesSection : public testing::TestWithParam<section_case> {};

TEST_P(CodeTablesSection, WholeEntriesUpToTheCapacity) {
    const section_case& row = GetParam();
    EXPECT_EQ(entries_in_section(row.bytes, row.length_table ? LZH8_LENGTH_TABLE : LZH8_DISPLEN_TABLE), row.entries);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CodeTablesSection,
    testing::Values(section_case{"length_one_word", true, 4, 1}, section_case{"length_two_words", true, 8, 5},
                    section_case{"length_three_words", true, 12, 8},
                    section_case{"length_fewest_for_capacity", true, 4 * 289, 1023},
                    section_case{"length_one_word_short_of_capacity", true, 4 * 288, 1022},
                    section_case{"length_longest_field", true, 4 * 65536, 1023},
                    section_case{"displen_one_word", false, 4, 4}, section_case{"displen_two_words", false, 8, 11},
                    section_case{"displen_ten_words", false, 40, 62},
                    section_case{"displen_eleven_words_at_capacity", false, 44, 63},
                    section_case{"displen_longest_field", false, 4 * 256, 63}),
    test_support::row_name{});

// Entries of every count either table holds, random values, packed by the
// section builder: unpacked the same, the last one ending wherever it ends.
TEST(CodeTables, UnpacksEntriesOfEveryCount) {
    test_support::seeded_random random(12);
    for (std::uint32_t count = 1; count <= 1023; ++count) {
        std::vector<std::uint16_t> values(count);
        for (auto& v : values) v = static_cast<std::uint16_t>(random.below(512));
        const bytes section = test_support::length_table_section(values);
        const std::vector<std::uint16_t> entries = entries_of_section(section, LZH8_LENGTH_TABLE);
        ASSERT_GE(entries.size(), count + 1);
        for (std::uint32_t i = 0; i < count; ++i) ASSERT_EQ(entries[i + 1], values[i]) << count << " entries, entry " << i + 1;
    }
    for (std::uint32_t count = 1; count <= 63; ++count) {
        std::vector<std::uint8_t> values(count);
        for (auto& v : values) v = static_cast<std::uint8_t>(random.below(32));
        const bytes section = test_support::displen_table_section(values);
        const std::vector<std::uint16_t> entries = entries_of_section(section, LZH8_DISPLEN_TABLE);
        ASSERT_GE(entries.size(), count + 1);
        for (std::uint32_t i = 0; i < count; ++i) ASSERT_EQ(entries[i + 1], values[i]) << count << " entries, entry " << i + 1;
    }
}

}  // namespace
