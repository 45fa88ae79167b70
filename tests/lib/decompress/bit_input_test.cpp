// The bit input: bits taken most significant first from the bytes in
// order, refills within a block and across block edges, zero bits past
// the end of the input with the overrun told apart exactly at the last
// bit, and a failed read that turns the rest into zeros.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <ostream>
#include <vector>

#include "decode_test_helpers.h"
#include "gtest_support.h"
#include "lib/decompress/bit_input.h"
#include "test_support.h"

namespace {

using decode_test::memory_bits;
using test_support::bytes;

// Bit `i` of `data` counted from the first byte's most significant bit;
// 0 past the end.
std::uint32_t bit_at(const bytes& data, std::uint64_t i) {
    if (i / 8 >= data.size()) return 0;
    return (data[static_cast<std::size_t>(i / 8)] >> (7 - i % 8)) & 1u;
}

std::uint32_t bits_at(const bytes& data, std::uint64_t from, std::uint32_t width) {
    std::uint32_t value = 0;
    for (std::uint32_t k = 0; k < width; ++k) value = (value << 1) | bit_at(data, from + k);
    return value;
}

TEST(BitInput, TakesBitsMostSignificantFirstInByteOrder) {
    // Byte order, not 32-bit words of either order: 12 34 56 78 reads as 0x12345678.
    memory_bits bits(bytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11});
    EXPECT_EQ(bits.take(4), 0x1u);
    EXPECT_EQ(bits.take(8), 0x23u);
    EXPECT_EQ(bits.take(12), 0x456u);
    EXPECT_EQ(bits.take(16), 0x789Au);
    EXPECT_EQ(bits.take(3), 0x5u);  // 0xBC = 101 11100
    EXPECT_EQ(bits.bits_taken(), 43u);
    EXPECT_FALSE(bit_overran(bits.cursor, bits.in));
    // The last 29 bits of the input and 3 zero bits after it.
    EXPECT_EQ(bits.take(32), (0x1Cu << 27) | (0xDEF011u << 3));
    EXPECT_TRUE(bit_overran(bits.cursor, bits.in));
}

TEST(BitInput, TakesNothingForZeroBits) {
    memory_bits bits(bytes{0xFF, 0x00});
    EXPECT_EQ(bits.take(3), 7u);
    EXPECT_EQ(bits.take(0), 0u);
    EXPECT_EQ(bits.bits_taken(), 3u);
    EXPECT_EQ(bits.take(5), 31u);
}

// Mixed widths over three blocks and a piece, from an offset past the
// stream's first bytes: every value as a bit-at-a-time reader takes it,
// across every refill and every block edge.
TEST(BitInput, MatchesABitAtATimeReaderAcrossBlocks) {
    const std::size_t prefix = 3;
    const bytes data = test_support::random_bytes(prefix + 3 * BIT_INPUT_BLOCK_BYTES + 1001, 17);
    const bytes tokens(data.begin() + prefix, data.end());
    memory_bits bits(data, static_cast<lzh8::file_offset>(prefix));
    test_support::seeded_random random(99);
    std::uint64_t at = 0;
    const std::uint64_t total = 8 * std::uint64_t{tokens.size()};
    while (at < total) {
        const std::uint32_t width = random.below(33);
        const std::uint32_t expected = bits_at(tokens, at, width);
        ASSERT_EQ(bits.take(width), expected) << "at bit " << at << ", " << width << " bits";
        at += width;
        ASSERT_EQ(bits.bits_taken(), at);
        ASSERT_EQ(bit_overran(bits.cursor, bits.in), at > total) << "at bit " << at;
    }
}

// The peek of the root width after a refill, and the skip the lookups use.
TEST(BitInput, PeekAfterRefillSeesTheNextBitsWithoutTakingThem) {
    const bytes data = test_support::random_bytes(BIT_INPUT_BLOCK_BYTES + 100, 5);
    memory_bits bits(data);
    test_support::seeded_random random(6);
    std::uint64_t at = 0;
    while (at + 64 < 8 * std::uint64_t{data.size()}) {
        bit_refill(bits.cursor, bits.in);
        ASSERT_GE(bits.cursor.count, 56u);
        ASSERT_EQ(bit_peek<11>(bits.cursor), bits_at(data, at, 11)) << "at bit " << at;
        ASSERT_EQ(bit_peek(bits.cursor, 32), bits_at(data, at, 32)) << "at bit " << at;
        const std::uint32_t skip = 1 + random.below(56);
        bit_skip(bits.cursor, skip);
        at += skip;
        ASSERT_EQ(bits.bits_taken(), at);
    }
}

