// The CPUs a process may use: the cgroup v2 texts parsed on every target
// (the quota of a container is what keeps a parse from starting more
// threads than it may run), and on Linux the affinity mask of the calling
// thread obeyed.
#include "lib/platform/cgroup_quota.h"
#include "lib/platform/cpu_count.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#if defined(__linux__)
#include <sched.h>
#endif

namespace {

TEST(CgroupQuota, TheUnifiedLineNamesTheGroup) {
    const struct {
        const char* text;
        const char* path;
    } cases[] = {
        {"0::/user.slice/session-4.scope\n", "/user.slice/session-4.scope"},
        {"0::/\n", "/"},
        {"12:cpu,cpuacct:/a\n0::/b/c\n", "/b/c"},   // v1 lines before it are skipped
        {"0::/b/c\r\n1:name=x:/d\n", "/b/c"},
        {"0::/last-line-without-newline", "/last-line-without-newline"},
        {"12:cpu,cpuacct:/a\n", ""},                // v1 only: no limit from here
        {"0::relative\n", ""},
        {"0::\n", ""},
        {"", ""},
        {"10::/not-the-unified-line\n", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(cgroup_v2_path(c.text), c.path) << c.text;
}

TEST(CgroupQuota, CpuMaxGivesWholeCpusRoundedUp) {
    const struct {
        const char* text;
        std::int32_t cpus;
    } cases[] = {
        {"max 100000\n", 0},       {"200000 100000\n", 2},  {"150000 100000\n", 2}, {"100000 100000", 1},
        {"1 100000\n", 1},         {"50000 100000\n", 1},   {"400000 100000\n", 4}, {"0 100000\n", 0},
        {"-5 100000\n", 0},        {"100000 0\n", 0},       {"100000\n", 0},        {"", 0},
        {"abc 100000\n", 0},       {"99999999999999 1\n", 0x7FFFFFFF},
    };
    for (const auto& c : cases) EXPECT_EQ(cpu_max_cpus(c.text), c.cpus) << c.text;
}

// cpu.max files by path, as a tree under /sys/fs/cgroup would hold them.
std::string read_from(const std::string& file, void* context) {
    const auto& files = *static_cast<const std::map<std::string, std::string>*>(context);
    const auto found = files.find(file);
    return found == files.end() ? std::string() : found->second;
}

TEST(CgroupQuota, TheTightestQuotaOnTheWayUpCounts) {
    const std::map<std::string, std::string> files = {
        {"/cpu.max", "max 100000\n"},
        {"/a/cpu.max", "300000 100000\n"},
        {"/a/b/cpu.max", "max 100000\n"},
        {"/a/b/c/cpu.max", "500000 100000\n"},
        {"/x/cpu.max", "200000 100000\n"},
        {"/x/y/cpu.max", "700000 100000\n"},
    };
    void* context = const_cast<std::map<std::string, std::string>*>(&files);
    EXPECT_EQ(cgroup_quota_cpus("/a/b/c", &read_from, context), 3);  // the grandparent's
    EXPECT_EQ(cgroup_quota_cpus("/a/b", &read_from, context), 3);
    EXPECT_EQ(cgroup_quota_cpus("/a", &read_from, context), 3);
    EXPECT_EQ(cgroup_quota_cpus("/x/y", &read_from, context), 2);    // the parent's
    EXPECT_EQ(cgroup_quota_cpus("/x/y/missing", &read_from, context), 2);
    EXPECT_EQ(cgroup_quota_cpus("/", &read_from, context), 0);
    EXPECT_EQ(cgroup_quota_cpus("/none", &read_from, context), 0);
    EXPECT_EQ(cgroup_quota_cpus("", &read_from, context), 0);
    const std::map<std::string, std::string> root_only = {{"/cpu.max", "100000 100000\n"}};
    EXPECT_EQ(cgroup_quota_cpus("/deep/er/still", &read_from, const_cast<std::map<std::string, std::string>*>(&root_only)), 1);
}

TEST(UsableCpuCount, TheTightestLimitWins) {
    const struct {
        std::int32_t affinity;
        unsigned hardware;
        std::int32_t quota;
        std::int32_t cpus;
    } cases[] = {
        {8, 16, 0, 8},  {8, 16, 3, 3},   {8, 16, 12, 8}, {0, 16, 0, 16}, {0, 16, 4, 4}, {0, 0, 0, 1},
        {0, 0, 5, 1},   {1, 64, 2, 1},   {-1, 6, 0, 6},  {0, 0xFFFFFFFFu, 0, 0x7FFFFFFF},
    };
    for (const auto& c : cases)
        EXPECT_EQ(usable_cpus_from(c.affinity, c.hardware, c.quota), c.cpus)
            << c.affinity << " " << c.hardware << " " << c.quota;
    EXPECT_GE(usable_cpu_count(), 1);
}

#if defined(__linux__)
// The count follows the calling thread's mask: pinned to one CPU it is 1,
// and back on the whole mask it is what it was.
TEST(UsableCpuCount, FollowsTheAffinityMask) {
    cpu_set_t whole;
    CPU_ZERO(&whole);
    if (sched_getaffinity(0, sizeof whole, &whole) != 0) GTEST_SKIP() << "no affinity mask here";
    const std::int32_t before = usable_cpu_count();
    int first = 0;
    while (!CPU_ISSET(first, &whole)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    if (sched_setaffinity(0, sizeof one, &one) != 0) GTEST_SKIP() << "the mask cannot be changed here";
    const std::int32_t pinned = usable_cpu_count();
    ASSERT_EQ(sched_setaffinity(0, sizeof whole, &whole), 0);
    EXPECT_EQ(pinned, 1);
    EXPECT_EQ(usable_cpu_count(), before);
    if (CPU_COUNT(&whole) > 1) {
        cpu_set_t two;
        CPU_ZERO(&two);
        int set = 0;
        for (int cpu = 0; set < 2; ++cpu)
            if (CPU_ISSET(cpu, &whole)) CPU_SET(cpu, &two), ++set;
        ASSERT_EQ(sched_setaffinity(0, sizeof two, &two), 0);
        const std::int32_t paired = usable_cpu_count();
        ASSERT_EQ(sched_setaffinity(0, sizeof whole, &whole), 0);
        EXPECT_EQ(paired, before < 2 ? before : 2);  // a quota of one CPU still wins
    }
}
#endif

}  // namespace
