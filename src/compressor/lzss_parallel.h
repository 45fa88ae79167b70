// How the tokenizer spreads its match search over worker threads. The tokens
// are the same for every plan: each position's match depends only on the
// window before it.
#pragma once

#include <cstdint>

#include "compressor/lzss.h"

struct lzss_plan {
    std::int32_t workers;  // 1: search while parsing, on the calling thread
    std::int32_t chunk;    // positions per worker and round
};

// One worker per core for inputs large enough to pay for it.
lzss_plan lzss_default_plan(std::int32_t length);

// LZH8_LZSS_compress with an explicit plan (tests use small chunks).
void LZH8_LZSS_compress(const std::uint8_t* input, std::int32_t length, lzss_token*& tokens,
                        std::int32_t& count, lzss_plan plan);
