// Helpers shared by the compressor unit tests: reading back what an output
// sink wrote to a temporary file, matching failures, and walking code tables
// the way the decoder does, so that a layout is judged by what a reader gets
// out of it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gtest_support.h"
#include "lib/compress/encode/huffman.h"
#include "lib/compress/encode/output_sink.h"
#include "lzh8.h"
#include "programs/util/file_stream.h"

namespace compressor_test {

using test_support::bytes;

// An output sink (128 KiB, so never on the stack) writing to a fresh
// anonymous file.
struct sink_on_tmpfile {
    test_support::stream_ptr file;
    std::unique_ptr<file_stream> stream;
    std::unique_ptr<output_sink> sink;
};
sink_on_tmpfile open_sink_on_tmpfile();

// Success when a call failed (`ok` false) with a report matching the
// regular expression `pattern` (the whole line, newline included).
testing::AssertionResult failed_with(bool ok, const lzh8_error& error, const std::string& pattern);

// Hex dump "01 00 c0 ..." for readable failure messages.
using test_support::hex;

// The shape of one of the two code tables.
struct table_shape {
    int offset_bits;  // 7 or 3
    int entry_bits;   // 9 or 5
    int field_bytes;  // 2 or 1
};
inline constexpr table_shape length_shape{7, 9, 2};
inline constexpr table_shape displen_shape{3, 5, 1};

// Follows `length` code bits (first bit at bit length-1 of `bits`) from entry
// 1 of `table`, which has `entries` entries. Returns the symbol reached, or
// -1 if the walk leaves the table, reaches a leaf early, or runs out of bits
// before reaching one.
int walk_code(const std::vector<std::uint32_t>& table, int entries, int offset_bits,
              std::uint32_t bits, int length);

// Whether every entry 2..entries-1 is the child of exactly one node entry
// reachable from the root, so that a table wastes and shares no entry.
bool every_entry_reached_once(const std::vector<std::uint32_t>& table, int entries, int offset_bits,
                              std::string& why);

// The entries e[0..] of a stored table section (e[0] is the unused 0):
// reads the length field, then as many whole entries as the section holds.
struct parsed_section {
    std::uint32_t field = 0;             // section length field
    std::size_t section_bytes = 0;       // (field + 1) * 4
    std::vector<std::uint32_t> entries;  // e[0] = 0, e[1] = root, ...
};
parsed_section parse_section(const bytes& file, std::size_t start, const table_shape& shape);

// The code written as text ("0110"), as a huff_code: its length and its
// bits, the first in the highest place.
huff_code code_of(const std::string& text);

// Symbol counts -> tree -> codes, as the table stage does for one table.
struct built_code {
    std::vector<std::int32_t> weight;
    std::vector<huff_node> nodes;
    std::vector<huff_code> codes;
    std::int32_t root = -1;
    bool coded = false;  // whether the codes were assigned
    lzh8_error error{};  // why not
};
built_code build_code(const std::vector<std::int32_t>& counts);

}  // namespace compressor_test
