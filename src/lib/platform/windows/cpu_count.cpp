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
    if (cpus <= 0) {
        const unsigned hardware = std::thread::hardware_concurrency();
        cpus = hardware == 0 ? 1 : hardware > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<std::int32_t>(hardware);
    }
    return cpus;
}
