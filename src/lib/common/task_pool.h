// A few threads that run the tasks of one round at a time, the caller's
// own thread taking part. The helpers start with the first round that
// needs them, with that round already set, so that each takes a task the
// moment it runs: helpers that waited for the round and were woken
// together queued for the pool's lock, which on 15 CPUs cost a parse about
// 0.7 ms a file (5 % of the corpora's time). A thread that cannot start
// leaves its share to the others, and a lock that cannot be taken (which
// does not happen in practice) leaves the round to the caller; nothing
// here throws.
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

    // Up to `threads` threads in all, the caller's included (at most
    // MAX_THREADS); none started yet.
    explicit task_pool(std::int32_t threads) noexcept;
    ~task_pool();
    task_pool(const task_pool&) = delete;
    task_pool& operator=(const task_pool&) = delete;

    // Runs task(context, i) for every i in [0, count), in any order and on
    // any of the threads (helpers started as needed, up to count - 1), and
    // returns once all have run.
    void run(std::int32_t count, void (*task)(void*, std::int32_t), void* context) noexcept;

    // The same for tasks that wait for one another: `count` tasks (1 to
    // threads()), task 0 on the calling thread (whatever it allocates
    // comes from the caller's heap, not from a helper's arena), each of the
    // others on a helper of its own, started here with the round already
    // set (up to count - 1 helpers in all), so that each takes its task
    // the moment it runs, where helpers woken together would queue for the
    // pool's lock. Where fewer helpers start, the tasks left run as helpers
    // come free: task 0 may wait for any task, the others only for task 0
    // and for tasks already running. False, with no task run, when no
    // helper runs or the round cannot begin (a lock that cannot be taken).
    bool run_together(std::int32_t count, void (*task)(void*, std::int32_t), void* context) noexcept;

    // Threads a round may use, the caller's included.
    std::int32_t threads() const { return wanted_; }
    // Helpers started so far.
    std::int32_t helpers() const { return started_; }

private:
    static void helper_main(void* self);
    bool begin_round(std::int32_t count, void (*task)(void*, std::int32_t), void* context, std::int32_t first) noexcept;
    void end_round() noexcept;
    void start_helpers(std::int32_t count) noexcept;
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
    std::int32_t wanted_ = 1;
    std::int32_t started_ = 0;
    system_thread helpers_[MAX_THREADS - 1];
};
