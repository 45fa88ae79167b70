/*
 * Works out a CPU limit from cgroup texts, leaving file access to the caller's callback. The path
 * found in the process's group list is the starting point of a walk to the root, where each
 * level's cpu.max is parsed and the smallest limit kept. No state outlasts a call.
 */
#include "lib/platform/cgroup_quota.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

std::string cgroup_v2_path(const std::string& proc_self_cgroup) {
    std::size_t at = 0;
    while (at < proc_self_cgroup.size()) {
        std::size_t end = proc_self_cgroup.find('\n', at);
        if (end == std::string::npos) end = proc_self_cgroup.size();
        if (proc_self_cgroup.compare(at, 3, "0::") == 0) {
            std::string path = proc_self_cgroup.substr(at + 3, end - at - 3);
            while (!path.empty() && path.back() == '\r') path.pop_back();
            return !path.empty() && path[0] == '/' ? path : std::string();
        }
        at = end + 1;
    }
    return std::string();
}

std::int32_t cpu_max_cpus(const std::string& cpu_max) {
    char quota[32] = {0};
    long long period = 0;
    if (std::sscanf(cpu_max.c_str(), "%31s %lld", quota, &period) != 2 || period <= 0 ||
        std::strcmp(quota, "max") == 0)
        return 0;
    char* end = nullptr;
    const long long q = std::strtoll(quota, &end, 10);
    if (end == quota || q <= 0) return 0;
    // Rounds up: 150000 over 100000 gives 249999 / 100000 = 2.
    const long long cpus = (q + period - 1) / period;
    return cpus > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<std::int32_t>(cpus);
}

std::int32_t cgroup_quota_cpus(const std::string& path, std::string (*read)(const std::string& file, void* context),
                               void* context) {
    if (path.empty() || path[0] != '/') return 0;
    std::string group = path;
    std::int32_t tightest = 0;
    for (;;) {
        // The root joins as an empty string, so its file is /cpu.max and not //cpu.max.
        const std::int32_t here = cpu_max_cpus(read((group == "/" ? std::string() : group) + "/cpu.max", context));
        if (here > 0 && (tightest == 0 || here < tightest)) tightest = here;
        if (group == "/") break;
        const std::size_t slash = group.rfind('/');
        // /a/b goes to /a, then to /, where the loop ends.
        group = slash == 0 ? "/" : group.substr(0, slash);
    }
    return tightest;
}
