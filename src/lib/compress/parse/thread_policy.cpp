#include "lib/compress/parse/thread_policy.h"

#include "lib/common/tunables.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#include <windows.h>
#endif
#include <bit>

LZH8_VARIANT_BEGIN

namespace {

// CPUs the affinity mask allows, or 0 when it cannot be read. A process
// started with `taskset -c 3` sees 1 here however many the machine has.
std::int32_t affinity_cpus() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<std::int32_t>(CPU_COUNT(&set));
#elif defined(_WIN32)
    // The process's mask within its processor group (up to 64 CPUs).
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0)
        return static_cast<std::int32_t>(std::popcount(static_cast<std::uint64_t>(process)));
#endif
    return 0;
}

#if defined(__linux__)
// The whole CPUs of one cpu.max file ("max 100000" or "QUOTA PERIOD"),
// rounded up, or 0 for no limit and for a file that is missing or unreadable.
std::int32_t quota_cpus(const std::string& file) {
    std::FILE* f = std::fopen(file.c_str(), "r");
    if (f == nullptr) return 0;
    char quota[32] = {0};
    long long period = 0;
    const int got = std::fscanf(f, "%31s %lld", quota, &period);
    std::fclose(f);
    if (got != 2 || period <= 0 || std::strcmp(quota, "max") == 0) return 0;
    char* end = nullptr;
    const long long q = std::strtoll(quota, &end, 10);
    if (end == quota || q <= 0) return 0;
    const long long cpus = (q + period - 1) / period;
    return cpus > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(cpus);
}

// The tightest cgroup v2 quota on the way from the process's group up to the
// root, or 0 when none applies. Only the unified hierarchy ("0::/path") is
// read; a v1-only system has no such line and gets no limit from here.
std::int32_t cgroup_cpus() {
    std::FILE* f = std::fopen("/proc/self/cgroup", "r");
    if (f == nullptr) return 0;
    std::string path;
    char line[4096];
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, "0::", 3) != 0) continue;
        path = line + 3;
        while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
        break;
    }
    std::fclose(f);
    if (path.empty() || path[0] != '/') return 0;
    std::int32_t tightest = 0;
    for (;;) {
        const std::int32_t here = quota_cpus("/sys/fs/cgroup" + (path == "/" ? std::string() : path) + "/cpu.max");
        if (here > 0 && (tightest == 0 || here < tightest)) tightest = here;
        if (path == "/") break;
        const std::size_t slash = path.rfind('/');
        path = slash == 0 ? "/" : path.substr(0, slash);
    }
    return tightest;
}
#endif

}  // namespace

std::int32_t usable_cpu_count() {
    std::int32_t cpus = affinity_cpus();
    if (cpus <= 0) {
        const unsigned hardware = std::thread::hardware_concurrency();
        cpus = hardware == 0 ? 1 : hardware > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<std::int32_t>(hardware);
    }
#if defined(__linux__)
    const std::int32_t quota = cgroup_cpus();
    if (quota > 0 && quota < cpus) cpus = quota;
#endif
    return cpus < 1 ? 1 : cpus;
}

std::int32_t lzss_thread_count(std::int32_t threads) {
    const std::int32_t cpus = usable_cpu_count();
    const std::int32_t chosen = threads > 0 && threads < cpus ? threads : cpus;
    return chosen > LZSS_MAX_WORKERS ? LZSS_MAX_WORKERS : chosen;
}

lzss_plan lzss_plan_for(std::int32_t length, std::int32_t threads) {
    return lzss_plan_for_workers(length, lzss_thread_count(threads));
}

lzss_plan lzss_plan_for_workers(std::int32_t length, std::int32_t workers) {
    const std::int64_t min_chunk = LZSS_MIN_CHUNK_WINDOWS * LZSS_WINDOW;
    const std::int64_t per_worker = (std::int64_t{length} + workers - 1) / workers;
    const std::int64_t chunk = per_worker < min_chunk ? min_chunk : per_worker > LZSS_MAX_CHUNK_BYTES ? LZSS_MAX_CHUNK_BYTES : per_worker;
    if (length < 2 * chunk) workers = 1;
    // No more workers than chunks: each holds its search structures.
    const std::int64_t chunks = (std::int64_t{length} + chunk - 1) / chunk;
    if (workers > chunks) workers = static_cast<std::int32_t>(chunks);
    return {workers, static_cast<std::int32_t>(chunk), {}, LZSS_THREADS_WHEN_WORTH};
}

LZH8_VARIANT_END
