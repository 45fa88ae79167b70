// Inputs that vorunpack must refuse: too short, not LZH8, cut anywhere, or
// with tables and distances that no compressor writes. Every such run ends
// with one report, status 1 and an empty output file, since nothing is
// written before the whole content is decoded.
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
using namespace test_support;
using test_support::row_name;

struct failure_case {
    bytes input;
    std::string report;
};

struct failure_row {
    const char* name;
    failure_case (*build)();
};

bytes with_type_byte(std::uint8_t type) {
    bytes stream = fixture("abcabcabcabc.lzh8");
    stream[0] = type;
    return stream;
}

// A length table whose root's bit-1 child e[3] is a node with pair offset 3:
// its children would be e[10] and e[11], but the two-word section holds only
// e[1] to e[5]. The code 00 is the literal 'a'.
length_table root_child_past_entries() { return {{0x000, 0x180, 0x003, 'a', 'b'}, {{'a', "00"}}}; }

const failure_row failure_rows[] = {
    // The first read takes the whole 32-bit type word, so anything shorter
    // ends there, even a file that begins with 0x40.
    {"EmptyInput", [] { return failure_case{{}, eof_report("get_32_le")}; }},
    {"OneByte", [] { return failure_case{{0x40}, eof_report("get_32_le")}; }},
    {"TwoBytes", [] { return failure_case{{0x40, 0x0c}, eof_report("get_32_le")}; }},
    {"ThreeBytes", [] { return failure_case{{0x40, 0x0c, 0x00}, eof_report("get_32_le")}; }},
    // The type is the whole low byte, not a bit of it.
    {"TypeByte10", [] { return failure_case{with_type_byte(0x10), decoder_report("not LZH8")}; }},
    {"TypeByte41", [] { return failure_case{with_type_byte(0x41), decoder_report("not LZH8")}; }},
    {"TypeByteC0", [] { return failure_case{with_type_byte(0xC0), decoder_report("not LZH8")}; }},
    {"FourZeroBytes", [] { return failure_case{{0, 0, 0, 0}, decoder_report("not LZH8")}; }},
    {"LongHeaderWithoutSize", [] { return failure_case{{0x40, 0, 0, 0}, eof_report("get_32_le")}; }},
    {"LongHeaderCutInsideSize",
     [] { return failure_case{{0x40, 0, 0, 0, 5, 0, 0}, eof_report("get_32_le")}; }},
    // Size 0 still reads both tables.
    {"SizeZeroHeaderOnly", [] { return failure_case{long_header(0), eof_report("get_16_le")}; }},
    {"SizeZeroWithoutDisplenTable",
     [] { return failure_case{concat({long_header(0), length_table_section({})}), eof_report("get_byte")}; }},
    // Size 16 over the 12-byte example: the rest of its last token byte gives
    // three more 'a', the fourth needs the byte that the cut removed.
    {"TokenBitsEndBeforeDecodedSize",
     [] {
         bytes stream = fixture("abcabcabcabc.lzh8");
         stream[1] = 16;
         stream.resize(22);
         return failure_case{stream, eof_report("get_byte")};
     }},
    // A one-word length section holds only e[1].
    {"LengthRootNodeAlone",
     [] {
         return failure_case{concat({short_header(1), length_table_section({0x000}), displen_table_section({}),
                                     bytes{0x00, 0, 0, 0}}),
                             decoder_report("corrupt length table")};
     }},
    {"LengthRootLeavesOutsideSection",
     [] {
         return failure_case{concat({short_header(1), length_table_section({0x180}), displen_table_section({}),
                                     bytes{0x80, 0, 0, 0}}),
                             decoder_report("corrupt length table")};
     }},
    // The literal comes first, so the report also shows that nothing decoded
    // before the fault reaches the output.
    {"LengthNodeOffsetPastEntries",
     [] {
         token_bits tokens(root_child_past_entries().codes, {});
         tokens.literal('a');
         tokens.bits(0b10, 2);
         return failure_case{assemble(short_header(2), root_child_past_entries(), {}, tokens),
                             decoder_report("corrupt length table")};
     }},
    {"LengthWalkPastLastSlot",
     [] {
         token_bits tokens(deepest_lengths().codes, {});
         tokens.bits(0b0000, 4);
         return failure_case{assemble(short_header(1), deepest_lengths(), {}, tokens),
                             decoder_report("corrupt length table")};
     }},
    // A one-word displen section holds e[1] to e[4]; an offset of 3 leads to
    // e[8] and e[9].
    {"DisplenNodeOffsetPastEntries",
     [] {
         const displen_table displens{{0x03}, {}};
         token_bits tokens(four_symbol_lengths().codes, {});
         tokens.literal('a');
         tokens.length_symbol(256);
         tokens.bits(0, 1);
         return failure_case{assemble(short_header(4), four_symbol_lengths(), displens, tokens),
                             decoder_report("corrupt displen table")};
     }},
    {"DisplenWalkPastLastSlot",
     [] {
         token_bits tokens(four_symbol_lengths().codes, {});
         tokens.literal('a');
         tokens.length_symbol(256);
         tokens.bits(0b0000, 4);
         return failure_case{assemble(short_header(4), four_symbol_lengths(), deepest_displens(), tokens),
                             decoder_report("corrupt displen table")};
     }},
    {"BackReferenceFirst",
     [] {
         token_bits tokens(four_symbol_lengths().codes, one_displen(0).codes);
         tokens.length_symbol(256);
         tokens.displen_symbol(0);
         return failure_case{assemble(short_header(3), four_symbol_lengths(), one_displen(0), tokens),
                             decoder_report("distance beyond start of output")};
     }},
    // Two bytes produced, distance 3 (displen 2, extra bit 0).
    {"DistanceOnePastStart",
     [] {
         token_bits tokens(four_symbol_lengths().codes, six_displens().codes);
         tokens.literal('a');
         tokens.literal('b');
         tokens.length_symbol(256);
         tokens.displen_symbol(2);
         tokens.bits(0, 1);
         return failure_case{assemble(short_header(5), four_symbol_lengths(), six_displens(), tokens),
                             decoder_report("distance beyond start of output")};
     }},
    // Distance 65536 (displen 16, fifteen ones) with 65535 bytes produced.
    {"LargestDistanceOneByteShort",
     [] {
         token_bits tokens(four_symbol_lengths().codes, six_displens().codes);
         tokens.literal('a');
         for (int i = 0; i < 254; ++i) tokens.copy(258, 1);
         tokens.literal('a');
         tokens.literal('a');
         EXPECT_EQ(tokens.decoded().size(), 65535u);
         tokens.length_symbol(256);
         tokens.displen_symbol(16);
         tokens.bits(0x7FFF, 15);
         return failure_case{assemble(short_header(65538), four_symbol_lengths(), six_displens(), tokens),
                             decoder_report("distance beyond start of output")};
     }},
};

