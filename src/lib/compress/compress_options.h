// What a caller chooses of a compression, in one place: the threads, the
// progress callback, and the plans the tests use to force each path. The
// bytes never depend on any of it.
#pragma once

#include <cstdint>

#include "lib/common/tunables.h"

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

// How the match search spends its time (lib/compress/parse/match_search.h):
// the tokens are the same for every search plan, and the tests force each
// path with one.
//
// Every position the parse passes earns `steps_per_position` chain steps,
// up to `burst` saved; a chain walk spends one a candidate. When the saving
// runs out, the queries of the next `segment` positions (0:
// LZSS_GUARD_SEGMENT_WINDOWS windows) go to the suffix guard. The chains
// answer with their four- and three-byte keys, or with the three-byte ones
// alone where the last `key_block` queries (0: LZSS_KEY_BLOCK) rarely found
// a match of 4 or more; `keys` can fix either choice.
enum class chain_keys : std::int8_t { by_block, four_and_three, three };

struct search_plan {
    std::int32_t steps_per_position = LZSS_GUARD_STEPS_PER_POSITION;  // below 0: the chains answer everything
    std::int32_t burst = LZSS_GUARD_BURST;  // 0 with steps_per_position 0: the guard answers everything
    std::int32_t segment = 0;
    std::int32_t key_block = 0;
    chain_keys keys = chain_keys::by_block;
};

// How the parse spreads over threads (lib/compress/parse/lzss_parallel.h). The
// tokens are the same for every plan.
struct lzss_plan {
    std::int32_t workers;  // 1: the sequential parse on the calling thread
    std::int32_t chunk;    // input bytes per chunk
    search_plan search = {};
    // Where the workers take over from the calling thread: 0 at the start;
    // LZSS_THREADS_WHEN_WORTH once the rest would take the calling thread
    // longer than LZSS_PROBE_THREADS_AFTER_NS; any other position, on the
    // first token boundary from there (tests).
    std::int32_t threads_from = 0;
};

inline constexpr std::int32_t LZSS_THREADS_WHEN_WORTH = -1;
