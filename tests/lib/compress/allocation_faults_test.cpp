// Every allocation of a parse failing in turn, on the calling thread or a
// worker's: the parse then ends normally, with the tokens of a parse that
// had all its memory or with the ordinary "malloc" or "realloc" failure,
// never by a signal (a thread left joinable while an exception unwinds ends
// the process, for one). Each case runs in a child process.
//
// The allocations are counted and failed by this program's own malloc,
// which the C library lets a program put in place of its own (glibc only;
// the sanitizers bring their own allocator and cannot share it).
#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#define VORPACK_FAULTS_OFF 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer) || __has_feature(thread_sanitizer)
#define VORPACK_FAULTS_OFF 1
#endif
#endif
#if !defined(__GLIBC__) || defined(VORPACK_STATIC_LIBC)
#define VORPACK_FAULTS_OFF 1
#endif

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "lib/compress/parse/lzss.h"
#include "test_support.h"

#if !defined(VORPACK_FAULTS_OFF)
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}

namespace {
// Below 0: no failure, and allocations are only counted. From 0 on: the
// allocation that finds it at 0 fails, every other one is counted down.
std::atomic<long> countdown{-1};
std::atomic<long> counted{0};
std::atomic<bool> armed{false};

bool fail_this_one() {
    if (!armed.load(std::memory_order_relaxed)) return false;
    counted.fetch_add(1, std::memory_order_relaxed);
    return countdown.fetch_sub(1, std::memory_order_relaxed) == 0;
}
}  // namespace

extern "C" {
void* malloc(std::size_t n) {
    if (fail_this_one()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(n);
}
void* calloc(std::size_t count, std::size_t n) {
    if (fail_this_one()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_calloc(count, n);
}
void* realloc(void* p, std::size_t n) {
    if (fail_this_one()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(p, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
    if (fail_this_one()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_memalign(alignment, n);
}
int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    if (fail_this_one()) return ENOMEM;
    void* p = __libc_memalign(alignment, n);
    if (p == nullptr) return ENOMEM;
    *out = p;
    return 0;
}
void* memalign(std::size_t alignment, std::size_t n) {
    if (fail_this_one()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_memalign(alignment, n);
}
void free(void* p) { __libc_free(p); }
}
#endif

namespace {

#if !defined(VORPACK_FAULTS_OFF)
using test_support::bytes;

constexpr lzss_progress no_progress{nullptr, nullptr};

bytes mixed_input() {
    // Text with repeats near and far, and a stretch of random bytes: matches,
    // literal runs, and chunks that meet inside both.
    bytes data;
    test_support::seeded_random random(77);
    while (data.size() < 600000) {
        if (random.below(50) == 0) {
            for (int i = 0; i < 3000; ++i) data.push_back(static_cast<std::uint8_t>(random.next()));
            continue;
        }
        const std::string word = "word" + std::to_string(random.below(300)) + (random.below(3) == 0 ? "\n" : " ");
        data.insert(data.end(), word.begin(), word.end());
    }
    return data;
}
#endif

TEST(AllocationFaults, EveryFailedAllocationEndsTheParseNormally) {
#if defined(VORPACK_FAULTS_OFF)
    GTEST_SKIP() << "needs the C library's replaceable malloc (glibc, linked dynamically, no sanitizer allocator)";
#else
    const bytes input = mixed_input();
    const auto n = static_cast<std::int32_t>(input.size());
    const lzss_plan plans[] = {{1, 3 * LZSS_WINDOW}, {7, 3 * LZSS_WINDOW}};
    token_stream expected;
    lzh8_error error;
    ASSERT_TRUE(LZH8_LZSS_compress(input.data(), n, expected, plans[0], no_progress, error)) << error.message;
    const std::regex ordinary("^lzss\\.cpp:[0-9]+:LZH8_LZSS_compress:(malloc|realloc): .+$");
    for (const lzss_plan& plan : plans) {
        // How many allocations a parse with every one granted makes.
        counted = 0;
        countdown = -1;
        {
            token_stream tokens;
            armed = true;
            const bool parsed = LZH8_LZSS_compress(input.data(), n, tokens, plan, no_progress, error);
            armed = false;
            ASSERT_TRUE(parsed) << error.message;
        }
        const long allocations = counted.load();
        ASSERT_GT(allocations, 0);
        // With threads the order of the allocations varies from run to run;
        // twice as many cases as there were allocations reach all of them.
        for (long k = 0; k < 2 * allocations + 2; ++k) {
            SCOPED_TRACE(std::to_string(plan.workers) + " workers, allocation " + std::to_string(k) + " of about " +
                         std::to_string(allocations) + " failing");
            std::fflush(nullptr);
            const pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                token_stream tokens;
                lzh8_error failure;
                countdown = k;
                armed = true;
                const bool parsed = LZH8_LZSS_compress(input.data(), n, tokens, plan, no_progress, failure);
                armed = false;
                if (parsed) {
                    const bool same = tokens.count == expected.count && tokens.size == expected.size &&
                                      std::memcmp(tokens.bytes, expected.bytes, tokens.size) == 0;
                    _exit(same ? 0 : 1);
                }
                _exit(std::regex_match(failure.message, ordinary) ? 2 : 3);
            }
            int status = 0;
            ASSERT_EQ(waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status)) << "the parse was ended by signal " << WTERMSIG(status);
            EXPECT_NE(WEXITSTATUS(status), 1) << "a parse that completed gave other tokens";
            EXPECT_NE(WEXITSTATUS(status), 3) << "a failure other than the ordinary malloc or realloc report";
        }
    }
#endif
}

}  // namespace
