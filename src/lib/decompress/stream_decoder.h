// The streaming decoder: any slice of a stream in, any slice of its
// decoded bytes out, in memory bounded by the format (the tables, 64 KiB of
// history and the bytes decoded ahead of the caller, a small input stage),
// never by the stream's size. It reads the tables as the one-shot decoder
// does and decodes tokens with the same fast loop and careful step, so that
// it produces the same bytes and fails with the same codes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lzh8.h"

// lzh8_decoder, the C API's opaque type, is defined in stream_decoder.cpp.

// A decoder ready for a stream; null when its memory cannot be had.
lzh8_decoder* stream_decoder_new();
void stream_decoder_reset(lzh8_decoder& decoder);
void stream_decoder_free(lzh8_decoder* decoder);

// Takes input from in[0 .. in_size) and gives decoded bytes into
// out[0 .. out_capacity), storing how many of each it used. `input_over`
// says that no input follows this call's. False on a failure (the stream's
// and every later call's); `in_used` and `out_size` are set on every call.
bool stream_decoder_run(lzh8_decoder& decoder, const std::uint8_t* in, std::size_t in_size, bool input_over,
                        std::size_t& in_used, std::uint8_t* out, std::size_t out_capacity, std::size_t& out_size,
                        lzh8_error& error);

// Whether the whole stream is decoded and given out, and its own bytes
// (the padding of its last word included) taken, or the input is over.
bool stream_decoder_finished(const lzh8_decoder& decoder);

// The decoder's size in memory, for its documentation and tests.
std::size_t stream_decoder_bytes();
