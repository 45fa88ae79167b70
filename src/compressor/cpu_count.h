// How many CPUs the process may keep busy at once: the tokenizer sizes its
// worker pool from this when the caller leaves the choice to it.
#pragma once

#include <cstdint>

// The smallest of: the CPUs in the affinity mask of the calling thread, the
// whole CPUs a cgroup v2 quota (cpu.max, on the process's own group and each
// group above it) allows, rounded up. Where neither can be read, the
// hardware count; never less than 1.
std::int32_t usable_cpu_count();
