// Counting, code construction and the writing of both table sections.
#pragma once

#include <cstdint>

#include "compressor/huffman.h"
#include "compressor/lzss.h"
#include "compressor/output_block.h"
#include "util/file_io.h"

// Counts the literal/length and displen symbols of the tokens, builds both
// codes, lays both trees out as tables and writes the length table section
// and then the displen table section at `offset`, each with its length field
// written back at its start. Fills the codes of every symbol that occurs
// (512 length codes, 32 displen codes) and leaves `offset` at the end of the
// displen section, where the token bits begin. Each section reaches the file
// whole, length field included, before the next one is built; `out` is
// empty again on return.
void LZH8_Huff_produce_encodings(const lzss_token* tokens, std::int32_t count, huff_code* length_codes,
                                 huff_code* displen_codes, file_offset& offset, output_block& out);
