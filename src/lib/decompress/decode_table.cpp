#include "lib/decompress/decode_table.h"

#include <cstring>
#include <iterator>

#include "lib/common/assert.h"

namespace {

void fill(decode_table& table, std::uint32_t prefix, std::uint32_t depth, std::uint32_t entry) {
    const std::uint32_t span = 1u << (table.root_bits - depth);
    const std::uint32_t first = prefix << (table.root_bits - depth);
    for (std::uint32_t i = 0; i < span; ++i) table.lookup[first + i] = entry | depth;
}

// Resolves the paths below node p, reached by `prefix` of `depth` bits. Every
// step leads to a later entry, so the recursion ends within root_bits levels.
// With `literals`, a literal's paths get one-literal entries, and the paths
// they cover are counted by code width.
void resolve(decode_table& table, std::uint32_t p, std::uint32_t prefix, std::uint32_t depth, bool literals) {
    const std::uint32_t node = table.entries[p];
    const std::uint32_t below = depth + 1;
    for (std::uint32_t bit = 0; bit < 2; ++bit) {
        const std::uint32_t c = lzh8_child_index(p, node, *table.format, bit);
        const std::uint32_t path = (prefix << 1) | bit;
        if (c > table.taken) {
            fill(table, path, below, 0);
        } else if (lzh8_child_is_leaf(node, *table.format, bit)) {
            const std::uint32_t symbol = table.entries[c];
            if (literals && symbol < LZH8_LITERALS) {
                fill(table, path, below,
                     DECODE_ONE_LITERAL | (below << DECODE_FIRST_BITS_SHIFT) | (symbol << DECODE_VALUE_SHIFT));
                table.literal_paths[below] += 1u << (table.root_bits - below);
            } else {
                fill(table, path, below, DECODE_SYMBOL | (symbol << DECODE_VALUE_SHIFT));
            }
        } else if (below == table.root_bits) {
            fill(table, path, below, DECODE_LONGER | (c << DECODE_VALUE_SHIFT));
        } else {
            resolve(table, c, path, below, literals);
        }
    }
}

// Pairs a literal with the literal whose code follows within the root path.
// Only codes of up to root_bits minus the shortest literal code's width can
// have a follower that fits, and when that is less than the shortest width
// (the common case: literal codes of 6 bits and more) no entry pairs. The
// k-th path of a code of w bits continues with the bits of k, so what
// follows it is the entry at k << w, whatever the code.
void pair_literals(decode_table& table) {
    std::uint32_t shortest = 1;
    while (shortest <= table.root_bits && table.literal_paths[shortest] == 0) ++shortest;
    if (2 * shortest > table.root_bits) return;
    const std::uint32_t size = 1u << table.root_bits;
    const std::uint32_t longest_first = table.root_bits - shortest;
    // Pairs are made from the entries as they were, one literal each.
    std::uint32_t single[std::size(decode_table{}.lookup)];
    std::memcpy(single, table.lookup, size * sizeof single[0]);
    for (std::uint32_t i = 0; i < size;) {
        const std::uint32_t e = single[i];
        const std::uint32_t first = decode_bits_taken(e);
        const std::uint32_t span = 1u << (table.root_bits - first);
        LZH8_ASSERT(first >= 1 && i % span == 0 && i + span <= size);  // an entry covers its code's aligned paths
        if (decode_is_literal(e) && first <= longest_first) {
            for (std::uint32_t k = 0; k < span; ++k) {
                const std::uint32_t next = single[k << first];
                const std::uint32_t both = first + decode_bits_taken(next);
                if (!decode_is_literal(next) || both > table.root_bits) continue;
                table.lookup[i + k] = (e & ~(DECODE_ONE_LITERAL | 0xFFu)) | DECODE_TWO_LITERALS |
                                      (decode_value(next) << DECODE_SECOND_SHIFT) | both;
                // Paths left with one literal of that width, for the guessed widths.
                table.literal_paths[first] -= 1;
            }
        }
        i += span;
    }
}

}  // namespace

