// How a parse spreads over threads: the thread count a caller's setting
// gives on this machine, and the plan of chunks for an input. The limits
// themselves (threads, chunk sizes) are tunables.
#pragma once

#include <cstdint>

#include "lib/compress/compress_options.h"
#include "lib/compress/parse/variant.h"

LZH8_VARIANT_BEGIN

// The threads a caller's setting gives: `threads` (0: as many as the
// process may use CPUs; n: at most n) within usable_cpu_count() and
// LZSS_MAX_WORKERS, at least 1.
std::int32_t lzss_thread_count(std::int32_t threads);

// The plan for `workers` threads (from lzss_thread_count: the driver works
// the count out once a call, for the parse and the token writer both) and
// an input of `length` bytes: chunks of an equal share each, within
// LZSS_MIN_CHUNK_WINDOWS windows and LZSS_MAX_CHUNK_BYTES; no more workers
// than chunks, and no thread at all for an input of fewer than two chunks.
lzss_plan lzss_plan_for_workers(std::int32_t length, std::int32_t workers);

// Both in one (tests and callers without a driver).
lzss_plan lzss_plan_for(std::int32_t length, std::int32_t threads);

LZH8_VARIANT_END
