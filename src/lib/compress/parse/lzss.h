// LZSS tokenizer: greedy parse into literals and back-references.
#pragma once

#include <cstdint>

#include "lib/compress/compress_options.h"
#include "lib/compress/token_stream.h"
#include "lib/compress/parse/variant.h"
#include "lzh8.h"

LZH8_VARIANT_BEGIN

// Parses `length` input bytes into `tokens`, which must be empty on entry.
// At every position with at least 3 bytes left the longest match within the
// window is taken (capped at 258 bytes and at the end of the input), the
// newest among equally long ones; a match shorter than 3 bytes gives a
// literal. The tokens never depend on the thread count: a plan whose
// threads or memory cannot all be had goes on with fewer threads, down to
// the calling thread alone, so it fails only where the sequential parse
// fails. Fails on memory ("malloc", "realloc") and on a token stream that is
// not empty on entry; the stream then holds the tokens parsed so far.
bool LZH8_LZSS_compress(const std::uint8_t* input, std::int32_t length, token_stream& tokens,
                        const lzss_settings& settings, lzh8_error& error);

// The same with an explicit plan, whatever the machine has (tests use tiny
// chunks and more workers than CPUs).
bool LZH8_LZSS_compress(const std::uint8_t* input, std::int32_t length, token_stream& tokens, lzss_plan plan,
                        const lzss_progress& progress, lzh8_error& error);

LZH8_VARIANT_END
