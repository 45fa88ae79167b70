// How the tokenizer spreads its parse over worker threads. The tokens are
// the same for every plan.
//
// The input is cut into chunks. A worker takes the next chunk, fills its
// search structures with the window before it and parses greedily from the
// chunk's start. The true parse (the first chunk's, from where the parse
// starts) runs on past its chunk's end until it stands on a token boundary
// of the next chunk's parse: from there both parses are one, since the
// token at a position depends only on the input. Most inputs meet within a
// few tokens; one that never meets inside a chunk (a run whose token phase
// differs, say) just goes on with the true parse, which then takes over the
// chunk after. The calling thread appends the true parse's tokens in order.
#pragma once

#include <cstdint>

#include "lib/compress/parse/lzss.h"
#include "lib/compress/parse/token_sink.h"
#include "lib/compress/parse/variant.h"

LZH8_VARIANT_BEGIN

struct lzss_threaded_outcome {
    std::int32_t reached;  // the sink holds the true parse's tokens of [from, reached)
    std::int32_t workers;  // worker threads that ran
};

// The threaded parse of input[from, length), for plan.workers >= 2, whose
// tokens go to `sink` behind the ones it holds (those of [0, from)). Every
// worker has stopped and every record is released when it returns. It
// reaches `length` unless memory for a worker's records ran out or the sink
// could not grow; the sink then ends on a token boundary of the true parse,
// from where the caller goes on with fewer threads or alone. With no worker
// started (workers 0) nothing is appended.
lzss_threaded_outcome lzss_parse_threaded(const std::uint8_t* input, std::int32_t length, std::int32_t from,
                                          lzss_plan plan, token_sink& sink);

LZH8_VARIANT_END
