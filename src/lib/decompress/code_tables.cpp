/*
 * Turns the packed entries of a stream's two code tables into decoding lookups. The count from
 * entries_in_section is capped at the table's capacity, which keeps unpack_entries within its
 * fixed buffer. Unpacking must precede code_tables_build, and the entries must stay in place
 * afterwards, since walks of longer codes still read them.
 */
#include "lib/decompress/code_tables.h"

#include <cstring>

#include "lib/common/byte_order.h"

std::uint32_t entries_in_section(std::uint64_t section_bytes, const lzh8_table_format& format) {
    // Needs section_bytes >= field_bytes, as the subtraction is unsigned; the division drops a
    // partial last entry.
    const std::uint64_t whole = 8 * (section_bytes - static_cast<std::uint64_t>(format.field_bytes)) /
                                static_cast<std::uint64_t>(format.entry_bits);
    const std::uint64_t capacity = static_cast<std::uint64_t>(format.max_entries);
    return static_cast<std::uint32_t>(whole < capacity ? whole : capacity);
}

void unpack_entries(const std::uint8_t* packed, std::uint16_t* entries, std::uint32_t taken,
                    const lzh8_table_format& format) {
    // Each entry comes from the 8 bytes that start with its first bit: 8
    // zero bytes behind the ones given keep those loads inside the copy.
    std::uint8_t padded[MOST_ENTRY_BYTES + 8];
    const std::size_t bytes = entry_bytes(taken, format);
    std::memcpy(padded, packed, bytes);
    std::memset(padded + bytes, 0, 8);
    const auto width = static_cast<std::uint32_t>(format.entry_bits);
    for (std::uint32_t i = 1, bit = 0; i <= taken; ++i, bit += width) {
        const std::uint64_t word = load_64_be(padded + bit / 8);
        // With 9-bit entries, for example, entry 2 starts at bit 9: load from byte 1, shift out 1
        // bit, keep the top 9.
        entries[i] = static_cast<std::uint16_t>((word << (bit % 8)) >> (64 - width));
    }
}

fast_tables code_tables_build(code_tables& tables, std::uint32_t length_taken, std::uint32_t displen_taken,
                              bool token_lookup_pays) {
    decode_table_build(tables.length_code, tables.lengths, length_taken, LZH8_LENGTH_TABLE, LENGTH_ROOT_BITS, true);
    decode_table_build(tables.displen_code, tables.displens, displen_taken, LZH8_DISPLEN_TABLE, DISPLEN_ROOT_BITS,
                       false);
    // Reads the displen lookup, so it follows that table's build.
    distance_lookup_build(tables.distances, tables.displen_code);
    const std::uint32_t fixed_bits = decode_table_fixed_literal_bits(tables.length_code);
    if (fixed_bits != 0) decode_table_fixed_literals(tables.length_code, fixed_bits, tables.fixed);
    if (fixed_bits == 0 && token_lookup_pays) token_lookup_build(tables.tokens, tables.length_code, tables.displen_code);
    // The result refers into `tables`, which must outlive it; with fixed_bits 0, `fixed` was not
    // filled.
    return {tables.length_code.lookup, tables.distances.entry, fixed_bits, tables.fixed, tables.tokens.entry};
}
