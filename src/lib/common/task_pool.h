// A few threads that run the tasks of one round at a time, the caller's
// own thread taking part. A thread that cannot start leaves its share to
// the others, and a lock that cannot be taken (which does not happen in
// practice) leaves the round to the caller; nothing here throws.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "lib/platform/system_thread.h"
#include "lib/common/tunables.h"

class task_pool {
public:
    // A parse's workers and the thread that assembles their tokens.
    static constexpr std::int32_t MAX_THREADS = MOST_THREADS + 1;

    // Up to `threads` threads in all, the caller's included.
    explicit task_pool(std::int32_t threads) noexcept;
    ~task_pool();
    task_pool(const task_pool&) = delete;
    task_pool& operator=(const task_pool&) = delete;

    // Runs task(context, i) for every i in [0, count), in any order and on
    // any of the threads, and returns once all have run.
    void run(std::int32_t count, void (*task)(void*, std::int32_t), void* context) noexcept;

    // The same for tasks that wait for one another, which must all run at
    // once: `count` (1 to threads()) tasks, each on a thread of its own
    // until it ends, task 0 on the calling thread (whatever it allocates
    // comes from the caller's heap, not from a helper's arena). False, with
    // no task run, when the round cannot begin (a lock that cannot be
    // taken): then no task may run alone.
    bool run_together(std::int32_t count, void (*task)(void*, std::int32_t), void* context) noexcept;

    // Threads that take part in a round, the caller's included.
    std::int32_t threads() const { return started_ + 1; }

private:
    static void helper_main(void* self);
    bool begin_round(std::int32_t count, void (*task)(void*, std::int32_t), void* context, std::int32_t first) noexcept;
    void end_round() noexcept;
    void take_tasks() noexcept;

    std::mutex lock_;
    std::condition_variable wake_;   // a round begins, or the pool stops
    std::condition_variable ended_;  // a helper finished its part of a round
    std::uint64_t round_ = 0;        // under lock_
    std::atomic<std::int32_t> working_{0};  // helpers inside a round; changed under lock_
    bool stop_ = false;              // under lock_
    std::atomic<std::int32_t> next_{0};
    std::int32_t count_ = 0;
    void (*task_)(void*, std::int32_t) = nullptr;
    void* context_ = nullptr;
    std::int32_t started_ = 0;
    system_thread helpers_[MAX_THREADS - 1];
};
