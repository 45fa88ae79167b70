/*
 * Opening leaves the cursor on an empty block, so the first refill reads the file; the slow refill
 * then loads single bytes, fetching a block whenever one runs out.
 */
#include "lib/decompress/bit_input.h"

#include "lib/common/file_io.h"

bit_cursor bit_input_open(bit_input& in, lzh8::byte_stream& stream, lzh8::file_offset start, std::uint8_t* block) {
    in.stream = &stream;
    in.start = start;
    in.next_read = start;
    in.block = block;
    in.before = 0;
    in.phantom = 0;
    in.in_file = 0;
    in.failed = false;
    return {0, 0, false, in.block, in.block};
}

bit_cursor bit_refill_slow(bit_cursor c, bit_input& in) {
    while (c.count < 56) {
        if (c.next == c.end && !c.at_end) {
            // Adds the old block's size before end is overwritten; zero on the first read.
            in.before += static_cast<std::uint64_t>(c.end - in.block);
            std::size_t got = 0;
            if (!lzh8::get_bytes_upto_seek(in.next_read, *in.stream, in.block, BIT_INPUT_BLOCK_BYTES, got, in.failure)) {
                in.failed = true;
                got = 0;
            }
            in.next_read += static_cast<lzh8::file_offset>(got);
            c.next = in.block;
            c.end = in.block + got;
            // A short block, even the empty one after a failure, stops further reads, though its
            // bytes are still served.
            if (got < BIT_INPUT_BLOCK_BYTES) {
                c.at_end = true;
                in.in_file = static_cast<std::uint64_t>(in.next_read - in.start);
            }
        }
        std::uint64_t byte = 0;  // past the end: zero bits, never a failure here
        if (c.next < c.end) {
            byte = *c.next++;
        } else {
            in.phantom += 1;
        }
        // With 13 bits held, the byte lands in bits 43..50; the loop ends at 61.
        c.buffer |= byte << (56 - c.count);
        c.count += 8;
    }
    return c;
}
