/*
 * Flattens a code tree stored as an array into a table indexed by the next `root_bits` bits, so
 * that a short code needs one lookup. The build walks the tree from entry 1, then optionally
 * merges neighbouring literals into pairs. The other functions derive further lookups from a
 * finished table, so the build must run first. The table keeps pointers to the entries and the
 * format, which must outlive it.
 */
#include "decompressor/decode_table.h"

namespace {

// Covers the indices that begin with `prefix`: with 8 root bits, prefix 101 of depth 3 fills 160
// to 191.
void fill(decode_table& table, std::uint32_t prefix, std::uint32_t depth, std::uint32_t entry) {
    const std::uint32_t span = 1u << (table.root_bits - depth);
    const std::uint32_t first = prefix << (table.root_bits - depth);
    for (std::uint32_t i = 0; i < span; ++i) table.lookup[first + i] = entry | depth;
}

// Resolves the paths below node p, reached by `prefix` of `depth` bits. Every
// step leads to a later entry, so the recursion ends within root_bits levels.
void resolve(decode_table& table, std::uint32_t p, std::uint32_t prefix, std::uint32_t depth) {
    const std::uint32_t node = table.entries[p];
    for (std::uint32_t bit = 0; bit < 2; ++bit) {
        const std::uint32_t c = lzh8_child_index(p, node, *table.format, bit);
        const std::uint32_t path = (prefix << 1) | bit;
        // This test comes first because the leaf case reads entries[c]. The entry gets no flag,
        // only its depth, which the decoder takes as a corrupt code.
        if (c > table.taken)
            fill(table, path, depth + 1, 0);
        else if (lzh8_child_is_leaf(node, *table.format, bit))
            fill(table, path, depth + 1, DECODE_SYMBOL | (std::uint32_t{table.entries[c]} << DECODE_VALUE_SHIFT));
        else if (depth + 1 == table.root_bits)
            fill(table, path, depth + 1, DECODE_LONGER | (c << DECODE_VALUE_SHIFT));
        else
            resolve(table, c, path, depth + 1);
    }
}

// Turns the single-symbol entries of literals into literal entries, and
// pairs a literal with the literal whose code follows within the root path.
void pair_literals(decode_table& table) {
    const std::uint32_t size = 1u << table.root_bits;
    const std::uint32_t mask = size - 1;
    static_assert(sizeof(table.lookup) / sizeof(table.lookup[0]) <= 2048);
    // Pairs are built from this copy, since `lookup` is overwritten in place and an entry already
    // paired would give the bits of two codes.
    std::uint32_t single[2048];
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::uint32_t e = table.lookup[i];
        const bool literal = (e & DECODE_SYMBOL) != 0 && decode_value(e) < LZH8_LITERALS;
        single[i] = literal ? DECODE_ONE_LITERAL | (decode_bits_taken(e) << DECODE_FIRST_BITS_SHIFT) |
                                  (decode_value(e) << DECODE_VALUE_SHIFT) | decode_bits_taken(e)
                            : e;
    }
    for (std::uint32_t i = 0; i < size; ++i) {
        std::uint32_t e = single[i];
        if (decode_is_literal(e)) {
            const std::uint32_t first = decode_bits_taken(e);
            // The bits after the first code, as far as the root path sees.
            const std::uint32_t next = single[(i << first) & mask];
            // The shift brings in zeros that are not stream bits. With 11 root bits and a first
            // code of 5, only 6 real bits remain: a second code of 6 fits, one of 7 would rest on
            // a made-up zero and is refused by the sum.
            const std::uint32_t second = decode_bits_taken(next);
            if (decode_is_literal(next) && first + second <= table.root_bits)
                e = (e & ~(DECODE_ONE_LITERAL | 0xFFu)) | DECODE_TWO_LITERALS |
                    (decode_value(next) << DECODE_SECOND_SHIFT) | (first + second);
        }
        table.lookup[i] = e;
    }
}

}  // namespace

void decode_table_build(decode_table& table, const std::uint16_t* entries, std::uint32_t taken,
                        const lzh8_table_format& format, std::uint32_t root_bits, bool literals) {
    table.entries = entries;
    table.taken = taken;
    table.format = &format;
    table.root_bits = root_bits;
    resolve(table, 1, 0, 0);
    if (literals) pair_literals(table);
}

std::uint32_t decode_table_fixed_literal_bits(const decode_table& table) {
    const std::uint32_t size = 1u << table.root_bits;
    std::uint32_t paths[32] = {};
    for (std::uint32_t i = 0; i < size; ++i) {
        const std::uint32_t e = table.lookup[i];
        if (decode_literal_count(e) == 1) ++paths[decode_bits_taken(e)];
    }
    // One width must cover 7/8 of the paths, 1792 of 2048, so at most one can qualify. Pair
    // entries are not counted.
    for (std::uint32_t bits = 6; bits <= table.root_bits; ++bits)
        if (8 * paths[bits] >= 7 * size) return bits;
    return 0;
}

void decode_table_fixed_literals(const decode_table& table, std::uint32_t bits, std::uint16_t* fixed) {
    for (std::uint32_t i = 0; i < (1u << bits); ++i) {
        // One sample per prefix is enough: if its first code is exactly `bits` long, the indices
        // sharing that prefix start with the same literal.
        const std::uint32_t e = table.lookup[i << (table.root_bits - bits)];
        // The first code of a pair entry is the code of these bits as well.
        const bool whole = decode_is_literal(e) && decode_first_bits(e) == bits;
        fixed[i] = whole ? static_cast<std::uint16_t>((e >> DECODE_VALUE_SHIFT) & 0xFF) : FIXED_NOT_LITERAL;
    }
}

void distance_lookup_build(distance_lookup& distances, const decode_table& displen) {
    const std::uint32_t widen = 8 - displen.root_bits;
    for (std::uint32_t i = 0; i < (1u << 8); ++i) {
        const std::uint32_t e = displen.lookup[i >> widen];
        std::uint64_t fast = 0;
        // Longer codes, corrupt paths and displens above 16 keep the entry 0, which no valid code
        // produces because its bit count is at least 1.
        if ((e & DECODE_SYMBOL) != 0 && decode_value(e) <= 16) {
            const std::uint32_t value = decode_value(e);
            const std::uint32_t code_bits = decode_bits_taken(e);
            const std::uint32_t extra = value >= 2 ? value - 1 : 0;
            // The distance when the extra bits are all 0.
            const std::uint32_t least = (value >= 2 ? 1u << extra : value) + 1;
            const std::uint32_t code = i >> (8 - code_bits);
            const std::uint32_t bits = code_bits + extra;
            // Folds the code's removal and the base into one addition. For displen 5 with code
            // 101, extra is 4, least 17 and add 17 - 80 = -63; the seven bits 1010011 are 83,
            // giving distance 20.
            const std::uint32_t add = least - (code << extra);  // modulo 2^32
            fast = bits | ((64 - bits) << DISTANCE_SHIFT_SHIFT) | (std::uint64_t{add} << DISTANCE_ADD_SHIFT);
        }
        distances.entry[i] = fast;
    }
}
