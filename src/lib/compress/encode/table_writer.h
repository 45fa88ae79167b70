// Counting, code construction and the writing of both table sections.
#pragma once

#include <cstdint>

#include "lib/compress/encode/huffman.h"
#include "lib/compress/token_stream.h"
#include "lib/compress/encode/output_sink.h"

// Takes the counts of the literal/length and displen symbols of the tokens,
// builds both codes, lays both trees out as tables and writes the length table section
// and then the displen table section at the sink's position, each with its
// length field written back at its start. Fills the codes of every symbol
// that occurs (512 length codes, 32 displen codes) and leaves the position
// at the end of the displen section, where the token bits begin. Each
// section reaches the stream whole, length field included, before the next
// one is built; nothing is left collected on return. On a failure the
// stream keeps the sections written before it.
bool LZH8_Huff_produce_encodings(const token_stream& tokens, huff_code* length_codes, huff_code* displen_codes,
                                 output_sink& out, lzh8_error& error);
