// Whole-code decoding of an LZH8 code table. The table as stored is a tree
// walked one bit at a time; here every path from the root of up to
// `root_bits` bits is resolved once, so that most codes take one lookup:
// the entry for the next root_bits bits of input tells the symbol and the
// bits its code takes, or that the code is longer (the walk then goes on
// bit by bit from the node reached), or that the walk leaves the entries
// the section holds (a corrupt table) after a given number of bits.
#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "lib/common/lzh8_format.h"
#include "lib/common/tunables.h"
#include "lib/decompress/bit_input.h"

// One table type serves both codes, so its arrays are sized for the wider
// root; a build asks for no more than this.
inline constexpr std::uint32_t DECODE_MOST_ROOT_BITS = std::max(LENGTH_ROOT_BITS, DISPLEN_ROOT_BITS);

// An entry: bits 0..7 the bits its path takes (first, so that the shift of
// the bit buffer needs no extraction: it sits on the decode loop's critical
// path), bits 8..23 the symbol or the node reached, then the kind. An entry
// with no kind is a walk that leaves the table (a corrupt one).
//
// Literal entries of the length table hold the number of literals they
// stand for (1 or 2) in bits 30..31, so that "is it a literal" is one
// comparison and the output advances by the top bits as they stand: the
// first literal in bits 8..15, its code's bits in bits 24..27, and for two
// (a second literal whose code also fits the root path) the second in bits
// 16..23, bits 0..7 then counting both codes. Two literals per lookup halve
// the chain of dependent loads on literal-heavy data.
inline constexpr int DECODE_LITERALS_SHIFT = 30;
inline constexpr std::uint32_t DECODE_ONE_LITERAL = 1u << DECODE_LITERALS_SHIFT;
inline constexpr std::uint32_t DECODE_TWO_LITERALS = 2u << DECODE_LITERALS_SHIFT;
inline constexpr std::uint32_t DECODE_SYMBOL = 1u << 29;  // the value is the symbol
inline constexpr std::uint32_t DECODE_LONGER = 1u << 28;  // the value is the node reached
inline constexpr int DECODE_VALUE_SHIFT = 8;
inline constexpr int DECODE_SECOND_SHIFT = 16;
inline constexpr int DECODE_FIRST_BITS_SHIFT = 24;

inline bool decode_is_literal(std::uint32_t entry) { return entry >= DECODE_ONE_LITERAL; }
inline std::uint32_t decode_literal_count(std::uint32_t entry) { return entry >> DECODE_LITERALS_SHIFT; }
inline std::uint32_t decode_bits_taken(std::uint32_t entry) { return entry & 0xFF; }
inline std::uint32_t decode_value(std::uint32_t entry) { return (entry >> DECODE_VALUE_SHIFT) & 0xFFFF; }
inline std::uint32_t decode_first_bits(std::uint32_t entry) { return (entry >> DECODE_FIRST_BITS_SHIFT) & 0xF; }

struct decode_table {
    const std::uint16_t* entries;  // e[0..taken]; e[1] is the root
    std::uint32_t taken;           // entries read from the section
    const lzh8_table_format* format;
    std::uint32_t root_bits;
    // Root paths whose entry is one literal, by the width of its code.
    std::uint32_t literal_paths[DECODE_MOST_ROOT_BITS + 1];
    std::uint32_t lookup[std::uint32_t{1} << DECODE_MOST_ROOT_BITS];
};

// Resolves every root path of `root_bits` (at most DECODE_MOST_ROOT_BITS) bits. With
// `literals`, symbols below 256 become literal entries, paired where two
// codes fit the root path.
void decode_table_build(decode_table& table, const std::uint16_t* entries, std::uint32_t taken,
                        const lzh8_table_format& format, std::uint32_t root_bits, bool literals);

// The width of the literal codes that cover nearly all of a literal table's
// code space (GUESS_SHARE_EIGHTHS or more of its root paths, in entries of one
// literal), as in incompressible data, where a decoder may guess that every
// code has that width; 0 when no width does, or when the codes are short
// enough to be paired.
std::uint32_t decode_table_fixed_literal_bits(const decode_table& table);

// For a decoder that guesses every code to have `bits` bits: for each path
// of `bits` bits (2^bits entries) the literal whose code it is, or
// FIXED_NOT_LITERAL where it is not the whole code of a literal (a shorter
// or longer code, or anything else), so that a run of guesses is checked by
// or-ing its entries.
inline constexpr std::uint16_t FIXED_NOT_LITERAL = 0x100;
void decode_table_fixed_literals(const decode_table& table, std::uint32_t bits, std::uint16_t* fixed);

