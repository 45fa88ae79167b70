// Where the parse puts its tokens: the token stream, and the progress it
// tells at position 0 and then at the first token of every further 256 KiB.
#pragma once

#include <cstdint>

#include "lib/compress/parse/lzss.h"
#include "lib/compress/token_stream.h"

inline constexpr std::int64_t SINK_PROGRESS_STEP = 0x40000;

struct token_sink {
    token_stream& tokens;
    std::int32_t length;  // input bytes, for the progress's percentage
    std::int64_t last_progress;
    lzss_progress progress;
};

inline token_sink make_sink(token_stream& tokens, std::int32_t length, const lzss_progress& progress) {
    return {tokens, length, -SINK_PROGRESS_STEP, progress};
}

// Tells the progress due at pos.
void sink_report_progress(token_sink& sink, std::int32_t pos);

// Appends the token that starts at pos, telling the progress due there
// first. False when the stream cannot grow; the caller reports it.
inline bool sink_append(token_sink& sink, std::int32_t pos, const lzss_token& token) {
    if (pos - sink.last_progress >= SINK_PROGRESS_STEP) sink_report_progress(sink, pos);
    return token_append(sink.tokens, token);
}
