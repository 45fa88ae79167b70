// The bit writer over an output sink: when words are stored, how values
// split across words, and for random value sequences that the file holds
// exactly the bits written, most significant first, in big-endian words.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lib/compress/encode/bit_writer.h"
#include "compressor_test_helpers.h"
#include "test_support.h"

namespace {

using compressor_test::bytes;
using compressor_test::hex;

// A bit writer with its sink on a temporary file. Bits wait in two places on their way: in the
// writer's current word until it is stored, then in the sink until it is flushed. flush() empties
// the first and stored() the second, so a test can tell a word still held by the writer from one
// already stored.
struct bit_sink {
    compressor_test::sink_on_tmpfile out = compressor_test::open_sink_on_tmpfile();
    bit_writer writer{0, 0};
    lzh8_error error{};

    bool write(std::uint32_t value, std::int32_t count) { return write_bits(*out.sink, writer, value, count, error); }
    // A failed ASSERT leaves just this helper, not the test that called it.
    void flush() { ASSERT_TRUE(flush_bits(*out.sink, writer, error)) << error.message; }
    lzh8::file_offset offset() const { return out.sink->position; }
    // What has reached the file once the sink hands over what it holds.
    bytes stored() {
        EXPECT_TRUE(output_flush(*out.sink, error)) << error.message;
        return test_support::stream_contents(out.file.get());
    }
};

TEST(BitWriter, ThirtyTwoSingleBitsStayInTheWordUntilFlushed) {
    const std::uint32_t pattern = 0xC5A3F00F;
    bit_sink sink;
    // The shift brings the wanted bit to the bottom; the higher bits still in the value lie above
    // the count of 1 and are ignored.
    for (int i = 31; i >= 0; --i) sink.write(pattern >> i, 1);
    // The word is full but not yet stored: storing waits for a further bit or for the flush.
    EXPECT_EQ(sink.offset(), 0);
    EXPECT_EQ(sink.stored(), bytes{});
    sink.flush();
    EXPECT_EQ(sink.offset(), 4);
    EXPECT_EQ(hex(sink.stored()), "c5 a3 f0 0f");
}

TEST(BitWriter, ThirtyThirdBitStoresTheFullWordAndStartsTheNext) {
    bit_sink sink;
    for (int i = 0; i < 32; ++i) sink.write(0, 1);
    sink.write(1, 1);
    EXPECT_EQ(sink.offset(), 4);
    EXPECT_EQ(hex(sink.stored()), "00 00 00 00");
    EXPECT_EQ(sink.writer.used, 1);
    sink.flush();
    EXPECT_EQ(sink.offset(), 8);
    EXPECT_EQ(hex(sink.stored()), "00 00 00 00 80 00 00 00");
}

TEST(BitWriter, NineBitsSplitAcrossWordsAtUsedTwentyEight) {
    bit_sink sink;
    // The used bits sit at the low end of the word, so 0x1234567 is written without its last zero
    // digit, and four bits are still free.
    sink.writer = {0x1234567, 28};  // the word 0x12345670 with its 28 bits in use
    sink.write(0x1AB, 9);  // 1101 here, 01011 into the next word
    EXPECT_EQ(sink.offset(), 4);
    EXPECT_EQ(sink.writer.used, 5);
    sink.flush();
    // The four bits 1101 complete the first word as 1234567d. The other five, 01011, stand at the
    // top of the next: 0101 1000 is 58.
    EXPECT_EQ(hex(sink.stored()), "12 34 56 7d 58 00 00 00");
}

TEST(BitWriter, FlushStoresOnlyAWordThatHoldsBits) {
    struct flush_case {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::int32_t>> writes;
        std::string expected;
    };
    // Worked rows: 101 then 1 is 1011, so b; 0xFFFFFFF5 cut to three bits is 101 and 0xFFFFFFFE
    // cut to one is 0, so 1010, a. For the straddling value, 20 zeros leave room for 12 ones, and
    // the other 12 open the second word. An empty write after a full word must not open another,
    // or the flush would add four zero bytes.
    const std::vector<flush_case> cases = {
        {"nothing written", {}, ""},
        {"only empty writes", {{0xFFFFFFFF, 0}, {1, 0}}, ""},
        {"one bit", {{1, 1}}, "80 00 00 00"},
        {"full word", {{0xDEADBEEF, 32}}, "de ad be ef"},
        {"empty write after a full word", {{0xDEADBEEF, 32}, {0xFFFFFFFF, 0}}, "de ad be ef"},
        {"101 then 1", {{5, 3}, {1, 1}}, "b0 00 00 00"},
        {"bits above the count are ignored", {{0xFFFFFFF5, 3}, {0xFFFFFFFE, 1}}, "a0 00 00 00"},
        {"two full words", {{0x01234567, 32}, {0x89ABCDEF, 32}}, "01 23 45 67 89 ab cd ef"},
        {"value straddling a word", {{0, 20}, {0xFFFFFF, 24}}, "00 00 0f ff ff f0 00 00"},
    };
    for (const flush_case& c : cases) {
        SCOPED_TRACE(c.name);
        bit_sink sink;
        for (const auto& [value, count] : c.writes) sink.write(value, count);
        sink.flush();
        const bytes file = sink.stored();
        EXPECT_EQ(hex(file), c.expected);
        EXPECT_EQ(sink.offset(), static_cast<lzh8::file_offset>(file.size()));
    }
}

TEST(BitWriter, MoreThanThirtyTwoBitsIsRefused) {
    bit_sink sink;
    // One more than a word holds. The refusal comes before anything is stored, as the empty file
    // below shows.
    EXPECT_TRUE(compressor_test::failed_with(sink.write(0, 33), sink.error,
                                             "^bit_writer\\.cpp:[0-9]+:write_bits: too many bits\n$"));
    EXPECT_EQ(sink.error.code, LZH8_E_INTERNAL);
    EXPECT_EQ(sink.stored(), bytes{});
}

// Runs longer than one output block, so words are stored across the
// block's own hand-overs, at starting offsets that are not 0.
TEST(BitWriterProperty, RandomWritesGiveExactlyTheBitsWritten) {
    test_support::seeded_random random(977);
    for (int round = 0; round < 12; ++round) {
        const lzh8::file_offset start = 4 * static_cast<lzh8::file_offset>(random.below(5));
        // The first four rounds are short; the others make at least 60000 writes of 16 bits on
        // average, about 120000 bytes.
        const std::uint32_t writes = round < 4 ? 1 + random.below(100) : 60000 + random.below(20000);
        bit_sink sink;
        // Set before the first write, so the file gets a gap in front of the words, which reads
        // back as zeros.
        sink.out.sink->position = start;
        std::vector<bool> expected_bits;
        for (std::uint32_t i = 0; i < writes; ++i) {
            // Counts from 0 to 32, so that empty writes and full words both occur; 33 would be
            // refused.
            const auto count = static_cast<std::int32_t>(random.below(33));
            const auto value = static_cast<std::uint32_t>(random.next());
            sink.write(value, count);
            // The expected bits are kept one by one, highest first, with no notion of words, so
            // the model does not repeat the writer's splitting.
            for (std::int32_t b = count - 1; b >= 0; --b) expected_bits.push_back(((value >> b) & 1) != 0);
        }
        sink.flush();
        bytes expected(static_cast<std::size_t>(start), 0);
        // Rounded up, as the flush fills the last word with zeros: 33 bits take (33 + 31) / 32 = 2
        // words.
        const std::size_t words = (expected_bits.size() + 31) / 32;
        expected.resize(expected.size() + 4 * words, 0);
        // Bit 0 is the top bit of the first byte; bit 9, for example, is mask 0x40 in byte 1.
        for (std::size_t i = 0; i < expected_bits.size(); ++i)
            if (expected_bits[i]) expected[static_cast<std::size_t>(start) + i / 8] |= static_cast<std::uint8_t>(0x80 >> (i % 8));
        if (words == 0) expected.clear();  // nothing stored, so no gap either
        SCOPED_TRACE("round " + std::to_string(round));
        EXPECT_EQ(sink.offset(), start + static_cast<lzh8::file_offset>(4 * words));
        const bytes file = sink.stored();
        // The sizes are checked first, and the contents as one truth value, so a mismatch does not
        // print the whole file.
        ASSERT_EQ(file.size(), expected.size());
        EXPECT_TRUE(file == expected) << "the stored bits differ";
    }
}

}  // namespace
