// The greedy parse step shared by the sequential tokenizer and the chunk
// producers of the threaded one.
#pragma once

#include <cstdint>

#include "lib/common/lzh8_format.h"
#include "lib/compress/lzss.h"
#include "lib/compress/match_search.h"
#include "lib/compress/variant.h"

LZH8_VARIANT_BEGIN

// The token at pos: a back-reference when the longest match is at least 3
// bytes, else a literal. Returns its length in input bytes. Takes pos and
// every position before it into `search`.
inline std::int32_t parse_token(match_search& search, std::int32_t pos, lzss_token& token) {
    std::int32_t best = 0;
    std::int32_t match = 0;
    if (search.length - pos >= 3) best = match_search_find(search, pos, match);
    if (best >= LZH8_MIN_MATCH) {
        token.kind = 1;
        token.value = static_cast<std::uint8_t>(best - LZH8_MIN_MATCH);
        token.distance = static_cast<std::uint16_t>(pos - match - 1);
        return best;
    }
    token.kind = 0;
    token.value = search.input[pos];
    return 1;
}

// The caller's token array as the parse fills it, with the progress it
// tells at the first token of every further 256 KiB.
struct token_sink {
    lzss_token*& tokens;
    std::int32_t& count;
    std::int32_t length;
    std::int64_t capacity;
    std::int64_t last_progress;
    lzss_progress progress;
};

inline token_sink make_sink(lzss_token*& tokens, std::int32_t& count, std::int32_t length,
                            const lzss_progress& progress) {
    return {tokens, count, length, 0, -0x40000, progress};
}

inline constexpr std::int64_t SINK_PROGRESS_STEP = 0x40000;

// Makes the array hold `tokens` tokens at once, without growing later;
// false (the array as it was) when that much cannot be had.
bool sink_reserve(token_sink& sink, std::int32_t tokens);

// sink_append when progress is due or the array is full.
bool sink_append_slow(token_sink& sink, std::int32_t pos, const lzss_token& token);

// Tells the progress due at pos, makes room (the first array holds 2048
// tokens, every later one twice as many) and appends. Returns false when
// the array cannot grow (also when its size in bytes would not fit a
// size_t); the caller reports it.
inline bool sink_append(token_sink& sink, std::int32_t pos, const lzss_token& token) {
    if (sink.count == sink.capacity || pos - sink.last_progress >= SINK_PROGRESS_STEP)
        return sink_append_slow(sink, pos, token);
    sink.tokens[sink.count++] = token;
    return true;
}

LZH8_VARIANT_END
