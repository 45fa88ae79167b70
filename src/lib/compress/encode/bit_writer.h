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

// Appends the low `count` bits of `value` (count 0..32, not checked): the
// packing of write_bits, for loops whose counts are known to fit. At most
// 32 bits are waiting before and 32 come, so the 64 never overflow.
inline bool append_bits(output_sink& out, bit_writer& writer, std::uint32_t value, std::int32_t count,
                        lzh8_error& error) {
    const std::uint64_t mask = (std::uint64_t{1} << count) - 1;
    writer.bits = (writer.bits << count) | (value & mask);
    writer.used += count;
    if (writer.used <= 32) return true;
    writer.used -= 32;
    return output_store_32_be(out, static_cast<std::uint32_t>(writer.bits >> writer.used), error);
}

// Appends the low `count` bits of `value` (count 0..32). A count above 32
// fails with "too many bits"; a failed store fails as the sink does.
bool write_bits(output_sink& out, bit_writer& writer, std::uint32_t value, std::int32_t count, lzh8_error& error);

// Stores the last word if it holds any bit, unused low bits 0.
bool flush_bits(output_sink& out, bit_writer& writer, lzh8_error& error);
