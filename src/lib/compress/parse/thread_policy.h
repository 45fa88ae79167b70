// How many CPUs the process may keep busy at once: the tokenizer sizes its
// worker pool from this when the caller leaves the choice to it.
#pragma once

#include <cstdint>

#include "lib/compress/parse/lzss.h"
#include "lib/compress/parse/variant.h"

LZH8_VARIANT_BEGIN

// The smallest of: the CPUs in the affinity mask of the calling thread, the
// whole CPUs a cgroup v2 quota (cpu.max, on the process's own group and each
// group above it) allows, rounded up. Where neither can be read, the
// hardware count; never less than 1.
std::int32_t usable_cpu_count();

// The threads a caller's setting gives: `threads` (0: as many as the
// process may use CPUs; n: at most n) within usable_cpu_count(), at most
// LZSS_MAX_WORKERS, at least 1.
std::int32_t lzss_thread_count(std::int32_t threads);

// The plan for `threads` (0: as many as the process may use CPUs; n: at most
// n) and an input of `length` bytes: one worker per CPU up to 16, chunks of
// at least 3 windows and at most 1 MiB, no more workers than chunks, and
// no thread at all for an input of fewer than two chunks.
lzss_plan lzss_plan_for(std::int32_t length, std::int32_t threads);

// The same for a thread count already worked out by lzss_thread_count
// (1..LZSS_MAX_WORKERS): the driver works it out once a call, for the parse
// and the token writer both.
lzss_plan lzss_plan_for_workers(std::int32_t length, std::int32_t workers);

LZH8_VARIANT_END