void decode_table_build(decode_table& table, const std::uint16_t* entries, std::uint32_t taken,
                        const lzh8_table_format& format, std::uint32_t root_bits, bool literals) {
    table.entries = entries;
    table.taken = taken;
    table.format = &format;
    LZH8_ASSERT(root_bits <= DECODE_MOST_ROOT_BITS);
    table.root_bits = root_bits;
    for (std::uint32_t& paths : table.literal_paths) paths = 0;
    resolve(table, 1, 0, 0, literals);
    if (literals) pair_literals(table);
}

std::uint32_t decode_table_fixed_literal_bits(const decode_table& table) {
    const std::uint32_t size = 1u << table.root_bits;
    // Codes short enough to pair (half the root or less) are left to the pairs.
    for (std::uint32_t bits = table.root_bits / 2 + 1; bits <= table.root_bits; ++bits)
        if (8 * table.literal_paths[bits] >= GUESS_SHARE_EIGHTHS * size) return bits;
    return 0;
}

void decode_table_fixed_literals(const decode_table& table, std::uint32_t bits, std::uint16_t* fixed) {
    for (std::uint32_t i = 0; i < (1u << bits); ++i) {
        const std::uint32_t e = table.lookup[i << (table.root_bits - bits)];
        // The first code of a pair entry is the code of these bits as well.
        const bool whole = decode_is_literal(e) && decode_first_bits(e) == bits;
        fixed[i] = whole ? static_cast<std::uint16_t>((e >> DECODE_VALUE_SHIFT) & 0xFF) : FIXED_NOT_LITERAL;
    }
}

void distance_lookup_build(distance_lookup& distances, const decode_table& displen) {
    const std::uint32_t widen = DISTANCE_LOOKUP_BITS - displen.root_bits;
    // Every entry stands for a run of paths that share it: 2^(DISTANCE_LOOKUP_BITS - bits).
    for (std::uint32_t i = 0; i < (1u << DISTANCE_LOOKUP_BITS);) {
        const std::uint32_t e = displen.lookup[i >> widen];
        const std::uint32_t span = 1u << (DISTANCE_LOOKUP_BITS - decode_bits_taken(e));
        // An entry covers its code's aligned paths.
        LZH8_ASSERT(decode_bits_taken(e) >= 1 && i % span == 0 && i + span <= (1u << DISTANCE_LOOKUP_BITS));
        std::uint64_t fast = 0;
        if ((e & DECODE_SYMBOL) != 0 && decode_value(e) < LZH8_DISPLENS) {
            const std::uint32_t value = decode_value(e);
            const std::uint32_t extra = value >= 2 ? value - 1 : 0;
            // The distance when the extra bits are all 0.
            const std::uint32_t least = (value >= 2 ? 1u << extra : value) + 1;
            const std::uint32_t code = i >> (DISTANCE_LOOKUP_BITS - decode_bits_taken(e));
            const std::uint32_t bits = decode_bits_taken(e) + extra;
            const std::uint32_t add = least - (code << extra);  // modulo 2^32
            fast = bits | ((64 - bits) << DISTANCE_SHIFT_SHIFT) | (std::uint64_t{add} << DISTANCE_ADD_SHIFT);
        }
        for (std::uint32_t k = 0; k < span; ++k) distances.entry[i + k] = fast;
        i += span;
    }
}

namespace {

// A token entry's addend field holds `add`, signed.
std::uint64_t token_add(std::int64_t add) { return static_cast<std::uint64_t>(add) << TOKEN_ADD_SHIFT; }

// The literal bytes of a token entry, the first at the entry's lower
// address.
std::uint64_t token_literals(std::uint32_t first, std::uint32_t second) {
    if constexpr (std::endian::native == std::endian::little)
        return (std::uint64_t{first} | std::uint64_t{second} << 8) << TOKEN_LITERALS_SHIFT;
    else
        return (std::uint64_t{first} << 8 | std::uint64_t{second}) << TOKEN_LITERALS_SHIFT;
}

}  // namespace