// An entry may be passed to bit_skip whole: only its low byte counts, and
// only the low 6 bits of that shift.
TEST(BitInput, SkipUsesTheLowByteOfAWordAlone) {
    const bytes data = test_support::random_bytes(64, 8);
    memory_bits plain(data);
    memory_bits entry(data);
    bit_refill(plain.cursor, plain.in);
    bit_refill(entry.cursor, entry.in);
    bit_skip(plain.cursor, 13);
    bit_skip(entry.cursor, 0x3FFF'FF00u | 13);
    EXPECT_EQ(entry.cursor.buffer, plain.cursor.buffer);
    EXPECT_EQ(entry.cursor.count, plain.cursor.count);
}

// refill_whole_bytes for every count it may find held (0..63) at every
// bit offset within a byte: the buffer then holds the stream's next 64
// bits, 7 - held / 8 bytes were loaded, and the cursor's count is 56 plus
// the odd bits (a buffer of 56 or more keeps its count).
TEST(BitInput, WholeByteRefillForEveryHeldCount) {
    const bytes data = test_support::random_bytes(32, 21);
    for (std::uint32_t offset = 0; offset < 8; ++offset) {
        for (std::uint32_t held = 0; held < 64; ++held) {
            // `held` bits buffered from bit `offset` on, with the loaded
            // bytes ending where they end.
            const std::uint32_t loaded = (offset + held + 7) / 8;
            if (8 * loaded - offset != held) continue;  // held bits end inside a byte: not a cursor state
            std::uint64_t buffer = 0;
            for (std::uint32_t k = 0; k < held; ++k) buffer |= std::uint64_t{bit_at(data, offset + k)} << (63 - k);
            bit_cursor c{buffer, held, false, data.data() + loaded, data.data() + data.size()};
            bit_refill_unchecked(c);
            std::uint64_t expected = 0;
            for (std::uint32_t k = 0; k < 64; ++k) expected |= std::uint64_t{bit_at(data, offset + k)} << (63 - k);
            const std::uint32_t kept = held >= 56 ? held : 56 + held % 8;
            SCOPED_TRACE(testing::Message() << "offset " << offset << ", held " << held);
            EXPECT_EQ(c.count, kept);
            EXPECT_EQ(c.next - data.data(), static_cast<std::ptrdiff_t>(loaded + 7 - held / 8));
            // The bits the count covers are the stream's; so are the ones below.
            EXPECT_EQ(c.buffer, expected);
        }
    }
}

// Inputs that end at and around the edges of a word and of a block: all
// their bits read, the next one is zero and past the end, and the first
// missing byte is the one after the input.
struct end_case {
    const char* name;
    std::size_t size;
};
void PrintTo(const end_case& row, std::ostream* os) { *os << row.name; }

class BitInputEnd : public testing::TestWithParam<end_case> {};

TEST_P(BitInputEnd, LastBitIsInTheInputAndTheNextOneIsNot) {
    const std::size_t size = GetParam().size;
    const lzh8::file_offset start = 5;
    bytes data = test_support::random_bytes(5 + size, size + 1);
    if (size > 0) data.back() |= 1;  // a last bit of 1, so that it cannot pass for padding
    const bytes tokens(data.begin() + 5, data.end());
    memory_bits bits(data, start);
    std::uint64_t at = 0;
    const std::uint64_t total = 8 * std::uint64_t{size};
    while (at < total) {
        const auto width = static_cast<std::uint32_t>(std::min<std::uint64_t>(32, total - at));
        ASSERT_EQ(bits.take(width), bits_at(tokens, at, width)) << "at bit " << at;
        at += width;
    }
    EXPECT_FALSE(bit_overran(bits.cursor, bits.in));
    EXPECT_EQ(bits.take(1), 0u);
    EXPECT_TRUE(bit_overran(bits.cursor, bits.in));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(bits.take(32), 0u);
    EXPECT_TRUE(bit_overran(bits.cursor, bits.in));
    EXPECT_EQ(bit_missing_offset(bits.in), start + static_cast<lzh8::file_offset>(size));
    EXPECT_FALSE(bits.in.failed);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BitInputEnd,
                         testing::Values(end_case{"empty", 0}, end_case{"one_byte", 1}, end_case{"seven_bytes", 7},
                                         end_case{"eight_bytes", 8}, end_case{"nine_bytes", 9},
                                         end_case{"block_less_one", BIT_INPUT_BLOCK_BYTES - 1},
                                         end_case{"one_block", BIT_INPUT_BLOCK_BYTES},
                                         end_case{"block_and_one", BIT_INPUT_BLOCK_BYTES + 1},
                                         end_case{"two_blocks", 2 * BIT_INPUT_BLOCK_BYTES}),
                         test_support::row_name{});

// A stream whose reads fail after a given number of bytes (not at its end).
class failing_stream final : public lzh8::byte_stream {
public:
    failing_stream(bytes data, std::size_t readable) : data_(std::move(data)), readable_(readable) {}
    bool seek(lzh8::file_offset offset, int&) override {
        position_ = static_cast<std::size_t>(offset);
        return true;
    }
    std::size_t read(void* buffer, std::size_t length, int& system_error) override {
        const std::size_t can = position_ < readable_ ? std::min(length, readable_ - position_) : 0;
        std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(position_), can, static_cast<std::uint8_t*>(buffer));
        position_ += can;
        if (can < length) system_error = EIO;
        return can;
    }
    std::size_t write(const void*, std::size_t, int& system_error) override {
        system_error = EBADF;
        return 0;
    }
    bool at_end() const override { return false; }

private:
    bytes data_;
    std::size_t readable_;
    std::size_t position_ = 0;
};

// A read that fails is recorded with its failure, and the bits from it on
// read as zero; the bits before it are the input's.
TEST(BitInput, FailedReadIsRecordedAndReadsAsZeros) {
    const bytes data = test_support::random_bytes(3 * BIT_INPUT_BLOCK_BYTES, 31);
    failing_stream stream(data, BIT_INPUT_BLOCK_BYTES);
    std::vector<std::uint8_t> block(BIT_INPUT_BLOCK_BYTES);
    bit_input in{};
    bit_cursor c = bit_input_open(in, stream, 0, block.data());
    for (std::uint64_t at = 0; at < 8 * std::uint64_t{BIT_INPUT_BLOCK_BYTES}; at += 32)
        ASSERT_EQ(bit_take(c, in, 32), bits_at(data, at, 32)) << "at bit " << at;
    // The failure may be recorded before its bits are taken (a refill reads ahead).
    EXPECT_EQ(bit_take(c, in, 32), 0u);
    EXPECT_TRUE(in.failed);
    EXPECT_EQ(in.failure.code, LZH8_E_IO);
    EXPECT_EQ(bit_take(c, in, 32), 0u);
}

}  // namespace
