// Memory byte-order helpers: each reads or stores exactly its width at the
// pointer, in a fixed byte order, on any alignment.
#include "lib/common/byte_order.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using test_support::bytes;

// One row of the load table. The loader is a plain function pointer, which the captureless lambdas
// below convert to, and the length of stored is the width the row checks: two, four or eight
// bytes.
struct peek_case {
    const char* name;
    std::uint64_t (*peek)(const std::uint8_t*);
    bytes stored;  // at the pointer, first to last
    std::uint64_t expected;
};

// Widened to 64 bits so that a sign-extended result shows as a wrong value.
const auto p16le = [](const std::uint8_t* p) -> std::uint64_t { return peek_16_le(p); };
const auto p16be = [](const std::uint8_t* p) -> std::uint64_t { return peek_16_be(p); };
const auto p32le = [](const std::uint8_t* p) -> std::uint64_t { return peek_32_le(p); };
const auto p32be = [](const std::uint8_t* p) -> std::uint64_t { return peek_32_be(p); };
const auto p64be = [](const std::uint8_t* p) -> std::uint64_t { return peek_64_be(p); };

// Most rows use unequal bytes, so that a swapped order gives another number: {2, 1} is 2 + 1 * 256
// = 258 little-endian but 2 * 256 + 1 = 513 big-endian. Rows with the top bit set catch sign
// extension, as a signed 0x8000 would widen to 0xFFFFFFFFFFFF8000.
const std::vector<peek_case> peek_cases = {
    {"peek_16_le", p16le, {2, 1}, 258},
    {"peek_16_be", p16be, {2, 1}, 513},
    {"peek_16_le", p16le, {0xFF, 0xFF}, 65535},
    {"peek_16_be", p16be, {0x80, 0x00}, 0x8000},
    {"peek_16_le", p16le, {0x00, 0x80}, 0x8000},
    {"peek_32_le", p32le, {4, 3, 2, 1}, 0x01020304},
    {"peek_32_be", p32be, {1, 2, 3, 4}, 0x01020304},
    {"peek_32_be", p32be, {0xFF, 0, 0, 0}, 4278190080u},  // 2^32 - 2^24
    {"peek_32_le", p32le, {0, 0, 0, 0xFF}, 4278190080u},
    {"peek_32_le", p32le, {0xFF, 0xFF, 0xFF, 0xFF}, 0xFFFFFFFFu},
    {"peek_64_be", p64be, {1, 0, 0, 0, 0, 0, 0, 0}, std::uint64_t{1} << 56},
    {"peek_64_be", p64be, {1, 2, 3, 4, 5, 6, 7, 8}, 0x0102030405060708u},
    // The lower half must not be sign-extended into the upper one.
    {"peek_64_be", p64be, {0, 0, 0, 0, 0x80, 0, 0, 0}, 0x80000000u},
    {"peek_64_be", p64be, {0, 0, 0, 0, 0, 0, 0, 0xFF}, 0xFF},
    {"peek_64_be", p64be, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, UINT64_MAX},
};

TEST(Peek, AssemblesValueFromBytesAtAnyAlignment) {
    for (const peek_case& c : peek_cases) {
        // Four offsets in a row cover every remainder modulo 4 wherever the buffer itself starts,
        // so 16-bit and 32-bit loads meet each of their alignments.
        for (std::size_t misalign = 0; misalign < 4; ++misalign) {
            SCOPED_TRACE(std::string(c.name) + " expecting " + std::to_string(c.expected) +
                         ", offset " + std::to_string(misalign));
            // Bytes around the value would change it if the width were wrong.
            bytes buffer(misalign, 0xEE);
            // For {2, 1} at offset 1 the buffer is EE 02 01 DD DD DD DD. A little-endian load of
            // four bytes instead of two would give 0xDDDD0102, not 258.
            buffer.insert(buffer.end(), c.stored.begin(), c.stored.end());
            buffer.insert(buffer.end(), 4, 0xDD);
            EXPECT_EQ(c.peek(buffer.data() + misalign), c.expected);
        }
    }
}