// Distances in one lookup. For every root path of a displen table's lookup
// whose code ends within it and names a displen of at most 16, the entry
// holds in bits 0..7 the bits of the code and of the extra bits that follow
// it, in bits 8..15 64 minus that count, and in bits 32..63 the distance
// less the value of those bits read as one number, modulo 2^32: the top
// bits of the buffer at the code, shifted down by bits 8..15 and added to
// bits 32..63, give the distance with no further step. Every other path (a
// longer code, a walk that leaves the table, a displen of 17 or more) is 0
// and takes the general route; a code has at least one bit, so 0 is never a
// real entry.
inline constexpr std::uint32_t DISTANCE_LOOKUP_BITS = 8;
static_assert(DISPLEN_ROOT_BITS <= DISTANCE_LOOKUP_BITS, "a displen root path widens to the lookup's");
struct distance_lookup {
    std::uint64_t entry[std::uint32_t{1} << DISTANCE_LOOKUP_BITS];
};
inline constexpr int DISTANCE_SHIFT_SHIFT = 8;
inline constexpr int DISTANCE_ADD_SHIFT = 32;

// From a displen table built with at most DISTANCE_LOOKUP_BITS root bits.
void distance_lookup_build(distance_lookup& distances, const decode_table& displen);

// Tokens in one lookup, for a decode step that takes a literal (or two) and
// a whole back-reference alike, with no branch between the two kinds: on
// data that mixes them evenly a branch that tells them apart misses often
// (callgrind's branch simulation, 2 MiB of x86-64 code of the benchmark
// corpus: 230 thousand misses for 511 thousand tokens with such a branch,
// 42 thousand without). For every root path of the length table:
//
//   bits 0..7    the bits taken: the literal codes, or for a whole
//                back-reference its length code, the displen code after it
//                and the distance's extra bits, at most TOKEN_MOST_BITS
//   bits 8..16   the bytes the token produces: 1 or 2 literals (so that
//                fewer than 3 tells a literal), or the length
//   bits 24..39  the literals, the first at the entry's lower address, so
//                that a literal is a copy of 32 bytes from the entry itself
//   bits 40..63  signed: the distance less the value of the bits taken read
//                as one number, so that the top bits of the buffer shifted
//                down by 64 minus bits 0..7, plus this, give the distance;
//                literals get a distance of 16 this way
//
// An entry of 0 (TOKEN_OTHER) is anything else: a longer code, a back-
// reference whose codes or extra bits do not fit, a walk that leaves a
// table, a displen of 17 or more; it is decoded the general way. The array
// has TOKEN_PAD entries more, which a literal's copy may read.
inline constexpr std::uint64_t TOKEN_OTHER = 0;
inline constexpr int TOKEN_LENGTH_SHIFT = 8;
inline constexpr int TOKEN_LITERALS_SHIFT = 24;
inline constexpr int TOKEN_ADD_SHIFT = 40;
// Two tokens a refill: 2 * 22 bits and the next lookup's 11 fit the 56;
// and the addend, above -2^22 and at most 2^16, fits its 24 bits.
inline constexpr std::uint32_t TOKEN_MOST_BITS = 22;
static_assert(TOKEN_MOST_BITS < 64 - TOKEN_ADD_SHIFT - 1);
inline constexpr int TOKEN_PAD = 4;
// The literals' byte offset in an entry as it lies in memory: byte 3 holds
// bits 24..31 on a little-endian host, bits 32..39 on a big-endian one.
inline constexpr int TOKEN_LITERALS_OFFSET = 3;
static_assert(TOKEN_LITERALS_OFFSET + 32 <= 8 * (1 + TOKEN_PAD));

struct token_lookup {
    std::uint64_t entry[(std::uint32_t{1} << LENGTH_ROOT_BITS) + TOKEN_PAD];
};

// From the length table's lookup (built with literals, LENGTH_ROOT_BITS
// root bits) and a displen table (at most DISTANCE_LOOKUP_BITS root bits).
void token_lookup_build(token_lookup& tokens, const decode_table& lengths, const decode_table& displen);

// Continues a walk from node `p` one bit at a time. Returns the symbol, or
// -1 when the walk leaves the entries read (a corrupt table).
inline std::int32_t decode_table_walk(const decode_table& table, bit_cursor& c, bit_input& in, std::uint32_t p) {
    for (;;) {
        const std::uint32_t bit = bit_take(c, in, 1);
        const std::uint32_t node = table.entries[p];
        const std::uint32_t child = lzh8_child_index(p, node, *table.format, bit);
        if (child > table.taken) return -1;
        if (lzh8_child_is_leaf(node, *table.format, bit)) return table.entries[child];
        p = child;
    }
}

// One code of a table built without literal entries with RootBits root
// bits: a lookup (the buffer must hold the bits), then bit by bit for a longer code.
// Returns -1 for a walk that leaves the table.
template <std::uint32_t RootBits>
inline std::int32_t decode_symbol(const decode_table& table, bit_cursor& c, bit_input& in) {
    const std::uint32_t entry = table.lookup[bit_peek<RootBits>(c)];
    bit_skip(c, entry);
    if (entry & DECODE_SYMBOL) return static_cast<std::int32_t>(decode_value(entry));
    if (entry & DECODE_LONGER) return decode_table_walk(table, c, in, decode_value(entry));
    return -1;
}
