/*
 * Turns hand-chosen values into stream bytes, with one bit appender beneath both the table
 * sections and the token writer. Headers, sections and token bytes are built separately and joined
 * by concat in stream order. The token writer looks each symbol up in its code maps, appends the
 * code's bits and, for literals and copies, also extends the output a decoder should produce.
 * Input that the format cannot express throws std::logic_error.
 */
#include "stream_builder.h"

#include <stdexcept>
#include <utility>

namespace lzh8_test {

// Bits of the value above the width are dropped silently, and width 0 appends nothing. On an empty
// appender, put(5, 3) leaves the single byte 0xA0.
void bit_appender::put(std::uint32_t value, int width) {
    if (width < 0 || width > 32) throw std::logic_error("bit width out of range");
    for (int i = width - 1; i >= 0; --i) {
        // A byte is opened only when its first bit arrives, so back() always exists below and
        // unused low bits are already zero.
        if (bit_count_ % 8 == 0) bytes_.push_back(0);
        if ((value >> i) & 1) bytes_.back() = static_cast<std::uint8_t>(bytes_.back() | (0x80u >> (bit_count_ % 8)));
        ++bit_count_;
    }
}

void bit_appender::put_code(std::string_view code) {
    for (const char bit : code) {
        if (bit != '0' && bit != '1') throw std::logic_error("code holds a character other than 0 and 1");
        put(bit == '1' ? 1 : 0, 1);
    }
}

bytes bit_appender::to_bytes(std::size_t multiple) const {
    // Padding goes into a copy, so more bits can still follow the last real one. The multiple must
    // not be 0.
    bytes out = bytes_;
    while (out.size() % multiple != 0) out.push_back(0);
    return out;
}

bytes short_header(std::uint32_t decoded_size) {
    // Zero in these three bytes announces a 32-bit size after them, so size 0 needs the long
    // header.
    if (decoded_size == 0 || decoded_size > 0xFFFFFF) throw std::logic_error("size does not fit the short header");
    return {0x40, static_cast<std::uint8_t>(decoded_size), static_cast<std::uint8_t>(decoded_size >> 8),
            static_cast<std::uint8_t>(decoded_size >> 16)};
}

bytes long_header(std::uint32_t decoded_size) {
    return {0x40,
            0,
            0,
            0,
            static_cast<std::uint8_t>(decoded_size),
            static_cast<std::uint8_t>(decoded_size >> 8),
            static_cast<std::uint8_t>(decoded_size >> 16),
            static_cast<std::uint8_t>(decoded_size >> 24)};
}

namespace {

// Lays out one table section: a little-endian length field of `field_bytes`,
// then the entries, then zero bits up to the section's end.
template <typename Entry>
bytes table_section(const std::vector<Entry>& entries, std::size_t words, int field_bytes, int entry_bits,
                    std::size_t max_words) {
    // Three 9-bit entries after a 2-byte field take 16 + 27 = 43 bits, which round up to 2 words.
    const std::size_t used_bits = 8 * static_cast<std::size_t>(field_bytes) + entries.size() * entry_bits;
    const std::size_t fewest = (used_bits + 31) / 32;
    if (words == 0) words = fewest;
    if (words < fewest) throw std::logic_error("entries do not fit the section");
    if (words > max_words) throw std::logic_error("section longer than its length field can state");
    bit_appender bits;
    // The appender writes high bits first, so the little-endian field is put byte by byte: 300
    // words store 299 as 2B 01.
    bits.put(static_cast<std::uint32_t>((words - 1) & 0xFF), 8);
    if (field_bytes == 2) bits.put(static_cast<std::uint32_t>((words - 1) >> 8), 8);
    for (const Entry entry : entries) {
        if (entry >> entry_bits != 0) throw std::logic_error("entry wider than its field");
        bits.put(entry, entry_bits);
    }
    bytes out = bits.to_bytes(4);
    // This can only lengthen the section, since words is at least the fewest that hold the
    // entries.
    out.resize(words * 4, 0);
    return out;
}

}  // namespace

bytes length_table_section(const std::vector<std::uint16_t>& entries, std::size_t words) {
    return table_section(entries, words, 2, 9, 65536);
}

bytes displen_table_section(const std::vector<std::uint8_t>& entries, std::size_t words) {
    return table_section(entries, words, 1, 5, 256);
}

bytes concat(std::initializer_list<bytes> parts) {
    bytes out;
    for (const bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

int bit_width_of(std::uint32_t value) {
    int width = 0;
    while (value != 0) {
        ++width;
        value >>= 1;
    }
    return width;
}

void token_writer::length_symbol(unsigned symbol) {
    const auto found = length_codes_.find(symbol);
    if (found == length_codes_.end()) throw std::logic_error("length table has no code for the symbol");
    bits_.put_code(found->second);
}

void token_writer::displen_symbol(unsigned displen) {
    const auto found = displen_codes_.find(displen);
    if (found == displen_codes_.end()) throw std::logic_error("displen table has no code for the displen");
    bits_.put_code(found->second);
}

void token_writer::literal(std::uint8_t byte) {
    length_symbol(byte);
    decoded_.push_back(byte);
}

void token_writer::copy(unsigned length, unsigned distance) {
    if (length < 3 || length > 258) throw std::logic_error("length out of range");
    if (distance < 1 || distance > 65536 || distance > decoded_.size())
        throw std::logic_error("distance out of range");
    // Lengths 3 to 258 become symbols 256 to 511, just above the literals.
    length_symbol(256 + (length - 3));
    // The displen is the width of distance - 1; the extra bits are the bits
    // below its leading one.
    const std::uint32_t minus_one = distance - 1;
    const int displen = bit_width_of(minus_one);
    displen_symbol(static_cast<unsigned>(displen));
    // Distance 6 gives 5, binary 101: displen 3, then the two extra bits 01. Displens 0 and 1 have
    // no bits below the leading one.
    if (displen >= 2) bits_.put(minus_one & ((1u << (displen - 1)) - 1), displen - 1);
    // One byte at a time, so that a distance below the length repeats.
    for (unsigned i = 0; i < length; ++i) decoded_.push_back(decoded_[decoded_.size() - distance]);
}

}  // namespace lzh8_test
