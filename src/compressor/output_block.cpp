/*
 * Gathers words whose offsets run on without a gap and passes them on in one call. `start` plus
 * `length` is both the end of the collected bytes and the one offset that can be appended. The
 * last words stay in memory until the caller flushes.
 */
#include "compressor/output_block.h"

#include <cstring>

#include "util/byte_order.h"
#include "util/report.h"

void output_open(output_block& block, std::FILE* stream, bool positioned) {
    block.stream = stream;
    block.positioned = positioned;
    block.start = 0;
    block.length = 0;
}

void output_store_32_be(output_block& block, file_offset offset, std::uint32_t word) {
    const bool follows = offset == block.start + static_cast<file_offset>(block.length);
    // The block fills exactly: 131072 bytes hold 32768 words, and the next one flushes first.
    if (block.length != 0 && (!follows || block.length + 4 > OUTPUT_BLOCK_BYTES)) output_flush(block);
    if (block.length == 0) block.start = offset;
    poke_32_be(word, block.data + block.length);
    block.length += 4;
}

void output_patch(output_block& block, file_offset offset, const std::uint8_t* bytes, std::size_t count) {
    const file_offset end = block.start + static_cast<file_offset>(block.length);
    // A flush moves `start` up to the end, so bytes already flushed can no longer be patched.
    if (offset < block.start || offset + static_cast<file_offset>(count) > end)
        report_check_failure("patch outside the collected block");
    std::memcpy(block.data + (offset - block.start), bytes, count);
}

void output_flush(output_block& block) {
    if (block.length == 0) return;
    if (block.positioned)
        put_bytes_seek(block.start, block.stream, block.data, block.length);
    else
        put_bytes(block.stream, block.data, block.length);
    block.start += static_cast<file_offset>(block.length);
    block.length = 0;
}
