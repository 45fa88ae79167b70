// Writes LZH8 streams bit by bit, so that the decoders can be given streams
// that no compressor writes: codes of any depth, one-symbol and empty tables,
// displens beyond 16, sections longer than their entries, broken trees.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "test_support.h"

namespace differential {

using test_support::bytes;

// Values most significant bit first, without gaps across byte boundaries.
class bit_packer {
public:
    void put(std::uint64_t value, int width);
    void put_code(const std::string& code);  // "0110"
    std::size_t bit_count() const { return bits_; }
    // The bits, zero-filled to a whole byte and then to a multiple of
    // `multiple` bytes.
    bytes finish(std::size_t multiple) const;

private:
    bytes data_;
    std::size_t bits_ = 0;
};

// The widths of one of the two tables.
struct table_shape {
    int entry_bits;
    std::uint32_t offset_mask;
    std::uint32_t leaf_bit0;  // the leaf flag of the bit-0 child; bit 1's is half of it
    int field_bytes;
};
inline constexpr table_shape length_shape{9, 0x7F, 0x100, 2};
inline constexpr table_shape displen_shape{5, 0x07, 0x10, 1};

// A table as stored, entries[1] being the root (entries[0] is never
// stored), with the code of every symbol it holds.
struct code_table {
    std::vector<std::uint32_t> entries;
    std::map<std::uint32_t, std::string> codes;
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

// The section: length field, entries from entries[1] on, zero bits up to
// `words` 32-bit words (0: the fewest that hold them).
bytes table_section(const code_table& table, const table_shape& shape, std::size_t words = 0);

bytes short_header(std::uint32_t size);
bytes long_header(std::uint32_t size);

bytes concat(std::initializer_list<bytes> parts);

// Token bits written with the codes of two tables, keeping the bytes they
// decode to while they stay valid.
class token_bits {
public:
    token_bits(code_table lengths, code_table displens)
        : lengths_(std::move(lengths)), displens_(std::move(displens)) {}

    token_bits& literal(std::uint8_t byte);
    // A back-reference of 3..258 bytes at distance 1..65536, with the
    // displen and extra bits that a compressor would write.
    token_bits& copy(std::uint32_t length, std::uint32_t distance);
    // A length symbol, a displen symbol (any value the table holds) and
    // `extra`, written in displen - 1 bits for displens of 2 and more.
    token_bits& raw_copy(std::uint32_t length_symbol, std::uint32_t displen, std::uint64_t extra);
    // The code of one symbol of the length table, nothing else.
    token_bits& length_symbol(std::uint32_t symbol);
    token_bits& bits(std::uint64_t value, int width);

    // Bytes decoded so far by the copy rule (raw pieces leave it alone).
    const bytes& decoded() const { return decoded_; }
    std::size_t bit_count() const { return packer_.bit_count(); }
    bytes finish(std::size_t multiple = 4) const { return packer_.finish(multiple); }

private:
    const std::string& code_of(const code_table& table, std::uint32_t symbol) const;

    code_table lengths_;
    code_table displens_;
    bit_packer packer_;
    bytes decoded_;
};

}  // namespace differential
