// Packs values most significant bit first into 32-bit words, stored
// big-endian one after the other through the output sink.
#pragma once

#include <cstdint>

#include "lib/compress/output_sink.h"

struct bit_writer {
    std::uint32_t word;  // filled from bit 31 down; unused bits are 0
    std::int32_t used;   // bits of `word` in use, 0..32
};

// Appends the low `count` bits of `value` (count 0..32). A full word goes to
// the sink only when a later bit needs room, or by flush_bits. A count above
// 32 fails with "too many bits"; a failed store fails as the sink does.
bool write_bits(output_sink& out, bit_writer& writer, std::uint32_t value, std::int32_t count, lzh8_error& error);

// Stores the last word if it holds any bit, unused low bits 0.
bool flush_bits(output_sink& out, bit_writer& writer, lzh8_error& error);
