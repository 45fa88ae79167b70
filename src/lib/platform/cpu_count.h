// How many CPUs the process may keep busy at once.
#pragma once

#include <cstdint>

// The smallest of: the CPUs in the process's affinity mask, the whole CPUs
// a cgroup v2 quota (cpu.max, on the process's own group and each group
// above it) allows, rounded up. Where neither can be read, the hardware
// count; never less than 1. A process started with `taskset -c 3` gets 1
// however many the machine has.
std::int32_t usable_cpu_count();

// How the counts combine: the affinity mask's CPUs (0: unknown), else the
// hardware's (0: unknown, then 1), within a quota (0: none); at least 1.
std::int32_t usable_cpus_from(std::int32_t affinity, unsigned hardware, std::int32_t quota);
