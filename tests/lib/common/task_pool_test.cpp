// The task pool runs every task of a round exactly once, whatever the
// number of threads it could start, round after round, and returns only
// when all have run.
#include "lib/common/task_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace {

struct round_record {
    std::vector<std::atomic<int>> runs;
    explicit round_record(std::int32_t count) : runs(static_cast<std::size_t>(count)) {}
};

void mark(void* context, std::int32_t i) { static_cast<round_record*>(context)->runs[static_cast<std::size_t>(i)].fetch_add(1); }

TEST(TaskPool, EveryTaskRunsOnceInEveryRound) {
    for (const std::int32_t threads : {0, 1, 2, 4, task_pool::MAX_THREADS, task_pool::MAX_THREADS + 5}) {
        SCOPED_TRACE(threads);
        task_pool pool(threads);
        const std::int32_t most = threads < 1 ? 1 : threads > task_pool::MAX_THREADS ? task_pool::MAX_THREADS : threads;
        EXPECT_EQ(pool.threads(), most);
        EXPECT_EQ(pool.helpers(), 0);  // none before a round needs them
        std::int32_t before = 0;
        for (const std::int32_t count : {0, 1, 3, 16, 17, 1000}) {
            round_record record(count);
            pool.run(count, &mark, &record);
            for (std::int32_t i = 0; i < count; ++i) ASSERT_EQ(record.runs[static_cast<std::size_t>(i)].load(), 1) << i;
            // No more helpers than the round's tasks beside the caller's, or
            // than the pool may have; none given back.
            EXPECT_LE(pool.helpers(), std::max({before, count - 1, 0}));
            EXPECT_LE(pool.helpers(), most - 1);
            EXPECT_GE(pool.helpers(), before);
            before = pool.helpers();
        }
    }
}

// Tasks that wait for one another: run_together starts them all at once,
// task 0 on the calling thread, which is what the parse's workers and
// their assembly need of it. With one task fewer than the helpers it
// gives, or with run(), the waits would never end if a thread took two.
struct meeting {
    std::int32_t count = 0;
    std::atomic<int> arrived{0};
    std::thread::id caller;
    std::atomic<bool> first_on_caller{false};
};

void meet(void* context, std::int32_t i) {
    auto* m = static_cast<meeting*>(context);
    if (i == 0) m->first_on_caller.store(std::this_thread::get_id() == m->caller);
    m->arrived.fetch_add(1);
    while (m->arrived.load() < m->count) std::this_thread::yield();
}

TEST(TaskPool, RunTogetherStartsEveryTaskAtOnce) {
    for (const std::int32_t threads : {1, 2, 5, task_pool::MAX_THREADS}) {
        SCOPED_TRACE(threads);
        task_pool pool(threads);
        for (std::int32_t count = 1; count <= pool.threads(); ++count) {
            for (int round = 0; round < 3; ++round) {
                meeting m;
                m.count = count;
                m.caller = std::this_thread::get_id();
                ASSERT_TRUE(pool.run_together(count, &meet, &m));
                EXPECT_EQ(m.arrived.load(), count);
                EXPECT_TRUE(m.first_on_caller.load());
            }
        }
    }
}

}  // namespace