void token_lookup_build(token_lookup& tokens, const decode_table& lengths, const decode_table& displen) {
    const std::uint32_t root = lengths.root_bits;
    const std::uint32_t size = 1u << root;
    // An entry stands for the 2^(root - bits) paths that share its code, and
    // so does its token, but for pairs of literals (the second code differs
    // from path to path) and back-references, whose tokens are the same
    // along the paths that share the displen code as well: tokens are made
    // run by run.
    for (std::uint32_t i = 0; i < size;) {
        const std::uint32_t e = lengths.lookup[i];
        const std::uint32_t bits = decode_bits_taken(e);
        if (decode_is_literal(e)) {
            // The paths of the first literal's code: one literal, or two.
            // The number a literal code reads as is the top bits of i.
            const std::uint32_t first = decode_first_bits(e);
            const std::uint32_t end = i + (1u << (root - first));
            const std::uint64_t one = first | (std::uint64_t{1} << TOKEN_LENGTH_SHIFT) |
                                      token_add(16 - std::int64_t{i >> (root - first)}) |
                                      token_literals((e >> DECODE_VALUE_SHIFT) & 0xFF, 0);
            for (; i < end; ++i) {
                const std::uint32_t p = lengths.lookup[i];
                if (decode_literal_count(p) == 1) {
                    tokens.entry[i] = one;
                    continue;
                }
                const std::uint32_t both = decode_bits_taken(p);
                tokens.entry[i] = both | (std::uint64_t{2} << TOKEN_LENGTH_SHIFT) |
                                  token_add(16 - std::int64_t{i >> (root - both)}) |
                                  token_literals((p >> DECODE_VALUE_SHIFT) & 0xFF, (p >> DECODE_SECOND_SHIFT) & 0xFF);
            }
            continue;
        }
        const std::uint32_t end = i + (1u << (root - bits));
        if ((e & DECODE_SYMBOL) == 0 || bits == root) {
            for (; i < end; ++i) tokens.entry[i] = TOKEN_OTHER;
            continue;
        }
        const std::uint64_t length = std::uint64_t{(decode_value(e) & 0xFF) + LZH8_MIN_MATCH} << TOKEN_LENGTH_SHIFT;
        while (i < end) {
            // The next DISTANCE_LOOKUP_BITS bits after the length code, of
            // which root - bits are known; a displen code of no more bits
            // depends on those alone.
            const std::uint32_t after = ((i << bits) & (size - 1)) << DISTANCE_LOOKUP_BITS >> root;
            const std::uint32_t d = displen.lookup[after >> (DISTANCE_LOOKUP_BITS - displen.root_bits)];
            const std::uint32_t value = decode_value(d);
            const std::uint32_t extra = value >= 2 ? value - 1 : 0;
            const std::uint32_t codes = bits + decode_bits_taken(d);
            std::uint64_t t = TOKEN_OTHER;
            std::uint32_t run = 1;
            if (codes <= root) {
                run = 1u << (root - codes);
                if ((d & DECODE_SYMBOL) != 0 && value < LZH8_DISPLENS && codes + extra <= TOKEN_MOST_BITS) {
                    // The distance when the extra bits are all 0.
                    const std::int64_t least = (value >= 2 ? std::int64_t{1} << extra : value) + 1;
                    t = (codes + extra) | length | token_add(least - (std::int64_t{i >> (root - codes)} << extra));
                }
            }
            for (std::uint32_t k = 0; k < run; ++k) tokens.entry[i + k] = t;
            i += run;
        }
    }
    for (int k = 0; k < TOKEN_PAD; ++k) tokens.entry[size + k] = 0;
}
