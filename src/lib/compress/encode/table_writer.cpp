#include "lib/compress/encode/table_writer.h"

#include <cstring>

#include "lib/compress/encode/bit_writer.h"
#include "lib/compress/encode/table_layout.h"
#include "lib/common/lzh8_format.h"
#include "lib/common/byte_order.h"
#include "lib/common/error.h"

namespace {

// The fixed working storage of one table: 2n - 1 nodes for n symbols and two
// table entries per symbol.
template <int Symbols>
struct table_work {
    std::int32_t weight[2 * Symbols - 1];
    std::int32_t live[2 * Symbols - 1];
    huff_node nodes[2 * Symbols - 1];
    std::uint16_t table[2 * Symbols];
};

// Builds the code and the table of one alphabet; returns the entries in
// use, or -1 on a failure.
template <int Symbols>
std::int32_t build_table(table_work<Symbols>& work, huff_code* codes, const lzh8_table_format& format,
                         lzh8_error& error) {
    const std::int32_t root = LZH8_Huff_build_tree(work.live, work.weight, work.nodes, Symbols);
    if (!LZH8_Huff_compute_prefix(work.nodes, root, codes, 0, 0, error)) return -1;
    std::memset(work.table, 0, sizeof work.table);
    return LZH8_Huff_flatten_tree(work.nodes, work.table, root, format.offset_bits, error);
}

// Collects the section's entries behind the room left for its length field
// and returns its length in words, or -1 on a failure. An empty table is
// one zero word.
std::int64_t write_section(const std::uint16_t* table, std::int32_t entries, const lzh8_table_format& format,
                           output_sink& out, lzh8_error& error) {
    const lzh8::file_offset start = out.position;
    if (entries < 2) {
        if (!output_store_32_be(out, 0, error)) return -1;
    } else {
        bit_writer writer{0, 8 * format.field_bytes};
        for (std::int32_t i = 1; i < entries; ++i)
            if (!write_bits(out, writer, table[i], format.entry_bits, error)) return -1;
        if (!flush_bits(out, writer, error)) return -1;
    }
    return (out.position - start) / 4;
}

}  // namespace

bool LZH8_Huff_produce_encodings(const token_stream& tokens, huff_code* length_codes, huff_code* displen_codes,
                                 output_sink& out, lzh8_error& error) {
    table_work<LZH8_LENGTH_TABLE.symbols> lengths;
    table_work<LZH8_DISPLEN_TABLE.symbols> displens;
    std::memset(lengths.weight, 0, sizeof lengths.weight);
    std::memset(displens.weight, 0, sizeof displens.weight);
    std::memcpy(lengths.weight, tokens.length_counts, sizeof tokens.length_counts);
    std::memcpy(displens.weight, tokens.displen_counts, sizeof tokens.displen_counts);

    // The length section, field included, is complete before the displen
    // tree is built.
    const lzh8::file_offset length_start = out.position;
    const std::int32_t length_entries = build_table(lengths, length_codes, LZH8_LENGTH_TABLE, error);
    if (length_entries < 0) return false;
    const std::int64_t length_words = write_section(lengths.table, length_entries, LZH8_LENGTH_TABLE, out, error);
    if (length_words < 0) return false;
    if (length_words > LZH8_LENGTH_TABLE.max_words)
        return lzh8::fail_check(error, LZH8_E_INTERNAL, "length table too big");
    std::uint8_t length_field[2];
    poke_16_le(static_cast<std::uint16_t>(length_words - 1), length_field);
    if (!output_patch(out, length_start, length_field, sizeof length_field, error)) return false;
    if (!output_flush(out, error)) return false;

    const lzh8::file_offset displen_start = out.position;
    const std::int32_t displen_entries = build_table(displens, displen_codes, LZH8_DISPLEN_TABLE, error);
    if (displen_entries < 0) return false;
    const std::int64_t displen_words = write_section(displens.table, displen_entries, LZH8_DISPLEN_TABLE, out, error);
    if (displen_words < 0) return false;
    if (displen_words > LZH8_DISPLEN_TABLE.max_words)
        return lzh8::fail_check(error, LZH8_E_INTERNAL, "displen table too big");
    const std::uint8_t displen_field = static_cast<std::uint8_t>(displen_words - 1);
    if (!output_patch(out, displen_start, &displen_field, 1, error)) return false;
    return output_flush(out, error);
}
