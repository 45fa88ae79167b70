// The plain decoder: every table and token byte fetched by its own positioned
// read, every code bit walked through the table. Kept as the model that the
// fast decoder must equal on every stream, valid or not.
#include "model.h"

#include <cstdint>
#include <cstdlib>

#include "lib/common/lzh8_format.h"
#include "programs/util/file_io.h"
#include "programs/util/report.h"

namespace model {
namespace {

// Bits are taken from the most significant unread bit of the current byte;
// the next byte is fetched only when a bit is needed, so a stream that ends
// too early fails at the first byte actually missing.
struct bit_reader {
    std::FILE* stream;
    std::uint32_t current;
    int pending;
    file_offset next;
};

bit_reader start_bits(std::FILE* stream, file_offset offset) { return {stream, 0, 0, offset}; }

std::uint32_t read_bit(bit_reader& reader) {
    if (reader.pending == 0) {
        reader.current = get_byte_seek(reader.next, reader.stream);
        reader.next += 1;
        reader.pending = 8;
    }
    reader.pending -= 1;
    return (reader.current >> reader.pending) & 1;
}

std::uint32_t read_bits(bit_reader& reader, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value = (value << 1) | read_bit(reader);
    return value;
}

// Fills entries 1..taken of `table` from the section's bits.
template <typename Entry>
void read_entries(bit_reader& reader, Entry* table, std::uint32_t taken, int width) {
    for (std::uint32_t i = 1; i <= taken; ++i) table[i] = static_cast<Entry>(read_bits(reader, width));
}

// Follows code bits from the root to a leaf. Returns the symbol, or -1 when
// the walk would reach beyond entry `taken`, the last one read from the
// section: such a table is corrupt.
template <typename Entry>
std::int32_t walk_table(bit_reader& reader, const Entry* table, std::uint32_t taken,
                        const lzh8_table_format& format) {
    std::uint32_t p = 1;
    for (;;) {
        const std::uint32_t bit = read_bit(reader);
        const std::uint32_t c = lzh8_child_index(p, table[p], format, bit);
        if (c > taken) return -1;
        if (lzh8_child_is_leaf(table[p], format, bit)) return table[c];
        p = c;
    }
}

// Whole entries that a section of `section_bytes` holds behind its length
// field, up to the table's capacity.
std::uint32_t entries_in_section(std::uint64_t section_bytes, const lzh8_table_format& format) {
    const std::uint64_t whole =
        8 * (section_bytes - static_cast<std::uint64_t>(format.field_bytes)) /
        static_cast<std::uint64_t>(format.entry_bits);
    const std::uint64_t capacity = static_cast<std::uint64_t>(format.max_entries);
    return static_cast<std::uint32_t>(whole < capacity ? whole : capacity);
}

}  // namespace

void analyze_LZH8(std::FILE* input, std::FILE* output) {
    const std::uint32_t head = get_32_le_seek(0, input);
    if ((head & LZH8_TYPE_MASK) != LZH8_TYPE) report_check_failure("not LZH8");
    std::uint32_t size = head >> 8;
    file_offset header_bytes = LZH8_SHORT_HEADER_BYTES;
    if (size == 0) {
        size = get_32_le_seek(LZH8_SHORT_HEADER_BYTES, input);
        header_bytes = LZH8_LONG_HEADER_BYTES;
    }

    auto* out = static_cast<std::uint8_t*>(std::malloc(size));
    if (out == nullptr && size != 0) report_call_failure("malloc");

    const std::uint64_t length_section = (std::uint64_t{get_16_le_seek(header_bytes, input)} + 1) * 4;
    auto* lengths = static_cast<std::uint16_t*>(std::malloc(1024 * sizeof(std::uint16_t)));
    if (lengths == nullptr) report_call_failure("malloc");
    bit_reader reader = start_bits(input, header_bytes + LZH8_LENGTH_TABLE.field_bytes);
    const std::uint32_t length_taken = entries_in_section(length_section, LZH8_LENGTH_TABLE);
    read_entries(reader, lengths, length_taken, LZH8_LENGTH_TABLE.entry_bits);

    const file_offset displen_start = header_bytes + static_cast<file_offset>(length_section);
    const std::uint64_t displen_section = (std::uint64_t{get_byte_seek(displen_start, input)} + 1) * 4;
    auto* displens = static_cast<std::uint8_t*>(std::malloc(64));
    if (displens == nullptr) report_call_failure("malloc");
    reader = start_bits(input, displen_start + LZH8_DISPLEN_TABLE.field_bytes);
    const std::uint32_t displen_taken = entries_in_section(displen_section, LZH8_DISPLEN_TABLE);
    read_entries(reader, displens, displen_taken, LZH8_DISPLEN_TABLE.entry_bits);

    if (size != 0) {
        reader = start_bits(input, displen_start + static_cast<file_offset>(displen_section));
        std::uint32_t k = 0;
        while (k < size) {
            const std::int32_t symbol = walk_table(reader, lengths, length_taken, LZH8_LENGTH_TABLE);
            if (symbol < 0) report_check_failure("corrupt length table");
            if (symbol < LZH8_LITERALS) {
                out[k++] = static_cast<std::uint8_t>(symbol);
                continue;
            }
            const std::uint32_t length = (static_cast<std::uint32_t>(symbol) & 0xFF) + LZH8_MIN_MATCH;
            const std::int32_t displen = walk_table(reader, displens, displen_taken, LZH8_DISPLEN_TABLE);
            if (displen < 0) report_check_failure("corrupt displen table");
            std::uint32_t distance_minus_one = 0;
            if (displen != 0) {
                distance_minus_one = 1;
                for (int i = 1; i < displen; ++i)
                    distance_minus_one = ((distance_minus_one << 1) | read_bit(reader)) & 0xFFFF;
            }
            const std::uint32_t distance = distance_minus_one + 1;
            if (distance > k) report_check_failure("distance beyond start of output");
            const std::uint32_t n = length < size - k ? length : size - k;
            for (std::uint32_t i = 0; i < n; ++i, ++k) out[k] = out[k - distance];
        }
    }

    put_bytes(output, out, size);
    std::free(out);
    std::free(lengths);
    std::free(displens);
}

}  // namespace model
