// The task pool runs every task of a round exactly once, whatever the
// number of threads it could start, round after round, and returns only
// when all have run.
#include "lib/common/task_pool.h"

#include <gtest/gtest.h>

#include <atomic>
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
        EXPECT_GE(pool.threads(), 1);
        EXPECT_LE(pool.threads(), threads < 1 ? 1 : threads > task_pool::MAX_THREADS ? task_pool::MAX_THREADS : threads);
        for (const std::int32_t count : {0, 1, 3, 16, 17, 1000}) {
            round_record record(count);
            pool.run(count, &mark, &record);
            for (std::int32_t i = 0; i < count; ++i) ASSERT_EQ(record.runs[static_cast<std::size_t>(i)].load(), 1) << i;
        }
    }
}

// A task that waits for another task of the same round: only a pool whose
// threads take the round's tasks side by side lets both finish, which is
// what the parse's workers and their assembly need of it.
struct meeting {
    std::atomic<int> arrived{0};
};

void meet(void* context, std::int32_t) {
    auto* m = static_cast<meeting*>(context);
    m->arrived.fetch_add(1);
    while (m->arrived.load() < 2) {
    }
}

TEST(TaskPool, TheTasksOfARoundRunSideBySide) {
    task_pool pool(2);
    if (pool.threads() < 2) GTEST_SKIP() << "no second thread here";
    meeting m;
    pool.run(2, &meet, &m);
    EXPECT_EQ(m.arrived.load(), 2);
}

}  // namespace
