// A codec thread runs its function once, is joined on every path (also by
// its destructor), and a thread object starts at most one thread at a time.
#include "lib/platform/system_thread.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

void count(void* argument) { static_cast<std::atomic<int>*>(argument)->fetch_add(1); }

TEST(SystemThread, RunsTheFunctionOnceAndJoins) {
    std::atomic<int> runs{0};
    system_thread t;
    ASSERT_TRUE(t.start(&count, &runs));
    EXPECT_FALSE(t.start(&count, &runs));  // one at a time
    t.join();
    EXPECT_EQ(runs.load(), 1);
    t.join();  // nothing left to join
    ASSERT_TRUE(t.start(&count, &runs));  // reusable once joined
    t.join();
    EXPECT_EQ(runs.load(), 2);
}

TEST(SystemThread, TheDestructorJoins) {
    std::atomic<int> runs{0};
    {
        system_thread threads[8];
        for (auto& t : threads) ASSERT_TRUE(t.start(&count, &runs));
    }
    EXPECT_EQ(runs.load(), 8);
}

// The stack is small but must hold what a worker keeps on it: a few KiB of
// locals and the C library's own frames.
void use_stack(void* argument) {
    volatile unsigned char block[64 << 10];
    for (unsigned i = 0; i < sizeof block; i += 512) block[i] = static_cast<unsigned char>(i);
    unsigned sum = 0;
    for (unsigned i = 0; i < sizeof block; i += 512) sum += block[i];
    *static_cast<unsigned*>(argument) = sum;
}

TEST(SystemThread, AWorkerHasRoomForItsFrames) {
    unsigned sum = 0;
    system_thread t;
    ASSERT_TRUE(t.start(&use_stack, &sum));
    t.join();
    unsigned expected = 0;
    for (unsigned i = 0; i < (64u << 10); i += 512) expected += static_cast<unsigned char>(i);
    EXPECT_EQ(sum, expected);
}

}  // namespace
