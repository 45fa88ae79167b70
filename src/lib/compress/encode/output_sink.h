// Where the compressor's output goes, and the one owner of its position.
//
// Words are collected in memory so that they reach the stream in large
// writes instead of one call per 32-bit word; what the stream holds after
// each flush is exactly what word-by-word positioned writes would have left
// there. The position is the offset of the next byte: the end of the header,
// then of each table section, then of the token bits. On a stream that
// cannot be positioned (a pipe) every write follows the one before, which
// the compressor's order of output allows: only a section's own length
// field is written back, while the section is still collected here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/common/byte_order.h"
#include "lib/common/byte_stream.h"
#include "lib/common/tunables.h"
#include "lzh8.h"

// The block's size, OUTPUT_BLOCK_BYTES: lib/common/tunables.h.

struct output_sink {
    lzh8::byte_stream* stream;
    bool positioned;             // false: the stream is written in order, never positioned
    lzh8::file_offset position;  // where the next byte goes
    lzh8::file_offset start;     // stream offset of data[0]
    std::size_t length;          // bytes collected, for consecutive offsets from start
    std::uint8_t data[OUTPUT_BLOCK_BYTES];
};

// An empty sink at position 0 of `stream`.
void output_open(output_sink& sink, lzh8::byte_stream& stream, bool positioned);

// Stores `word` little-endian at the position, straight to the stream (the
// header, which goes out before anything else is known), and advances.
bool output_put_32_le(output_sink& sink, std::uint32_t word, lzh8_error& error);

// Hands everything collected to the stream with one write.
bool output_flush(output_sink& sink, lzh8_error& error);

// Collects `word` big-endian at the position and advances. Inline: the
// token writer stores a word every few tokens.
inline bool output_store_32_be(output_sink& sink, std::uint32_t word, lzh8_error& error) {
    if (sink.length + 4 > OUTPUT_BLOCK_BYTES && !output_flush(sink, error)) return false;
    if (sink.length == 0) sink.start = sink.position;
    poke_32_be(word, sink.data + sink.length);
    sink.length += 4;
    sink.position += 4;
    return true;
}

// Collects `count` bytes (whole words, in the order they go out) as
// output_store_32_be would one word at a time: the block goes to the stream
// at the same points.
bool output_store_words(output_sink& sink, const std::uint8_t* bytes, std::size_t count, lzh8_error& error);

// Replaces `count` collected bytes at stream offset `offset` (still held
// here) with `bytes`: a field written back at the start of a section.
bool output_patch(output_sink& sink, lzh8::file_offset offset, const std::uint8_t* bytes, std::size_t count,
                  lzh8_error& error);
