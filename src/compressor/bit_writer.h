// Packs values most significant bit first into 32-bit words, stored
// big-endian at consecutive offsets 4 apart through an output block.
#pragma once

#include <cstdint>

#include "compressor/output_block.h"
#include "util/file_io.h"

struct bit_writer {
    std::uint32_t word;  // filled from bit 31 down; unused bits are 0
    std::int32_t used;   // bits of `word` in use, 0..32
};

// Appends the low `count` bits of `value` (count 0..32). A full word is
// stored at `offset` (which then advances by 4) only when a later bit needs
// room, or by flush_bits. A count above 32 ends the process ("too many bits").
void write_bits(output_block& out, file_offset& offset, bit_writer& writer, std::uint32_t value,
                std::int32_t count);

// Stores the last word if it holds any bit, unused low bits 0.
void flush_bits(output_block& out, file_offset& offset, bit_writer& writer);
