// A bit-level builder for LZH8 streams, so that tests can write streams by
// hand, also streams that no compressor writes: headers, table sections from
// explicit entry lists or from code lengths, and token bits from the codes
// of those tables (codes of any depth, one-symbol and empty tables, displens
// beyond 16, sections longer than their entries, broken trees).
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "test_support.h"

namespace test_support {

using test_support::bytes;

// Appends values most significant bit first, running on across byte
// boundaries without gaps.
class bit_appender {
public:
    void put(std::uint64_t value, int width);  // width 0..64
    // A code written as text, e.g. "0110"; any other character is refused.
    void put_code(std::string_view code);
    std::size_t bit_count() const { return bit_count_; }
    // The bits so far, zero-filled to a whole byte and then with zero bytes
    // up to a multiple of `multiple` bytes.
    bytes to_bytes(std::size_t multiple = 1) const;

private:
    bytes bytes_;
    std::size_t bit_count_ = 0;
};

// The short header refuses sizes it cannot hold (0 and beyond 24 bits).
bytes short_header(std::uint32_t decoded_size);
bytes long_header(std::uint32_t decoded_size);
bytes concat(std::initializer_list<bytes> parts);

// A table section holding entries e[1], e[2], ... (index 0 of `entries` is
// e[1]). `words` is the section's length in 32-bit words; 0 picks the fewest
// words that hold the length field and all entries. The length field says
// words - 1 and the rest of the section is zero bits.
bytes length_table_section(const std::vector<std::uint16_t>& entries, std::size_t words = 0);
bytes displen_table_section(const std::vector<std::uint8_t>& entries, std::size_t words = 0);

// The widths of one of the two tables.
struct table_shape {
    int entry_bits;
    std::uint32_t offset_mask;
    std::uint32_t leaf_bit0;  // the leaf flag of the bit-0 child; bit 1's is half of it
    int field_bytes;
};
inline constexpr table_shape length_shape{9, 0x7F, 0x100, 2};
inline constexpr table_shape displen_shape{5, 0x07, 0x10, 1};

// Codes of the symbols a table holds, as text ("01").
using code_map = std::map<std::uint32_t, std::string>;

// A table as stored, entries[1] being the root (entries[0] is never
// stored), with the code of every symbol it holds.
struct code_table {
    std::vector<std::uint32_t> entries;
    code_map codes;
};

// The prefix code with these (symbol, code length) pairs, at least two of
// them, whose lengths fill the code space exactly. Codes are canonical
// (shorter first, then by symbol) and the tree is laid out breadth first;
// throws if a pair offset does not fit the shape.
code_table code_from_lengths(const std::vector<std::pair<std::uint32_t, int>>& lengths, const table_shape& shape);

// A chain: symbol i gets a code of i + 1 bits, except that the last two
// share the longest length, symbols.size() - 1 bits. Every level of the tree
// has one inner node, so any depth fits the pair offsets.
code_table chain_code(const std::vector<std::uint32_t>& symbols, const table_shape& shape);

// A root whose two children are both `symbol`; its code is "1" ("0" leads
// there as well).
code_table one_symbol_code(std::uint32_t symbol, const table_shape& shape);

// No entries at all: the section is one zero word.
code_table empty_code();

// The section of a code table: length field, entries from entries[1] on,
// zero bits up to `words` 32-bit words (0: the fewest that hold them).
bytes table_section(const code_table& table, const table_shape& shape, std::size_t words = 0);

// The number of significant bits of a value: the displen of distance - 1.
int bit_width_of(std::uint32_t value);

// Token bits written with the codes of two tables, keeping the bytes they
// decode to, by the copy rule, while they stay valid.
class token_bits {
public:
    token_bits(code_map length_codes, code_map displen_codes)
        : lengths_(std::move(length_codes)), displens_(std::move(displen_codes)) {}
    token_bits(const code_table& lengths, const code_table& displens) : token_bits(lengths.codes, displens.codes) {}

    token_bits& literal(std::uint8_t byte);
    // A back-reference of 3..258 bytes at distance 1..65536, with the
    // displen and extra bits that a compressor would write.
    token_bits& copy(std::uint32_t length, std::uint32_t distance);
    // A length symbol, a displen symbol (any value the table holds) and
    // `extra`, written in displen - 1 bits for displens of 2 and more.
    token_bits& raw_copy(std::uint32_t length_symbol, std::uint32_t displen, std::uint64_t extra);
    // The code of one symbol of either table, nothing else.
    token_bits& length_symbol(std::uint32_t symbol);
    token_bits& displen_symbol(std::uint32_t displen);
    // Any bits.
    token_bits& bits(std::uint64_t value, int width);

    // Bytes decoded so far (raw pieces that a valid copy cannot express
    // leave them alone).
    const bytes& decoded() const { return decoded_; }
    const bit_appender& bits() const { return appender_; }
    std::size_t bit_count() const { return appender_.bit_count(); }
    bytes finish(std::size_t multiple = 4) const { return appender_.to_bytes(multiple); }

private:
    const std::string& code_of(const code_map& codes, std::uint32_t symbol, const char* table) const;

    code_map lengths_;
    code_map displens_;
    bit_appender appender_;
    bytes decoded_;
};

}  // namespace test_support
