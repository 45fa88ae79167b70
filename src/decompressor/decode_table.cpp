#include "decompressor/decode_table.h"

namespace {

void fill(decode_table& table, std::uint32_t prefix, std::uint32_t depth, std::uint32_t entry) {
    const std::uint32_t span = 1u << (table.root_bits - depth);
    const std::uint32_t first = prefix << (table.root_bits - depth);
    for (std::uint32_t i = 0; i < span; ++i) table.lookup[first + i] = entry | (depth << DECODE_BITS_SHIFT);
}

// Resolves the paths below node p, reached by `prefix` of `depth` bits. Every
// step leads to a later entry, so the recursion ends within root_bits levels.
void resolve(decode_table& table, std::uint32_t p, std::uint32_t prefix, std::uint32_t depth) {
    const std::uint32_t node = table.entries[p];
    for (std::uint32_t bit = 0; bit < 2; ++bit) {
        const std::uint32_t c = lzh8_child_index(p, node, *table.format, bit);
        const std::uint32_t path = (prefix << 1) | bit;
        if (c > table.taken)
            fill(table, path, depth + 1, DECODE_CORRUPT);
        else if (lzh8_child_is_leaf(node, *table.format, bit))
            fill(table, path, depth + 1, DECODE_SYMBOL | table.entries[c]);
        else if (depth + 1 == table.root_bits)
            fill(table, path, depth + 1, DECODE_LONGER | c);
        else
            resolve(table, c, path, depth + 1);
    }
}

}  // namespace

void decode_table_build(decode_table& table, const std::uint16_t* entries, std::uint32_t taken,
                        const lzh8_table_format& format, std::uint32_t root_bits) {
    table.entries = entries;
    table.taken = taken;
    table.format = &format;
    table.root_bits = root_bits;
    resolve(table, 1, 0, 0);
}
