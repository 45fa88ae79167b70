// What a program calls of the codec. Each program is linked with exactly
// one definition of these: the library's (library_codec.cpp), or, for the
// test suite's reference programs, the plain model's. Programs built with
// NONSTRICT get the nonstrict compressor.
#pragma once

#include <cstdint>

#include "lib/common/byte_stream.h"
#include "lib/compress/compress_options.h"
#include "lib/decompress/lzh8_decode.h"
#include "lzh8.h"

struct program_codec {
    // Compresses `length` bytes read from offset 0 of `input`.
    bool (*compress_file)(lzh8::byte_stream& input, lzh8::byte_stream& output, std::uint32_t length, bool positioned,
                          const lzss_settings& settings, lzh8_error& error);
    // Compresses `length` bytes already read (from malloc; released there).
    bool (*compress_bytes)(std::uint8_t* buffer, std::uint32_t length, lzh8::byte_stream& output, bool positioned,
                           const lzss_settings& settings, lzh8_error& error);
    bool (*decode)(lzh8::byte_stream& input, decode_destination& destination, lzh8_error& error);
};

// The codec this program was linked with.
const program_codec& codec_of_this_program();
