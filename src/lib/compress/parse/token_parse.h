// The greedy parse step shared by the sequential tokenizer and the chunk
// producers of the threaded one.
#pragma once

#include <cstdint>
#include <cstring>

#include "lib/common/assert.h"

#include "lib/common/lzh8_format.h"
#include "lib/compress/parse/lzss.h"
#include "lib/compress/parse/match_search.h"
#include "lib/compress/parse/variant.h"

LZH8_VARIANT_BEGIN

// The token at pos: a back-reference when the longest match is at least 3
// bytes, else a literal. Returns its length in input bytes. Takes pos and
// every position before it into `search`.
inline std::int32_t parse_token(match_search& search, std::int32_t pos, lzss_token& token) {
    std::int32_t best = 0;
    std::int32_t match = 0;
    if (search.length - pos >= 3) best = match_search_find(search, pos, match);
    if (best >= LZH8_MIN_MATCH) {
        // The longest match is a match: within the window and the input,
        // of a distance the form allows, and the same bytes.
        LZH8_ASSERT(best <= LZH8_MAX_MATCH && best <= search.length - pos);
        LZH8_ASSERT(pos - match <= LZSS_WINDOW && pos - match >= (LZSS_ALLOW_DISTANCE_1 ? 1 : 2));
        LZH8_ASSERT(std::memcmp(search.input + match, search.input + pos, static_cast<std::size_t>(best)) == 0);
        token.kind = 1;
        token.value = static_cast<std::uint8_t>(best - LZH8_MIN_MATCH);
        token.distance = static_cast<std::uint16_t>(pos - match - 1);
        return best;
    }
    token.kind = 0;
    token.value = search.input[pos];
    return 1;
}

LZH8_VARIANT_END
