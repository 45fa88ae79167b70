// What the decoder's unit tests share: code tables loaded the way the
// decoder loads them (from a table section, through entries_in_section and
// unpack_entries), a bit cursor over bytes in memory, and two drivers of
// the token decoding: the careful step alone, and the fast loop with the
// careful step taking over wherever it stops, as the decoder runs them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lib/common/byte_stream.h"
#include "lib/decompress/bit_input.h"
#include "lib/decompress/careful_step.h"
#include "lib/decompress/code_tables.h"
#include "lib/decompress/fast_loop.h"
#include "stream_builder.h"
#include "test_support.h"

namespace decode_test {

using test_support::bytes;

// ---- Hand-made codes ---------------------------------------------------------

using lengths_list = std::vector<std::pair<std::uint32_t, int>>;
void add_lengths(lengths_list& list, std::uint32_t first, std::uint32_t last, int length);
std::vector<std::uint32_t> range(std::uint32_t first, std::uint32_t last);

// Every length symbol, in codes of 6 to 12 bits: the literals and lengths
// of 131 bytes and more that take 12 bits go beyond the root width.
lengths_list spread_list();
test_support::code_table spread_lengths();
// Every length symbol, in codes of 3 to 15 bits: four literals ('a'..'d')
// of 3 bits and others of 5 and 7 that pair, and half the symbols beyond
// the root width.
lengths_list skewed_list();
test_support::code_table skewed_lengths();
// Every length symbol, in codes of 4 to 14 bits: literals of 4 and 7 bits,
// whose pairs fill the root path exactly.
test_support::code_table filling_lengths();
// Literals below literals_of_8 in 8 bits, the rest of 224 codes of 8 bits
// back-references; 256 codes of 11 bits for the remaining symbols. At 224
// the literals of 8 bits cover 7/8 of the code space: a guessed width.
lengths_list guess_lengths(std::uint32_t literals_of_8);
// 15 displens of 4 bits, 2 (15 and 16) of 5.
test_support::code_table balanced_displens();
// Displen d in d + 1 bits (16 in 16): the far ones beyond the distance lookup.
test_support::code_table chain_displens();

// The entries 1..n that a table section holds, as the decoder reads them.
std::vector<std::uint16_t> entries_of_section(const bytes& section, const lzh8_table_format& format);

// Both tables of a stream, built as the decoder builds them.
struct loaded_tables {
    std::unique_ptr<code_tables> tables = std::make_unique<code_tables>();
    std::uint32_t length_taken = 0;
    std::uint32_t displen_taken = 0;
    fast_tables fast{};
};

// From the sections of two tables (test_support::table_section); with
// `token_lookup_pays` false the fast loop's token lookup is not built.
std::unique_ptr<loaded_tables> load_sections(const bytes& length_section, const bytes& displen_section,
                                             bool token_lookup_pays = true);
std::unique_ptr<loaded_tables> load_tables(const test_support::code_table& lengths,
                                           const test_support::code_table& displens, bool token_lookup_pays = true);

// From entries as stored (index 0 unused), of which the first `taken`
// are read: a table cut short of its own entries.
std::unique_ptr<loaded_tables> load_entries(const std::vector<std::uint32_t>& lengths, std::uint32_t length_taken,
                                            const std::vector<std::uint32_t>& displens, std::uint32_t displen_taken);

// A bit cursor over `data` read through a memory stream, from `start` on.
// Not movable: the stream and the cursor point into it.
struct memory_bits {
    explicit memory_bits(bytes contents, lzh8::file_offset start = 0);
    memory_bits(const memory_bits&) = delete;
    memory_bits& operator=(const memory_bits&) = delete;

    std::uint32_t take(std::uint32_t bits) { return bit_take(cursor, in, bits); }
    // Bits loaded and not left in the buffer: those taken so far.
    std::uint64_t bits_taken() const {
        return 8 * (in.before + static_cast<std::uint64_t>(cursor.next - in.block) + in.phantom) - cursor.count;
    }

    bytes data;
    lzh8::memory_stream stream;
    std::vector<std::uint8_t> block;
    bit_input in{};
    bit_cursor cursor{};
};

// What a run of the token decoding gave.
struct decode_run {
    token_end end = token_end::done;
    bytes out;                   // the whole output buffer, `size` bytes
    std::size_t produced = 0;    // bytes before the decoding stopped
    std::size_t by_fast = 0;     // of them, bytes the fast loop decoded
    std::uint64_t bits_taken = 0;
    bool guard_intact = true;    // nothing written past the output's end
    lzh8::file_offset missing = 0;  // for input_short: the first byte missing
};

// Decodes `size` bytes from `tokens` with the careful step alone.
decode_run decode_careful(const loaded_tables& tables, const bytes& tokens, std::size_t size);
// As the decoder does: the fast loop wherever it goes, the careful step
// where it stops.
decode_run decode_fast(const loaded_tables& tables, const bytes& tokens, std::size_t size);

std::string name_of(token_end end);

}  // namespace decode_test
