// How the tokenizer spreads its parse over worker threads. The tokens are
// the same for every plan.
//
// The input is cut into chunks. A worker takes the next chunk, fills its
// search structures with the window before it and parses greedily from the
// chunk's start. The true parse (chunk 0's, from position 0) runs on past
// its chunk's end until it stands on a token boundary of the next chunk's
// parse: from there both parses are one, since the token at a position
// depends only on the input. Most inputs meet within a few tokens; one that
// never meets inside a chunk (a run whose token phase differs, say) just
// goes on with the true parse, which then takes over the chunk after.
#pragma once

#include <cstdint>

#include "lib/compress/lzss.h"
#include "lib/compress/variant.h"

LZH8_VARIANT_BEGIN

// Every worker holds its own search structures (under 1 MiB); this many
// keep the fixed memory of a call within 16 MiB at any core count.
inline constexpr std::int32_t LZSS_MAX_WORKERS = 16;

struct lzss_plan {
    std::int32_t workers;  // 1: the sequential parse on the calling thread
    std::int32_t chunk;    // input bytes per chunk
};

// LZH8_LZSS_compress with an explicit plan, whatever the machine has (tests
// use tiny chunks and more workers than CPUs).
bool LZH8_LZSS_compress(const std::uint8_t* input, std::int32_t length, lzss_token*& tokens, std::int32_t& count,
                        lzss_plan plan, const lzss_progress& progress, lzh8_error& error);

enum class lzss_threaded_result {
    done,
    no_thread,     // no worker could be started; nothing was written
    cannot_grow,   // the token array could not grow (errno set)
    out_of_memory  // a chunk's records could not be stored
};

// The threaded parse behind it, for plan.workers >= 2. Every worker has
// stopped when it returns.
lzss_threaded_result lzss_parse_threaded(const std::uint8_t* input, std::int32_t length, lzss_token*& tokens,
                                         std::int32_t& count, lzss_plan plan, const lzss_progress& progress);

LZH8_VARIANT_END
