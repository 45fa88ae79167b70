// The LZH8 stream layout, shared by the compressor and the decompressor.
//
//   header        4 bytes: type 0x40, decoded size as 24-bit little-endian;
//                 or 8 bytes when that field is 0: then a 32-bit size follows
//   length table  (A + 1) * 4 bytes, A = 16-bit little-endian field at its start
//   displen table (B + 1) * 4 bytes, B = the byte at its start
//   token bits    up to the end of the stream
//
// Bit-packed data is read most significant bit first. A table is an array of
// entries e[1..]; e[1] is the root node, every later pair (2k, 2k+1) holds the
// bit-0 and bit-1 children of one node. A node entry holds a pair offset o
// and two leaf flags; its children sit at 2 * (p / 2 + o + 1) + bit.
#pragma once

#include <bit>
#include <cstdint>

inline constexpr std::uint32_t LZH8_TYPE = 0x40;
inline constexpr std::uint32_t LZH8_TYPE_MASK = 0xFF;
inline constexpr int LZH8_SHORT_HEADER_BYTES = 4;
inline constexpr int LZH8_LONG_HEADER_BYTES = 8;
// Largest decoded size that the 24-bit field of the short header carries.
inline constexpr std::uint32_t LZH8_SHORT_SIZE_MAX = 0xFFFFFF;

// The compressor's limit, not the format's: positions, lengths and token
// counts of the parse are signed 32-bit, so inputs of 2^31 bytes and more
// are refused before anything is allocated.
inline constexpr std::uint32_t LZH8_LARGEST_INPUT = 0x7FFFFFFF;

inline constexpr int LZH8_MIN_MATCH = 3;
inline constexpr int LZH8_MAX_MATCH = 258;
inline constexpr int LZH8_LITERALS = 256;
// Largest distance a back-reference can name (displen 16 with 15 extra bits).
inline constexpr int LZH8_MAX_DISTANCE = 65536;

// The two code tables differ only in these widths.
struct lzh8_table_format {
    int symbols;             // size of the symbol alphabet the compressor codes
    int entry_bits;          // width of one stored entry
    int offset_bits;         // width of a node entry's pair offset
    std::uint32_t offset_mask;
    std::uint32_t leaf_flag_bit0;  // the bit-1 flag is this shifted right by one
    int max_entries;         // entries 1..max_entries can be stored
    int field_bytes;         // width of the section length field
    std::uint32_t max_words; // largest section length the field can state
};

inline constexpr lzh8_table_format LZH8_LENGTH_TABLE{512, 9, 7, 0x7F, 0x100, 1023, 2, 65535};
inline constexpr lzh8_table_format LZH8_DISPLEN_TABLE{32, 5, 3, 0x07, 0x10, 63, 1, 255};

static_assert(LZH8_LENGTH_TABLE.leaf_flag_bit0 == 1u << (LZH8_LENGTH_TABLE.offset_bits + 1));
static_assert(LZH8_DISPLEN_TABLE.leaf_flag_bit0 == 1u << (LZH8_DISPLEN_TABLE.offset_bits + 1));
static_assert(LZH8_LENGTH_TABLE.max_entries == 2 * LZH8_LENGTH_TABLE.symbols - 1);
static_assert(LZH8_LENGTH_TABLE.symbols == LZH8_LITERALS + (LZH8_MAX_MATCH - LZH8_MIN_MATCH + 1));

// The displens that tokens have: the bit width of distance - 1, 0 to 16.
inline constexpr int LZH8_DISPLENS = 17;
static_assert(LZH8_DISPLENS <= LZH8_DISPLEN_TABLE.symbols);
static_assert(std::uint32_t{1} << (LZH8_DISPLENS - 1) == LZH8_MAX_DISTANCE);
// The extra bits after the farthest displen's code: displen - 1 of them.
inline constexpr int LZH8_MOST_EXTRA_BITS = LZH8_DISPLENS - 2;

// Significant bits of v: 0 for 0, else the position of the highest set bit
// plus one. Turns distance - 1 into its displen.
inline std::int32_t bit_width_16(std::uint16_t v) { return static_cast<std::int32_t>(std::bit_width(v)); }

// The longest section a compressor writes for a code of `symbols` symbols:
// the length field and 2 * symbols - 1 entries, in whole words. 289 words
// for the length table (all 512 symbols), 6 for the displen table (17).
inline constexpr std::uint32_t lzh8_largest_section_words(const lzh8_table_format& format, int symbols) {
    return static_cast<std::uint32_t>((8 * format.field_bytes + (2 * symbols - 1) * format.entry_bits + 31) / 32);
}
inline constexpr std::uint32_t LZH8_LARGEST_LENGTH_SECTION_WORDS =
    lzh8_largest_section_words(LZH8_LENGTH_TABLE, LZH8_LENGTH_TABLE.symbols);
inline constexpr std::uint32_t LZH8_LARGEST_DISPLEN_SECTION_WORDS =
    lzh8_largest_section_words(LZH8_DISPLEN_TABLE, LZH8_DISPLENS);
static_assert(LZH8_LARGEST_LENGTH_SECTION_WORDS == 289 && LZH8_LARGEST_DISPLEN_SECTION_WORDS == 6);

// Index of the child reached by `bit` from the node entry `entry` at index p.
// Always greater than p, so a walk only moves forward through a table.
inline constexpr std::uint32_t lzh8_child_index(std::uint32_t p, std::uint32_t entry,
                                                const lzh8_table_format& format, std::uint32_t bit) {
    return 2 * (p / 2 + (entry & format.offset_mask) + 1) + bit;
}

// Whether the child reached by `bit` from node entry `entry` is a leaf.
inline constexpr bool lzh8_child_is_leaf(std::uint32_t entry, const lzh8_table_format& format,
                                         std::uint32_t bit) {
    return (entry & (format.leaf_flag_bit0 >> bit)) != 0;
}
