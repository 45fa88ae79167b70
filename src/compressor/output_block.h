// Collects consecutive output bytes in memory so that they reach the file in
// large positioned writes instead of one system call per 32-bit word. What
// the file holds after each flush is exactly what word-by-word positioned
// writes would have left there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "util/file_io.h"

// 128 KiB: large enough that system calls vanish from the profile, small
// enough to live on the stack of the driver.
inline constexpr std::size_t OUTPUT_BLOCK_BYTES = 128 * 1024;

struct output_block {
    std::FILE* stream;
    bool positioned;     // false: the stream is written in order, never positioned
    file_offset start;   // file offset of data[0]
    std::size_t length;  // bytes collected, all for consecutive offsets
    std::uint8_t data[OUTPUT_BLOCK_BYTES];
};

// An empty block writing to `stream`, at explicit offsets when `positioned`,
// else in order (every offset then follows the bytes already written).
void output_open(output_block& block, std::FILE* stream, bool positioned);

// Stores `word` big-endian at file offset `offset`. Offsets follow each
// other 4 apart; a jump flushes what was collected first.
void output_store_32_be(output_block& block, file_offset offset, std::uint32_t word);

// Replaces `count` collected bytes at file offset `offset` (still held in the
// block) with `bytes`: a field written back at the start of a section.
void output_patch(output_block& block, file_offset offset, const std::uint8_t* bytes, std::size_t count);

// Hands everything collected to the file with one write.
void output_flush(output_block& block);
