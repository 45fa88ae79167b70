#include "lib/platform/cpu_count.h"

#include <cstdio>
#include <string>
#include <thread>

#include "lib/platform/cgroup_quota.h"

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

// CPUs the affinity mask allows, or 0 when it cannot be read.
std::int32_t affinity_cpus() {
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return static_cast<std::int32_t>(CPU_COUNT(&set));
#endif
    return 0;
}

// A small text file whole, or "" when it cannot be read.
std::string read_text(const std::string& file) {
    std::FILE* f = std::fopen(file.c_str(), "r");
    if (f == nullptr) return std::string();
    std::string text;
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, f)) > 0;) text.append(block, got);
    std::fclose(f);
    return text;
}

std::string read_cgroup_file(const std::string& file, void*) { return read_text("/sys/fs/cgroup" + file); }

}  // namespace

std::int32_t usable_cpu_count() {
    // Only Linux has /proc/self/cgroup; elsewhere the path is empty.
    const std::int32_t quota =
        cgroup_quota_cpus(cgroup_v2_path(read_text("/proc/self/cgroup")), &read_cgroup_file, nullptr);
    return usable_cpus_from(affinity_cpus(), std::thread::hardware_concurrency(), quota);
}
