// What a Linux cgroup v2 CPU quota allows, read from the texts of
// /proc/self/cgroup and the cpu.max files. The parsing is apart from the
// reading so that every target can test it on texts of its own making.
#pragma once

#include <cstdint>
#include <string>

// The process's group in the unified hierarchy: the path of the "0::/path"
// line of /proc/self/cgroup, or "" when there is none (a v1-only system) or
// it is not absolute.
std::string cgroup_v2_path(const std::string& proc_self_cgroup);

// The whole CPUs one cpu.max text ("max 100000" or "QUOTA PERIOD") allows,
// rounded up, or 0 for no limit and for a text that is not of that shape.
std::int32_t cpu_max_cpus(const std::string& cpu_max);

// The tightest quota on the way from group `path` up to the root, or 0 when
// none applies. `read(file, context)` gives the text of a file under
// /sys/fs/cgroup ("" when it is missing or unreadable).
std::int32_t cgroup_quota_cpus(const std::string& path, std::string (*read)(const std::string& file, void* context),
                               void* context);
