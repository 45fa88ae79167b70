// Streams that vorunpack must decode: the fixtures (tests/fixtures:
// abcabcabcabc.lzh8, byte_41.lzh8 and empty.lzh8), and hand-built streams
// for the parts of the format that those never reach.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "stream_builder.h"
#include "unpack_helpers.h"

namespace {

using test_support::bytes;
using test_support::concat;
using test_support::displen_table_section;
using test_support::length_table_section;
using test_support::long_header;
using test_support::short_header;
using test_support::token_bits;
using test_support::to_bytes;
using namespace test_support;
using test_support::row_name;

// The builder is what the hand-built streams below rest on, so it must lay
// out the three fixtures byte for byte.
TEST(StreamBuilder, ReproducesTheFixtures) {
    const length_table abc_lengths{{0x000, 0x180, 0x181, 0x61, 0x62, 0x63, 0x106},
                                   {{'a', "00"}, {'b', "01"}, {'c', "10"}, {262, "11"}}};
    token_bits abc(abc_lengths.codes, one_displen(2).codes);
    for (const char c : std::string("abc")) abc.literal(static_cast<std::uint8_t>(c));
    abc.copy(9, 3);
    EXPECT_EQ(abc.decoded(), to_bytes("abcabcabcabc"));
    EXPECT_EQ(abc.bits().bit_count(), 10u);
    EXPECT_EQ(assemble(short_header(12), abc_lengths, one_displen(2), abc), fixture("abcabcabcabc.lzh8"));

    token_bits single(one_length_symbol(0x41).codes, {});
    single.literal(0x41);
    EXPECT_EQ(assemble(short_header(1), one_length_symbol(0x41), {}, single), fixture("byte_41.lzh8"));

    EXPECT_EQ(concat({long_header(0), length_table_section({}), displen_table_section({})}), fixture("empty.lzh8"));
}

// Six displens need 11 entries: 8 + 55 bits, so the section is two words and
// e[11] lies in bits 58..62, inside the last byte.
TEST(StreamBuilder, SixDisplensFillTwoWords) {
    EXPECT_EQ(displen_table_section(six_displens().entries),
              (bytes{0x01, 0x06, 0x22, 0x00, 0x8A, 0x05, 0xC2, 0x60}));
}

struct decode_case {
    bytes input;
    bytes expected;
};

struct decode_row {
    const char* name;
    decode_case (*build)();
};

bytes with_trailing_bytes(const bytes& stream) {
    return concat({stream, bytes(7, 0xFF), stream});
}

// "ab" followed by back-references of 258 bytes at distance 2 (displen 1),
// the last one cut at `size`: "abab..." of exactly `size` bytes. The tokens
// are written raw, since tracking their output would cost more than decoding
// it for sizes near 16 MiB.
decode_case alternating(const bytes& header, std::uint32_t size) {
    token_bits tokens(four_symbol_lengths().codes, six_displens().codes);
    tokens.literal('a');
    tokens.literal('b');
    for (std::uint32_t produced = 2; produced < size; produced += 258) {
        tokens.length_symbol(511);
        tokens.displen_symbol(1);
    }
    bytes expected(size);
    for (std::uint32_t i = 0; i < size; ++i) expected[i] = i % 2 == 0 ? 'a' : 'b';
    return {assemble(header, four_symbol_lengths(), six_displens(), tokens), expected};
}

// a, b, then a 3-byte copy at distance 2: "ababa".
token_bits ababa_tokens() {
    token_bits tokens(four_symbol_lengths().codes, six_displens().codes);
    tokens.literal('a');
    tokens.literal('b');
    tokens.copy(3, 2);
    return tokens;
}

// The length table padded to `length_words` and the displen table to
// `displen_words`, around the "ababa" tokens.
decode_case padded_sections(std::size_t length_words, std::size_t displen_words) {
    const token_bits tokens = ababa_tokens();
    return {concat({short_header(5), length_table_section(four_symbol_lengths().entries, length_words),
                    displen_table_section(six_displens().entries, displen_words), tokens.bits().to_bytes(4)}),
            to_bytes("ababa")};
}

const decode_row decode_rows[] = {
    {"FixtureAbcabcabcabc", [] { return decode_case{fixture("abcabcabcabc.lzh8"), to_bytes("abcabcabcabc")}; }},
    {"FixtureByte41", [] { return decode_case{fixture("byte_41.lzh8"), bytes{0x41}}; }},
    {"FixtureEmpty", [] { return decode_case{fixture("empty.lzh8"), bytes{}}; }},
    // Nothing behind the last token is read: not the rest of its word, not
    // further bytes.
    {"TrailingBytesAfterAbc",
     [] { return decode_case{with_trailing_bytes(fixture("abcabcabcabc.lzh8")), to_bytes("abcabcabcabc")}; }},
    {"TrailingBytesAfterSingleByte",
     [] { return decode_case{with_trailing_bytes(fixture("byte_41.lzh8")), bytes{0x41}}; }},
    {"TrailingBytesAfterEmpty", [] { return decode_case{with_trailing_bytes(fixture("empty.lzh8")), bytes{}}; }},
    // A zero 24-bit field selects the long form whatever size follows.
    {"LongHeaderWithSmallSize",
     [] {
         const token_bits tokens = ababa_tokens();
         return decode_case{assemble(long_header(5), four_symbol_lengths(), six_displens(), tokens), to_bytes("ababa")};
     }},
    {"ShortHeaderWithTheSameTokens",
     [] {
         const token_bits tokens = ababa_tokens();
         return decode_case{assemble(short_header(5), four_symbol_lengths(), six_displens(), tokens), to_bytes("ababa")};
     }},
    // All three bytes of the short size count, least significant first.
    {"ShortHeaderThreeByteSize", [] { return alternating(short_header(0x010203), 0x010203); }},
    {"LongHeaderThreeByteSize", [] { return alternating(long_header(0x010203), 0x010203); }},
    // The size, not the stream, ends decoding: when it asks for more, the
    // zero bits after the last token decode as the code 00, 'a'.
    {"ZeroPaddingDecodesWhenSizeAsksForMore",
     [] {
         bytes stream = fixture("abcabcabcabc.lzh8");
         stream[1] = 16;
         return decode_case{stream, to_bytes("abcabcabcabcaaaa")};
     }},
    // In a one-symbol table the bit 0 leads to the symbol as well as the bit 1.
    {"OneSymbolTableEitherBit",
     [] {
         token_bits tokens(one_length_symbol('A').codes, {});
         tokens.bits(0b010, 3);
         return decode_case{assemble(short_header(3), one_length_symbol('A'), {}, tokens), to_bytes("AAA")};
     }},
    {"LengthSymbols511And256",
     [] {
         token_bits tokens(four_symbol_lengths().codes, six_displens().codes);
         tokens.literal('a');
         tokens.literal('b');
         tokens.copy(258, 2);
         tokens.copy(3, 1);
         tokens.literal('a');
         bytes expected = to_bytes("ab");
         for (int i = 0; i < 129; ++i) expected.insert(expected.end(), {'a', 'b'});
         expected.insert(expected.end(), {'b', 'b', 'b', 'a'});
         EXPECT_EQ(tokens.decoded(), expected);
         return decode_case{assemble(short_header(264), four_symbol_lengths(), six_displens(), tokens), expected};
     }},
    // Distance 1, length 258: each copied byte is the one just written.
    {"OverlapDistanceOne",
     [] {
         token_bits tokens(four_symbol_lengths().codes, six_displens().codes);
         tokens.literal('a');
         tokens.literal('b');
         tokens.copy(258, 1);
         bytes expected = to_bytes("ab");
         expected.insert(expected.end(), 258, 'b');
         return decode_case{assemble(short_header(260), four_symbol_lengths(), six_displens(), tokens), expected};
     }},
    // The copy stops at the decoded size and decoding ends there: the token
    // bits fill exactly one byte and the stream ends with it, so any further
    // read would fail.
    {"CopyCutAtDecodedSize",
     [] {
         token_bits tokens(four_symbol_lengths().codes, six_displens().codes);
         tokens.literal('a');
         tokens.literal('b');
         tokens.copy(258, 2);
         EXPECT_EQ(tokens.bits().bit_count(), 8u);
         bytes expected = tokens.decoded();
         expected.resize(102);
         return decode_case{concat({short_header(102), length_table_section(four_symbol_lengths().entries),
                                    displen_table_section(six_displens().entries), tokens.bits().to_bytes()}),
                            expected};
     }},
    // Displens 0 and 1 are followed directly by the next token's code.
    {"DisplensZeroAndOneTakeNoExtraBits",
     [] {
         token_bits tokens(four_symbol_lengths().codes, six_displens().codes);
         tokens.literal('a');
         tokens.literal('b');
         tokens.copy(3, 2);
         tokens.literal('b');
         tokens.copy(3, 1);
         tokens.literal('a');
         tokens.copy(3, 2);
         tokens.literal('b');
         EXPECT_EQ(tokens.decoded(), to_bytes("abababbbbababb"));
         return decode_case{assemble(short_header(14), four_symbol_lengths(), six_displens(), tokens),
                            to_bytes("abababbbbababb")};
     }},
    // distance - 1 is kept in 16 bits: displen 17 shifts its leading one out,
    // so 16 extra bits 0x0001 give distance 2.
    {"DisplenAbove16KeepsSixteenBits",
     [] {
         token_bits tokens(four_symbol_lengths().codes, one_displen(17).codes);
         tokens.literal('a');
         tokens.literal('b');
         tokens.length_symbol(256);
         tokens.displen_symbol(17);
         tokens.bits(0x0001, 16);
         return decode_case{assemble(short_header(5), four_symbol_lengths(), one_displen(17), tokens), to_bytes("ababa")};
     }},
    // Every displen of the six-displen table at the smallest and largest
    // distance it covers and some between, over 65536 pseudo-random literals
    // so that any other distance copies other bytes. The first copy names
    // distance 65536 with exactly 65536 bytes behind it; displen 16 uses the
    // table's last entry.
    {"DistancesOfEveryDisplen",
     [] {
         token_bits tokens(four_symbol_lengths().codes, six_displens().codes);
         test_support::seeded_random random(0x5eed);
         for (int i = 0; i < 65536; ++i) tokens.literal(random.below(2) == 0 ? 'a' : 'b');
         const unsigned distances[] = {65536, 1, 2, 3, 4, 17, 25, 32, 257, 300, 512, 32769, 50000, 65535, 65536};
         bool long_copy = true;
         for (const unsigned distance : distances) {
             tokens.copy(long_copy ? 258 : 3, distance);
             long_copy = !long_copy;
         }
         const auto size = static_cast<std::uint32_t>(tokens.decoded().size());
         return decode_case{assemble(short_header(size), four_symbol_lengths(), six_displens(), tokens),
                            tokens.decoded()};
     }},
    {"LengthWalkToLastSlot",
     [] {
         token_bits tokens(deepest_lengths().codes, {});
         tokens.literal('Z');
         return decode_case{assemble(short_header(1), deepest_lengths(), {}, tokens), to_bytes("Z")};
     }},
    {"DisplenWalkToLastSlot",
     [] {
         token_bits tokens(four_symbol_lengths().codes, deepest_displens().codes);
         tokens.literal('a');
         tokens.copy(3, 1);
         return decode_case{assemble(short_header(4), four_symbol_lengths(), deepest_displens(), tokens), to_bytes("aaaa")};
     }},
    // A section may be longer than its entries; the next one starts behind
    // the whole section, up to the largest length each field can state.
    {"LengthSectionLongerThanEntries", [] { return padded_sections(5, 0); }},
    {"LengthSectionFieldFFFF", [] { return padded_sections(65536, 0); }},
    {"DisplenSectionLongerThanEntries", [] { return padded_sections(0, 3); }},
    {"DisplenSectionFieldFF", [] { return padded_sections(0, 256); }},
};

class Decodes : public testing::TestWithParam<decode_row> {};

TEST_P(Decodes, ToExactlyTheDecodedBytes) {
    const decode_case c = GetParam().build();
    expect_decoded(unpack(c.input), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Streams, Decodes, testing::ValuesIn(decode_rows),
                         row_name{});

// The largest short size and the smallest size that needs the long form,
// whose fourth size byte is the only one set.
TEST(DecodesLargeSizes, AtTheHeaderFormBoundary) {
    for (const auto& [header, size] : {std::pair{short_header(0xFFFFFF), 0xFFFFFFu},
                                       std::pair{long_header(0x1000000), 0x1000000u}}) {
        SCOPED_TRACE(size);
        const decode_case c = alternating(header, size);
        expect_decoded(unpack(c.input), c.expected);
    }
}

}  // namespace