// One row of the store table. The 32-bit stores go into it directly, so their signature must match
// this pointer type exactly.
struct poke_case {
    const char* name;
    void (*poke)(std::uint32_t, std::uint8_t*);
    std::uint32_t value;
    bytes expected;
};

// The 16-bit stores take a 16-bit value; the table carries 32 bits.
const auto q16le = [](std::uint32_t v, std::uint8_t* p) {
    // The cast keeps the low 16 bits; the values the table gives to 16-bit stores, 258 and 0xFF00,
    // fit and lose nothing.
    poke_16_le(static_cast<std::uint16_t>(v), p);
};
const auto q16be = [](std::uint32_t v, std::uint8_t* p) {
    poke_16_be(static_cast<std::uint16_t>(v), p);
};

const std::vector<poke_case> poke_cases = {
    {"poke_16_le", q16le, 258, {2, 1}},
    {"poke_16_be", q16be, 258, {1, 2}},
    {"poke_16_be", q16be, 0xFF00, {0xFF, 0}},
    {"poke_16_le", q16le, 0xFF00, {0, 0xFF}},
    {"poke_32_le", poke_32_le, 0x01020304u, {4, 3, 2, 1}},
    {"poke_32_be", poke_32_be, 0x01020304u, {1, 2, 3, 4}},
    {"poke_32_be", poke_32_be, 0xFF000000u, {0xFF, 0, 0, 0}},
    {"poke_32_le", poke_32_le, 0xFF000000u, {0, 0, 0, 0xFF}},
};

TEST(Poke, StoresExactlyItsWidthAtAnyAlignment) {
    for (const poke_case& c : poke_cases) {
        for (std::size_t misalign = 0; misalign < 4; ++misalign) {
            SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(c.value) + ", offset " +
                         std::to_string(misalign));
            // The fill value 0xCC occurs in no expected row, so a byte the store left out shows as
            // clearly as one it wrote outside its width.
            bytes buffer(misalign + c.expected.size() + 4, 0xCC);
            c.poke(c.value, buffer.data() + misalign);
            bytes expected(misalign, 0xCC);
            expected.insert(expected.end(), c.expected.begin(), c.expected.end());
            expected.insert(expected.end(), 4, 0xCC);
            // Comparing the whole buffer checks the value and the untouched bytes on both sides at
            // once.
            EXPECT_EQ(buffer, expected);
        }
    }
}

TEST(PeekPoke, StoredValuesReadBackInSameOrder) {
    test_support::seeded_random random(0xB0);
    std::uint8_t buffer[8];
    for (int round = 0; round < 500; ++round) {
        const auto value = static_cast<std::uint32_t>(random.next());
        const auto half = static_cast<std::uint16_t>(value);
        // A round trip alone would also pass if store and load shared one wrong order; the fixed
        // tables above pin the order itself. The buffer is reused without clearing, since each
        // load reads just the bytes stored right before it.
        poke_32_le(value, buffer);
        EXPECT_EQ(peek_32_le(buffer), value);
        poke_32_be(value, buffer);
        EXPECT_EQ(peek_32_be(buffer), value);
        poke_16_le(half, buffer);
        EXPECT_EQ(peek_16_le(buffer), half);
        poke_16_be(half, buffer);
        EXPECT_EQ(peek_16_be(buffer), half);
        // Two big-endian halves make one big-endian 64-bit value.
        const auto low = static_cast<std::uint32_t>(random.next());
        poke_32_be(value, buffer);
        poke_32_be(low, buffer + 4);
        // The value is widened before the shift, because shifting a 32-bit type by 32 is
        // undefined. With value 1 and low 2 the bytes are 00 00 00 01 00 00 00 02, which read as
        // 0x0000000100000002.
        EXPECT_EQ(peek_64_be(buffer), (std::uint64_t{value} << 32) | low);
    }
}

}  // namespace
