/*
 * Feeds the 64-bit bit buffer from a heap block that is reloaded from the file whenever it is used
 * up. Opening reads nothing: position and length both start at 0, so the first refill loads the
 * first block.
 */
#include "decompressor/bit_input.h"

#include <cstdlib>

#include "util/report.h"

bit_cursor bit_input_open(bit_input& in, std::FILE* stream, file_offset start) {
    in.stream = stream;
    in.start = start;
    in.next_read = start;
    in.block = static_cast<std::uint8_t*>(std::malloc(BIT_INPUT_BLOCK_BYTES));
    if (in.block == nullptr) report_call_failure("malloc");
    in.at_end = false;
    in.in_file = 0;
    return {0, 0, in.block, 0, 0, 0};
}

void bit_input_close(bit_input& in) {
    std::free(in.block);
    in.block = nullptr;
}

bit_cursor bit_refill_slow(bit_cursor c, bit_input& in) {
    // Stops at 56 to 63 bits. From 13 bits, the next byte is shifted left by 43, right below them,
    // and seven bytes give 61.
    while (c.count < 56) {
        if (c.pos == c.length && !in.at_end) {
            c.length = get_bytes_upto_seek(in.next_read, in.stream, in.block, BIT_INPUT_BLOCK_BYTES);
            c.pos = 0;
            in.next_read += static_cast<file_offset>(c.length);
            // If the file ends exactly on a block boundary, the next read returns 0 bytes and sets
            // the end here.
            if (c.length < BIT_INPUT_BLOCK_BYTES) {
                in.at_end = true;
                in.in_file = static_cast<std::uint64_t>(in.next_read - in.start);
            }
        }
        std::uint64_t byte = 0;  // past the end: zero bits, never a failure here
        if (c.pos < c.length) byte = c.block[c.pos++];
        c.buffer |= byte << (56 - c.count);
        c.count += 8;
        c.loaded += 1;
    }
    return c;
}
