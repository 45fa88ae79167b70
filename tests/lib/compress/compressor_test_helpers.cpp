/*
 * Opens an output sink on a temporary file, turns failure reports into assertion results, and
 * reads code tables and Huffman codes in forms the tests can compare. A stored section passes
 * through parse_section, whose entry list has the layout that walk_code and
 * every_entry_reached_once expect: root at 1, children in pairs from 2 on. Those two repeat the
 * same child arithmetic, so a change to the table format has to reach both. build_code runs the
 * two library steps in their required order, tree first and then codes, on buffers filled with
 * recognisable junk.
 */
#include "compressor_test_helpers.h"

#include <cstdio>
#include <deque>
#include <stdexcept>

namespace compressor_test {

// The stream holds only a raw pointer to the file, which `file` owns. Members are destroyed in
// reverse order, so the sink and the stream go before the file they refer to.
sink_on_tmpfile open_sink_on_tmpfile() {
    sink_on_tmpfile result;
    result.file = test_support::temp_stream();
    result.stream = std::make_unique<file_stream>(result.file.get());
    result.sink = std::make_unique<output_sink>();
    output_open(*result.sink, *result.stream, true);
    return result;
}

testing::AssertionResult failed_with(bool ok, const lzh8_error& error, const std::string& pattern) {
    if (ok) return testing::AssertionFailure() << "the call succeeded";
    // The newline is added here, which is why the patterns end in "\n$".
    const std::string line = std::string(error.message) + "\n";
    if (!test_support::matches(line, pattern))
        return testing::AssertionFailure() << "the report " << line << " does not match " << pattern;
    return testing::AssertionSuccess();
}

int walk_code(const std::vector<std::uint32_t>& table, int entries, int offset_bits, std::uint32_t bits,
              int length) {
    const std::uint32_t mask = (1u << offset_bits) - 1;
    // Two flag bits sit above the offset, the higher one for the bit-0 child. With 7 offset bits
    // the mask is 0x7F and the flags are 0x100 for bit 0 and 0x80 for bit 1.
    const std::uint32_t leaf_bit0 = 1u << (offset_bits + 1);
    const auto limit = static_cast<std::uint32_t>(entries);
    std::uint32_t p = 1;
    for (int i = length - 1; i >= 0; --i) {
        if (p >= limit || p >= table.size()) return -1;
        const std::uint32_t bit = (bits >> i) & 1;
        const std::uint32_t entry = table[p];
        // Offsets count pairs of entries from the parent's own pair. The root, p = 1, with offset
        // 0 has its children at 2 * (0 + 0 + 1) = 2 and 3.
        const std::uint32_t child = 2 * (p / 2 + (entry & mask) + 1) + bit;
        if (child >= limit || child >= table.size()) return -1;
        // A leaf entry holds the symbol itself, not an offset, so the walk must stop here. It
        // counts only if this was the last code bit.
        if ((entry & (leaf_bit0 >> bit)) != 0) return i == 0 ? static_cast<int>(table[child]) : -1;
        p = child;
    }
    return -1;
}

bool every_entry_reached_once(const std::vector<std::uint32_t>& table, int entries, int offset_bits,
                              std::string& why) {
    const std::uint32_t mask = (1u << offset_bits) - 1;
    const std::uint32_t leaf_bit0 = 1u << (offset_bits + 1);
    const auto limit = static_cast<std::uint32_t>(entries);
    std::vector<int> reached(table.size() + 2, 0);
    std::deque<std::uint32_t> nodes{1};
    while (!nodes.empty()) {
        const std::uint32_t p = nodes.front();
        nodes.pop_front();
        const std::uint32_t first = 2 * (p / 2 + (table[p] & mask) + 1);
        for (std::uint32_t bit = 0; bit < 2; ++bit) {
            const std::uint32_t child = first + bit;
            if (child >= limit || child >= table.size()) {
                why = "entry " + std::to_string(p) + " points past the table to " + std::to_string(child);
                return false;
            }
            // Refusing a second visit also ends the search on a table with a cycle, since no entry
            // is queued twice.
            if (++reached[child] > 1) {
                why = "entry " + std::to_string(child) + " is the child of two nodes";
                return false;
            }
            if ((table[p] & (leaf_bit0 >> bit)) == 0) nodes.push_back(child);
        }
    }
    for (std::uint32_t i = 2; i < limit; ++i) {
        if (reached[i] == 0) {
            why = "entry " + std::to_string(i) + " is never reached";
            return false;
        }
    }
    return true;
}

parsed_section parse_section(const bytes& file, std::size_t start, const table_shape& shape) {
    parsed_section section;
    if (start + 4 > file.size()) throw std::runtime_error("section starts past the end of the file");
    section.field = file[start];
    if (shape.field_bytes == 2) section.field |= static_cast<std::uint32_t>(file[start + 1]) << 8;
    section.section_bytes = (section.field + 1) * 4;
    if (start + section.section_bytes > file.size()) throw std::runtime_error("section runs past the file");
    const std::size_t first_bit = 8 * static_cast<std::size_t>(shape.field_bytes);
    const std::size_t total_bits = 8 * section.section_bytes;
    // The placeholder keeps list indexes equal to entry numbers, with the root at 1.
    section.entries.push_back(0);
    // Entries follow the length field without padding, highest bit first, and leftover bits are
    // dropped. A displen section with field 1 has 8 bytes: 64 - 8 = 56 bits, so 11 entries of 5
    // bits and one spare bit.
    for (std::size_t bit = first_bit; bit + static_cast<std::size_t>(shape.entry_bits) <= total_bits;
         bit += static_cast<std::size_t>(shape.entry_bits)) {
        std::uint32_t entry = 0;
        for (int k = 0; k < shape.entry_bits; ++k) {
            const std::size_t at = bit + static_cast<std::size_t>(k);
            entry = entry << 1 | ((file[start + at / 8] >> (7 - at % 8)) & 1u);
        }
        section.entries.push_back(entry);
    }
    return section;
}

huff_code code_of(const std::string& text) {
    std::uint32_t bits = 0;
    for (char c : text) bits = bits << 1 | (c == '1' ? 1u : 0u);
    return {static_cast<std::uint16_t>(text.size()), bits};
}

built_code build_code(const std::vector<std::int32_t>& counts) {
    const auto n = static_cast<std::int32_t>(counts.size());
    // There are n leaves and at most n - 1 inner nodes, hence 2 * n - 1 records. `counts` must not
    // be empty, or that size would wrap to a huge value.
    built_code code;
    // Junk in everything the build must overwrite, zero in the inner weights.
    code.weight.assign(static_cast<std::size_t>(2 * n - 1), 0);
    std::vector<std::int32_t> live(code.weight.size(), 7);
    for (std::size_t i = 0; i < counts.size(); ++i) code.weight[i] = counts[i];
    code.nodes.assign(code.weight.size(), huff_node{-5, -5, 0xAAAA, 0xAAAA});
    // expect_unused_untouched in huffman_test.cpp looks for exactly these values, so change both
    // together.
    code.codes.assign(counts.size(), huff_code{0xEEEE, 0xDEADBEEF});
    code.root = LZH8_Huff_build_tree(live.data(), code.weight.data(), code.nodes.data(), n);
    code.coded = LZH8_Huff_compute_prefix(code.nodes.data(), code.root, code.codes.data(), 0, 0, code.error);
    return code;
}

}  // namespace compressor_test
