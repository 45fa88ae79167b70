// LZSS tokenizer: greedy parse into literals and back-references.
#pragma once

#include <cstdint>

#include "lib/compress/lzss_token.h"
#include "lib/compress/variant.h"
#include "lzh8.h"

// What the parse tells of its progress: at position 0 and then at the first
// token of every further 256 KiB, `done` input bytes of `total`. The
// programs print it; the library by itself says nothing.
struct lzss_progress {
    void (*report)(void* context, std::int64_t done, std::int64_t total);
    void* context;
};

struct lzss_settings {
    std::int32_t threads;  // 0: as many as the process may use CPUs; n: at most n
    lzss_progress progress;
};

LZH8_VARIANT_BEGIN

// Parses `length` input bytes into tokens. `tokens` must be null and `count`
// 0 on entry; on return they hold the token array (owned by the caller, to be
// released with free, also after a failure) and the number of tokens. At
// every position with at least 3 bytes left the longest match within the
// window is taken (capped at 258 bytes and at the end of the input), the
// newest among equally long ones; a match shorter than 3 bytes gives a
// literal. The tokens never depend on the thread count. Fails on memory
// ("malloc", "realloc") and on a token array that is not empty on entry.
bool LZH8_LZSS_compress(const std::uint8_t* input, std::int32_t length, lzss_token*& tokens, std::int32_t& count,
                        const lzss_settings& settings, lzh8_error& error);

LZH8_VARIANT_END