class Refuses : public testing::TestWithParam<failure_row> {};

TEST_P(Refuses, WithItsReportAndAnEmptyOutput) {
    const failure_case c = GetParam().build();
    expect_failed(unpack(c.input), c.report);
}

INSTANTIATE_TEST_SUITE_P(Inputs, Refuses, testing::ValuesIn(failure_rows),
                         row_name{});

// Where the decoder's reads end, in the order it makes them, and which read
// function reports when the input stops before that end. Worked out from the
// layout: the header word(s), the 16-bit length field, the bytes that hold
// the length table's whole entries, the displen field byte, the bytes of its
// whole entries, then one byte per 8 token bits as the tokens need them.
struct planned_read {
    std::size_t end;
    const char* function;
};

std::vector<planned_read> read_plan(const bytes& stream, std::size_t token_bits) {
    std::vector<planned_read> plan{{4, "get_32_le"}};
    const std::uint32_t short_size = stream[1] | stream[2] << 8 | stream[3] << 16;
    std::size_t header = 4;
    std::uint32_t size = short_size;
    if (short_size == 0) {
        plan.push_back({8, "get_32_le"});
        header = 8;
        size = stream[4] | stream[5] << 8 | stream[6] << 16 | static_cast<std::uint32_t>(stream[7]) << 24;
    }
    plan.push_back({header + 2, "get_16_le"});
    const std::size_t length_section = (std::size_t{stream[header]} + (std::size_t{stream[header + 1]} << 8) + 1) * 4;
    const std::size_t length_entries = std::min<std::size_t>(8 * (length_section - 2) / 9, 1023);
    for (std::size_t i = 0; i < (9 * length_entries + 7) / 8; ++i) plan.push_back({header + 2 + i + 1, "get_byte"});
    const std::size_t displen_start = header + length_section;
    plan.push_back({displen_start + 1, "get_byte"});
    const std::size_t displen_section = (std::size_t{stream[displen_start]} + 1) * 4;
    const std::size_t displen_entries = std::min<std::size_t>(8 * (displen_section - 1) / 5, 63);
    for (std::size_t i = 0; i < (5 * displen_entries + 7) / 8; ++i)
        plan.push_back({displen_start + 1 + i + 1, "get_byte"});
    if (size != 0) {
        const std::size_t tokens = displen_start + displen_section;
        for (std::size_t i = 0; i < (token_bits + 7) / 8; ++i) plan.push_back({tokens + i + 1, "get_byte"});
    }
    return plan;
}

