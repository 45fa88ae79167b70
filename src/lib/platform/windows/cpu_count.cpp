#include "lib/platform/cpu_count.h"

#include <bit>
#include <cstdint>
#include <thread>

#include <windows.h>

std::int32_t usable_cpu_count() {
    // The process's mask within its processor group (up to 64 CPUs).
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    std::int32_t cpus = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) != 0)
        cpus = static_cast<std::int32_t>(std::popcount(static_cast<std::uint64_t>(process)));
    return usable_cpus_from(cpus, std::thread::hardware_concurrency(), 0);
}
