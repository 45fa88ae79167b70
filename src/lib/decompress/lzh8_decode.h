// The LZH8 decoder.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/common/byte_stream.h"
#include "lzh8.h"

// Where the decoded bytes go: into a buffer the decoder allocates and
// writes to `stream` in one write once the whole content is decoded (the
// programs), or into the caller's `buffer` of `capacity` bytes (the C API).
struct decode_destination {
    lzh8::byte_stream* stream;  // used when buffer is null
    std::uint8_t* buffer;
    std::size_t capacity;
    std::size_t decoded;  // on success: the decoded size
    // On success: the stream's length as a compressor writes it, the header,
    // both table sections and the token bits taken, rounded up to whole
    // 32-bit words (none for decoded size 0). It may pass the end of the
    // input by the padding of the last word, or by a table section longer
    // than the entries read from it.
    std::uint64_t stream_length;
};

// The header's announcement: the decoded size and the header's length.
struct stream_header {
    std::uint32_t size;
    lzh8::file_offset length;  // 4 or 8
};

// Reads the header at offset 0 of `input`: fails with "not LZH8" when the
// type byte is wrong, or as the read fails when the input is too short.
bool read_stream_header(lzh8::byte_stream& input, stream_header& header, lzh8_error& error);

// Decodes the LZH8 stream read from `input` (at absolute offsets from its
// start). On a failure nothing has reached the destination's stream, and
// the report is the one a byte-at-a-time reader gives for the same input,
// in the same order: the first byte it would miss, before any corrupt table
// or distance that lies after it. Neither stream is closed.
bool analyze_LZH8(lzh8::byte_stream& input, decode_destination& destination, lzh8_error& error);
