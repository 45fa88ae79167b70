// The compressor driver: one complete LZH8 stream from one input. The
// library's own entry points (the C API's lzh8_compress, in api.cpp, is
// built on LZH8_compress_memory; the programs use LZH8_compress and
// LZH8_compress_bytes).
#pragma once

#include <cstdint>

#include "lib/common/byte_stream.h"
#include "lib/compress/compress_options.h"
#include "lib/compress/parse/variant.h"
#include "lzh8.h"

LZH8_VARIANT_BEGIN

// Writes the header, reads the whole input (`length` bytes from offset 0 of
// `input`; more than LZH8_LARGEST_INPUT fails with "input too large" before
// anything is written), tokenizes it, writes both table sections and then
// the token bits. With `positioned` every part goes to its explicit offset
// from the start of `output`; without (a pipe, standard output) the parts go
// out in order from where the output stands, which gives the same bytes. On
// a failure the output keeps what was written before it, and `error` says
// what failed where.
bool LZH8_compress(lzh8::byte_stream& input, lzh8::byte_stream& output, std::uint32_t length, bool positioned,
                   const lzss_settings& settings, lzh8_error& error);

// The same for an input already in memory: `buffer` (from malloc, null for
// no bytes) holds all `length` bytes and is released here, as soon as the
// tokens are made, also on failure.
bool LZH8_compress_bytes(std::uint8_t* buffer, std::uint32_t length, lzh8::byte_stream& output, bool positioned,
                         const lzss_settings& settings, lzh8_error& error);

// The same for an input in memory that stays the caller's.
#define LZH8_COMPRESS_MEMORY_DECLARATION                                                                 \
    bool LZH8_compress_memory(const std::uint8_t* input, std::uint32_t length, lzh8::byte_stream& output, \
                              bool positioned, const lzss_settings& settings, lzh8_error& error)
LZH8_COMPRESS_MEMORY_DECLARATION;

LZH8_VARIANT_END

// The C API is built once, as the strict form, and calls either form by
// name: with LZH8_BOTH_FORMS the nonstrict entry is declared beside the
// strict one, from the same text. Only there: two inline namespaces would
// make every unqualified call ambiguous.
#if defined(LZH8_BOTH_FORMS) && !defined(NONSTRICT)
inline namespace nonstrict {
LZH8_COMPRESS_MEMORY_DECLARATION;
}
#endif
