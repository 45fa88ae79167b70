// The token bits: every token's codes and extra bits, packed most
// significant bit first into 32-bit words stored big-endian through the
// output sink, the last word filled with zero bits.
#pragma once

#include <cstdint>

#include "lib/compress/encode/huffman.h"
#include "lib/compress/encode/output_sink.h"
#include "lib/compress/token_stream.h"

// Writes the bits of every token at the sink's position and hands them all
// to the stream: for each token the code of its length symbol and, for a
// back-reference, the code of its displen and the bits of distance - 1
// below its leading 1. The codes of every symbol that occurs must be set
// (at most 31 bits each). The words reach the sink in the same blocks as
// word-by-word stores would give them, so a failing stream keeps the same
// bytes. With `threads` of 5 or more and enough tokens, the bits are
// packed on up to that many threads (where they can start), window by
// window, into the same bytes and the same blocks. Fails as the sink does.
bool write_token_bits(const token_stream& tokens, const huff_code* length_codes, const huff_code* displen_codes,
                      std::int32_t threads, output_sink& out, lzh8_error& error);
