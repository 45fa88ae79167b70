// A stream's two code tables as the decoder holds them: the entries as
// read, their lookups, and the fast loop's own lookups. Both decoders (the
// one-shot and the streaming one) read and build them here, so that a table
// means the same to each.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/common/lzh8_format.h"
#include "lib/common/tunables.h"
#include "lib/decompress/decode_table.h"
#include "lib/decompress/fast_loop.h"

struct code_tables {
    decode_table length_code;
    distance_lookup distances;
    token_lookup tokens;
    std::uint16_t fixed[1 << LENGTH_ROOT_BITS];  // for guessed widths, when the stream has one
    decode_table displen_code;
    // Entries 1..max_entries as read; entry 0 is unused.
    std::uint16_t lengths[LZH8_LENGTH_TABLE.max_entries + 1];
    std::uint16_t displens[LZH8_DISPLEN_TABLE.max_entries + 1];
};

// Whole entries that a section of `section_bytes` holds behind its length
// field, up to the table's capacity.
std::uint32_t entries_in_section(std::uint64_t section_bytes, const lzh8_table_format& format);

// The bytes that `taken` entries occupy, the last one rounded up.
inline std::size_t entry_bytes(std::uint32_t taken, const lzh8_table_format& format) {
    return (static_cast<std::size_t>(taken) * static_cast<std::size_t>(format.entry_bits) + 7) / 8;
}

// The most bytes entry_bytes gives for either table.
inline constexpr std::size_t MOST_ENTRY_BYTES =
    (std::size_t{LZH8_LENGTH_TABLE.max_entries} * LZH8_LENGTH_TABLE.entry_bits + 7) / 8;
static_assert(MOST_ENTRY_BYTES >= (std::size_t{LZH8_DISPLEN_TABLE.max_entries} * LZH8_DISPLEN_TABLE.entry_bits + 7) / 8);

// Unpacks entries 1..taken from the entry_bytes(taken) bytes at `packed`.
void unpack_entries(const std::uint8_t* packed, std::uint16_t* entries, std::uint32_t taken,
                    const lzh8_table_format& format);

// Builds the lookups of both tables from their entries. The token lookup
// serves the fast loop alone; it is left out where the fast loop will not
// use it: for guessed literal widths, and when `token_lookup_pays` is false
// (streams too short for the fast loop to start).
fast_tables code_tables_build(code_tables& tables, std::uint32_t length_taken, std::uint32_t displen_taken,
                              bool token_lookup_pays);
