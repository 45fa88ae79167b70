// The plain implementations that the fast tools must equal: the same
// interfaces as the product, in namespace model.
#pragma once

#include <cstdint>
#include <cstdio>

#include "lib/compress/encode/huffman.h"
#include "lib/compress/parse/lzss.h"
#include "programs/util/file_io.h"

namespace model {

// Greedy parse by exhaustive hash chain walks (built with or without NONSTRICT).
void LZH8_LZSS_compress(const std::uint8_t* input, std::int32_t length, lzss_token*& tokens,
                        std::int32_t& count);

// The whole compressor with every 32-bit word stored by its own positioned write.
void LZH8_compress(std::FILE* input, std::FILE* output, std::uint32_t length);
// The same for an input in memory (from malloc, released here). The model
// always writes at explicit offsets, so its output must be positionable.
void LZH8_compress_bytes(std::uint8_t* buffer, std::uint32_t length, std::FILE* output);

// The bit writer that stores each word as soon as a later bit needs room.
struct bit_writer {
    std::uint32_t word;
    std::int32_t used;
};
void write_bits(std::FILE* stream, file_offset& offset, bit_writer& writer, std::uint32_t value,
                std::int32_t count);
void flush_bits(std::FILE* stream, file_offset& offset, bit_writer& writer);

// Both table sections, word by word, with their length fields written back.
void LZH8_Huff_produce_encodings(const lzss_token* tokens, std::int32_t count, huff_code* length_codes,
                                 huff_code* displen_codes, file_offset& offset, std::FILE* stream);

// The byte-at-a-time decoder.
void analyze_LZH8(std::FILE* input, std::FILE* output);

}  // namespace model
