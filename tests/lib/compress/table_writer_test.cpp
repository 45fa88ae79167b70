// The table stage: both table sections byte for byte for the tokens of the
// fixture streams (tests/fixtures) and of two literals, the largest
// sections, and for random token arrays that a reader of the written
// sections decodes every code to its symbol.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "lib/compress/encode/table_writer.h"
#include "compressor_test_helpers.h"
#include "test_support.h"
#include "token_records.h"

namespace {

using compressor_test::bytes;
using compressor_test::code_of;
using compressor_test::hex;
using compressor_test::parse_section;
using compressor_test::parsed_section;
using compressor_test::walk_code;

// A literal's distance field is left unset by the parser; junk there must
// not count for anything.
lzss_token literal(std::uint8_t byte) { return {0, byte, 0xFFFF}; }
// Stores the length less 3 and the distance less 1, so that 258 fits a byte and 65536 fits 16
// bits: reference(9, 3) holds the value 6 and the distance field 2.
lzss_token reference(int length, int distance) {
    return {1, static_cast<std::uint8_t>(length - 3), static_cast<std::uint16_t>(distance - 1)};
}

// A record that shows whether the stage wrote to it; produce fills both code arrays with it
// beforehand.
constexpr huff_code untouched{0xEEEE, 0xDEADBEEF};
const bytes header_bytes = {0x40, 0x99, 0x88, 0x77};

struct produced {
    bytes file;  // everything in the file, the header bytes at 0..3 included
    lzh8::file_offset offset_after = 0;
    // 512 records for 256 literals and 256 lengths. The displen array has 32, although the widths
    // used as its symbols stop at 16.
    std::vector<huff_code> length_codes = std::vector<huff_code>(512, untouched);
    std::vector<huff_code> displen_codes = std::vector<huff_code>(32, untouched);
};

// Runs the table stage behind a 4-byte header already in the file, the way
// the driver does, and reads the file back without any further flush: the
// stage itself must have handed everything to the file.
produced produce(const std::vector<lzss_token>& tokens) {
    compressor_test::sink_on_tmpfile out = compressor_test::open_sink_on_tmpfile();
    std::fwrite(header_bytes.data(), 1, header_bytes.size(), out.file.get());
    // Moves the header out of stdio's buffer and into the file before the stage starts writing.
    std::fflush(out.file.get());
    produced result;
    // The header did not go through the sink, so its position is set by hand. The position
    // afterwards then counts from the start of the file.
    out.sink->position = 4;
    lzh8_error error{};
    token_stream stream;
    test_support::append_records(stream, tokens);
    // EXPECT and not ASSERT, since a fatal assertion can't be used in a function that returns a
    // value.
    EXPECT_TRUE(LZH8_Huff_produce_encodings(stream, result.length_codes.data(), result.displen_codes.data(),
                                            *out.sink, error))
        << error.message;
    result.offset_after = out.sink->position;
    result.file = test_support::stream_contents(out.file.get());
    return result;
}

// Cuts both ends to the data, the upper one first, so that a file that is too short fails the
// comparison instead of being read past its end: of 6 bytes, slice(4, 12) gives the last 2 and
// slice(12, 16) none.
bytes slice(const bytes& data, std::size_t from, std::size_t to) {
    if (to > data.size()) to = data.size();
    if (from > to) from = to;
    return {data.begin() + static_cast<std::ptrdiff_t>(from), data.begin() + static_cast<std::ptrdiff_t>(to)};
}

struct section_case {
    const char* name;
    std::vector<lzss_token> tokens;
    bytes length_section;
    bytes displen_section;
    // Each pair is a symbol and its code written out as binary digits. Symbols that are not listed
    // must have no code.
    std::vector<std::pair<int, std::string>> length_codes;
    std::vector<std::pair<int, std::string>> displen_codes;
};

TEST(TableWriterExact, SectionsByteForByte) {
    const std::vector<section_case> cases = {
        {"no tokens (empty.lzh8)", {}, {0, 0, 0, 0}, {0, 0, 0, 0}, {}, {}},
        {"the one literal 0x41 (byte_41.lzh8)",
         {literal(0x41)},
         {0x01, 0x00, 0xc0, 0x10, 0x48, 0x20, 0x00, 0x00},
         {0, 0, 0, 0},
         {{0x41, "1"}},
         {}},
        // b, the rarer, is the bit-0 leaf: entries 0x180, 0x62, 0x61 behind
        // the 16 free bits.
        {"only literals a and b",
         {literal('a'), literal('b'), literal('a')},
         {0x01, 0x00, 0xc0, 0x18, 0x8c, 0x20, 0x00, 0x00},
         {0, 0, 0, 0},
         {{'b', "0"}, {'a', "1"}},
         {}},
        {"the tokens of abcabcabcabc.lzh8",
         {literal('a'), literal('b'), literal('c'), reference(9, 3)},
         {0x02, 0x00, 0x00, 0x60, 0x30, 0x26, 0x13, 0x11, 0x8e, 0x0c, 0x00, 0x00},
         {0x00, 0xc0, 0x84, 0x00},
         {{'a', "00"}, {'b', "01"}, {'c', "10"}, {262, "11"}},
         {{2, "1"}}},
    };
    for (const section_case& c : cases) {
        SCOPED_TRACE(c.name);
        const produced result = produce(c.tokens);
        // The displen section follows the length section directly and ends the file: for the
        // abcabcabcabc tokens that is 4 + 12 + 4 = 20.
        const std::size_t end = 4 + c.length_section.size() + c.displen_section.size();
        EXPECT_EQ(slice(result.file, 0, 4), header_bytes) << "the header was overwritten";
        EXPECT_EQ(hex(slice(result.file, 4, 4 + c.length_section.size())), hex(c.length_section));
        EXPECT_EQ(hex(slice(result.file, 4 + c.length_section.size(), end)), hex(c.displen_section));
        EXPECT_EQ(result.file.size(), end);
        EXPECT_EQ(result.offset_after, static_cast<lzh8::file_offset>(end));

        // Gathers the symbols that have an expected code, so that the loops further down can check
        // all the others.
        std::set<int> coded_length;
        for (const auto& [symbol, text] : c.length_codes) {
            SCOPED_TRACE("length symbol " + std::to_string(symbol));
            coded_length.insert(symbol);
            EXPECT_EQ(result.length_codes[static_cast<std::size_t>(symbol)].length, code_of(text).length);
            EXPECT_EQ(result.length_codes[static_cast<std::size_t>(symbol)].bits, code_of(text).bits);
        }
        std::set<int> coded_displen;
        for (const auto& [symbol, text] : c.displen_codes) {
            SCOPED_TRACE("displen symbol " + std::to_string(symbol));
            coded_displen.insert(symbol);
            EXPECT_EQ(result.displen_codes[static_cast<std::size_t>(symbol)].length, code_of(text).length);
            EXPECT_EQ(result.displen_codes[static_cast<std::size_t>(symbol)].bits, code_of(text).bits);
        }
        // Symbols that do not occur keep their records.
        for (int s = 0; s < 512; ++s) {
            if (coded_length.count(s) != 0) continue;
            EXPECT_EQ(result.length_codes[static_cast<std::size_t>(s)].bits, untouched.bits) << "length symbol " << s;
        }
        for (int s = 0; s < 32; ++s) {
            if (coded_displen.count(s) != 0) continue;
            EXPECT_EQ(result.displen_codes[static_cast<std::size_t>(s)].bits, untouched.bits) << "displen symbol " << s;
        }
    }
}

// What the written sections must give a reader for these tokens: section
// lengths that follow from the number of symbols, zero padding after the
// entries, and every code reaching its symbol.
void check_sections(const std::vector<lzss_token>& tokens, const produced& result) {
    std::set<int> length_symbols;
    std::set<int> displen_symbols;
    for (const lzss_token& t : tokens) {
        // Literals take symbols 0 to 255 and references 256 plus the stored length, so a length of
        // 9 is symbol 262.
        length_symbols.insert((t.kind != 0 ? 256 : 0) + t.value);
        if (t.kind != 0) {
            // The displen symbol is the number of significant bits in the distance field: 0 for
            // field 0, 2 for field 2, 16 for 65535. Only references are counted, which keeps a
            // literal's junk distance out of the set.
            int width = 0;
            for (unsigned v = t.distance; v != 0; v >>= 1) ++width;
            displen_symbols.insert(width);
        }
    }
    std::size_t start = 4;
    const struct {
        const char* name;
        const std::set<int>& symbols;
        const compressor_test::table_shape& shape;
        const std::vector<huff_code>& codes;
    } tables[] = {{"length table", length_symbols, compressor_test::length_shape, result.length_codes},
                  {"displen table", displen_symbols, compressor_test::displen_shape, result.displen_codes}};
    for (const auto& table : tables) {
        SCOPED_TRACE(table.name);
        const parsed_section section = parse_section(result.file, start, table.shape);
        const std::size_t u = table.symbols.size();
        // Entry 0 is not stored. A tree with u leaves has 2u - 1 nodes and one entry for each, so
        // 4 symbols take 7 entries. A single symbol takes 3, as its table is laid out with two
        // leaves that both hold it.
        const std::size_t stored = u == 0 ? 0 : u == 1 ? 3 : 2 * u - 1;  // entries 1..
        const std::size_t bits = 8 * static_cast<std::size_t>(table.shape.field_bytes) +
                                 stored * static_cast<std::size_t>(table.shape.entry_bits);
        // The field and the entries are rounded up to whole 32-bit words, so 33 bits would take 8
        // bytes. With no symbols the section is still one word.
        EXPECT_EQ(section.section_bytes, u == 0 ? 4 : (bits + 31) / 32 * 4);
        for (std::size_t i = stored + 1; i < section.entries.size(); ++i)
            EXPECT_EQ(section.entries[i], 0u) << "padding entry " << i;
        // The walk is given stored + 1 as the number of entries because entry 0 counts as one,
        // though it is not in the file.
        for (const int s : table.symbols) {
            const huff_code& code = table.codes[static_cast<std::size_t>(s)];
            EXPECT_EQ(walk_code(section.entries, static_cast<int>(stored + 1), table.shape.offset_bits, code.bits,
                                code.length),
                      s)
                << "symbol " << s;
        }
        // The second section can only be found from the size of the first, so the order of the
        // tables above must be that of the file.
        start += section.section_bytes;
    }
    EXPECT_EQ(result.offset_after, static_cast<lzh8::file_offset>(start));
    EXPECT_EQ(result.file.size(), start);
}

TEST(TableWriterLargest, AllFiveHundredTwelveSymbols) {
    std::vector<lzss_token> tokens;
    for (int b = 0; b < 256; ++b) tokens.push_back(literal(static_cast<std::uint8_t>(b)));
    // Lengths 3 to 258 are stored as 0 to 255 and fill symbols 256 to 511. The distance stays the
    // same throughout, so the displen table gets the single symbol 3 and check_sections also
    // covers its one-symbol case.
    for (int length = 3; length <= 258; ++length) tokens.push_back(reference(length, 7));
    const produced result = produce(tokens);
    const parsed_section section = parse_section(result.file, 4, compressor_test::length_shape);
    // The field is one less than the number of 4-byte words in the section, here 289.
    EXPECT_EQ(section.field, 288u);
    EXPECT_EQ(section.section_bytes, 289u * 4);
    check_sections(tokens, result);
}

TEST(TableWriterLargest, AllSeventeenDisplens) {
    std::vector<lzss_token> tokens = {literal('x')};
    // Distance 1 is stored as field 0, which has width 0. The loop below can't produce it, as its
    // shift needs a width of at least 1.
    tokens.push_back(reference(3, 1));
    // Takes the smallest field of each width: width 16 gives distance 32769, stored as 32768.
    for (int width = 1; width <= 16; ++width) tokens.push_back(reference(4, (1 << (width - 1)) + 1));
    const produced result = produce(tokens);
    const parsed_section length = parse_section(result.file, 4, compressor_test::length_shape);
    const parsed_section displen = parse_section(result.file, 4 + length.section_bytes, compressor_test::displen_shape);
    EXPECT_EQ(displen.field, 5u);
    EXPECT_EQ(displen.section_bytes, 24u);
    check_sections(tokens, result);
}

TEST(TableWriterProperty, RandomTokensGiveReadableSections) {
    test_support::seeded_random random(1102);
    for (int round = 0; round < 150; ++round) {
        std::vector<lzss_token> tokens;
        // Every tenth round has at most 4 tokens, so that empty and one-symbol tables can come up
        // as well.
        const std::uint32_t count = random.below(round % 10 == 0 ? 5 : 3000);
        // Runs from 0, references only, to 100, literals only, so either kind may be absent from a
        // round.
        const std::uint32_t literal_share = random.below(101);
        const std::uint32_t alphabet = 1 + random.below(256);
        for (std::uint32_t i = 0; i < count; ++i) {
            if (random.below(100) < literal_share) {
                tokens.push_back(literal(static_cast<std::uint8_t>(random.below(alphabet))));
            } else {
                // Draws the width first and then a field of that width. Drawing the distance
                // evenly would make the narrow widths very rare.
                const int width = static_cast<int>(random.below(17));
                // The top bit is set and the bits below it are random: width 4 gives 8 to 15.
                // Width 0 is handled apart, since it would shift by -1.
                const int field = width == 0 ? 0 : (1 << (width - 1)) + static_cast<int>(random.below(1u << (width - 1)));
                // About half of the references draw from the 8 shortest lengths, which makes the
                // symbol counts uneven. The + 1 is taken off again in reference().
                tokens.push_back(reference(3 + static_cast<int>(random.below(random.below(2) == 0 ? 8 : 256)), field + 1));
            }
        }
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(tokens.size()) + " tokens");
        check_sections(tokens, produce(tokens));
        // Failed EXPECTs don't end the test by themselves. Stopping here leaves the report with
        // the first bad round only.
        if (testing::Test::HasFailure()) return;
    }
}

}  // namespace