struct cut_stream {
    bytes stream;
    std::size_t token_bits;
    bytes decoded;
};

struct cut_row {
    const char* name;
    cut_stream (*build)();
};

const cut_row cut_rows[] = {
    {"Empty", [] { return cut_stream{fixture("empty.lzh8"), 0, {}}; }},
    {"SingleByte", [] { return cut_stream{fixture("byte_41.lzh8"), 1, {0x41}}; }},
    {"Abc", [] { return cut_stream{fixture("abcabcabcabc.lzh8"), 10, test_support::to_bytes("abcabcabcabc")}; }},
    // Long header, both sections longer than their entries, and back-references
    // with and without extra bits over three token bytes.
    {"LongHeaderPaddedSections",
     [] {
         token_bits tokens(four_symbol_lengths().codes, six_displens().codes);
         tokens.literal('a');
         tokens.literal('b');
         tokens.copy(3, 2);
         tokens.literal('b');
         tokens.copy(3, 1);
         tokens.literal('a');
         tokens.copy(258, 4);
         const auto size = static_cast<std::uint32_t>(tokens.decoded().size());
         return cut_stream{concat({long_header(size), length_table_section(four_symbol_lengths().entries, 5),
                                   displen_table_section(six_displens().entries, 3), tokens.bits().to_bytes(4)}),
                           tokens.bits().bit_count(), tokens.decoded()};
     }},
};

class Cut : public testing::TestWithParam<cut_row> {};

// Every prefix of the stream fails at the first read it cannot satisfy, or
// decodes in full when the cut only removes bits that are never read.
TEST_P(Cut, AtEveryByte) {
    const cut_stream c = GetParam().build();
    const std::vector<planned_read> plan = read_plan(c.stream, c.token_bits);
    expect_decoded(unpack(c.stream), c.decoded);
    for (std::size_t length = 0; length < c.stream.size(); ++length) {
        SCOPED_TRACE("prefix of " + std::to_string(length) + " bytes");
        const bytes prefix(c.stream.begin(), c.stream.begin() + static_cast<std::ptrdiff_t>(length));
        const unpack_run run = unpack(prefix);
        const char* missing = nullptr;
        for (const planned_read& read : plan) {
            if (read.end > length) {
                missing = read.function;
                break;
            }
        }
        if (missing == nullptr) {
            expect_decoded(run, c.decoded);
        } else {
            expect_failed(run, eof_report(missing));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Streams, Cut, testing::ValuesIn(cut_rows),
                         row_name{});

}  // namespace
