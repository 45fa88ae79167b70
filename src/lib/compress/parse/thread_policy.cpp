/*
 * Turns a thread setting into a worker count, then splits the input into chunks whose size, once
 * clamped, may lower that count again.
 */
#include "lib/compress/parse/thread_policy.h"

#include "lib/common/tunables.h"
#include "lib/platform/cpu_count.h"

LZH8_VARIANT_BEGIN

std::int32_t lzss_thread_count(std::int32_t threads) {
    const std::int32_t cpus = usable_cpu_count();
    // Zero, a negative setting or one above the CPU count all select every usable CPU.
    const std::int32_t chosen = threads > 0 && threads < cpus ? threads : cpus;
    return chosen > LZSS_MAX_WORKERS ? LZSS_MAX_WORKERS : chosen;
}

lzss_plan lzss_plan_for(std::int32_t length, std::int32_t threads) {
    return lzss_plan_for_workers(length, lzss_thread_count(threads));
}

lzss_plan lzss_plan_for_workers(std::int32_t length, std::int32_t workers) {
    const std::int64_t min_chunk = LZSS_MIN_CHUNK_WINDOWS * LZSS_WINDOW;
    // Rounds up in 64 bits, since the sum can pass the 32-bit range; workers must not be 0.
    const std::int64_t per_worker = (std::int64_t{length} + workers - 1) / workers;
    const std::int64_t chunk = per_worker < min_chunk ? min_chunk : per_worker > LZSS_MAX_CHUNK_BYTES ? LZSS_MAX_CHUNK_BYTES : per_worker;
    if (length < 2 * chunk) workers = 1;
    // No more workers than chunks: each holds its search structures.
    const std::int64_t chunks = (std::int64_t{length} + chunk - 1) / chunk;
    // Matters when the minimum raised the chunk size: 8 workers on three minimum chunks become 3.
    if (workers > chunks) workers = static_cast<std::int32_t>(chunks);
    return {workers, static_cast<std::int32_t>(chunk), {}, LZSS_THREADS_WHEN_WORTH};
}

LZH8_VARIANT_END
