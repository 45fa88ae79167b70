// A bit-level builder for LZH8 streams, so that tests can write streams by
// hand: headers, table sections from explicit entry lists, and token bits
// from explicit codes. Nothing here knows how to build a code tree; the tests
// state every entry and every code themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace lzh8_test {

using bytes = std::vector<std::uint8_t>;

// Appends values most significant bit first, running on across byte
// boundaries without gaps.
class bit_appender {
public:
    void put(std::uint32_t value, int width);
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

bytes short_header(std::uint32_t decoded_size);
bytes long_header(std::uint32_t decoded_size);

// A table section holding entries e[1], e[2], ... (index 0 of `entries` is
// e[1]). `words` is the section's length in 32-bit words; 0 picks the fewest
// words that hold the length field and all entries. The length field says
// words - 1 and the rest of the section is zero bits.
bytes length_table_section(const std::vector<std::uint16_t>& entries, std::size_t words = 0);
bytes displen_table_section(const std::vector<std::uint8_t>& entries, std::size_t words = 0);

bytes concat(std::initializer_list<bytes> parts);

// Codes of the symbols a hand-written table holds, as text ("01").
using code_map = std::map<unsigned, std::string>;

// Writes tokens with the codes of two hand-written tables and keeps the bytes
// that they decode to, applying the copy rule of back-references.
class token_writer {
public:
    token_writer(code_map length_codes, code_map displen_codes)
        : length_codes_(std::move(length_codes)), displen_codes_(std::move(displen_codes)) {}

    void literal(std::uint8_t byte);
    // A back-reference of 3..258 bytes at distance 1..65536. The distance
    // must not reach before the first byte written so far.
    void copy(unsigned length, unsigned distance);

    // Raw pieces, for streams that the two calls above cannot express; they
    // leave decoded() alone.
    void length_symbol(unsigned symbol);
    void displen_symbol(unsigned displen);
    void raw_bits(std::uint32_t value, int width) { bits_.put(value, width); }

    const bit_appender& bits() const { return bits_; }
    const bytes& decoded() const { return decoded_; }

private:
    code_map length_codes_;
    code_map displen_codes_;
    bit_appender bits_;
    bytes decoded_;
};

// The number of significant bits of a value, the displen of distance - 1.
int bit_width_of(std::uint32_t value);

}  // namespace lzh8_test
