// Packs values most significant bit first into 32-bit words, stored
// big-endian one after the other through the output sink. A full word goes
// to the sink only when a later bit needs room, or by flush_bits.
#pragma once

#include <cstdint>

#include "lib/compress/encode/output_sink.h"

struct bit_writer {
    // The bits of the word being filled are the low `used` bits (the
    // oldest highest); the bits above them belong to words already stored.
    std::uint64_t bits;
    std::int32_t used;  // 0..32
};

// Appends the low `count` bits of `value` (count 0..32, not checked) and
// hands a word that a later bit found full to store(word), which returns
// false to stop: the packing of every writer. At most 32 bits are waiting
// before and 32 come, so the 64 never overflow.
template <typename Store>
inline bool pack_bits(bit_writer& writer, std::uint32_t value, std::int32_t count, Store&& store) {
    const std::uint64_t mask = (std::uint64_t{1} << count) - 1;
    writer.bits = (writer.bits << count) | (value & mask);
    writer.used += count;
    if (writer.used <= 32) return true;
    writer.used -= 32;
    return store(static_cast<std::uint32_t>(writer.bits >> writer.used));
}

// The word being filled, its used bits from bit 31 down, the rest 0.
inline std::uint32_t last_word(const bit_writer& writer) {
    return writer.used == 0 ? 0 : static_cast<std::uint32_t>(writer.bits << (32 - writer.used));
}

// pack_bits into the output sink, for loops whose counts are known to fit.
inline bool append_bits(output_sink& out, bit_writer& writer, std::uint32_t value, std::int32_t count,
                        lzh8_error& error) {
    return pack_bits(writer, value, count, [&](std::uint32_t word) { return output_store_32_be(out, word, error); });
}

// Appends the low `count` bits of `value` (count 0..32). A count above 32
// fails with "too many bits"; a failed store fails as the sink does.
bool write_bits(output_sink& out, bit_writer& writer, std::uint32_t value, std::int32_t count, lzh8_error& error);

// Stores the last word if it holds any bit, unused low bits 0.
bool flush_bits(output_sink& out, bit_writer& writer, lzh8_error& error);
