/*
 * Hands out the task indices of one round at a time to the calling thread and its helpers through
 * a shared atomic counter. begin_round publishes the task, its context and the count under the
 * lock and raises round_; helpers notice the new number, count themselves in working_ and draw
 * indices. end_round draws indices too, then waits until working_ is zero. Rounds must not
 * overlap, so one thread at a time drives the pool.
 */
#include "lib/common/task_pool.h"

#include <thread>

#include "lib/common/assert.h"

task_pool::task_pool(std::int32_t threads) noexcept
    : wanted_(threads < 1 ? 1 : threads > MAX_THREADS ? MAX_THREADS : threads) {}

void task_pool::start_helpers(std::int32_t count) noexcept {
    if (count > wanted_ - 1) count = wanted_ - 1;
    // Stopping at the first failure keeps the running helpers in slots 0 to started_ - 1, the ones
    // the destructor joins; a later round tries again from there.
    for (std::int32_t i = started_; i < count; ++i) {
        if (!helpers_[i].start(&task_pool::helper_main, this)) break;
        started_ = i + 1;
    }
}

task_pool::~task_pool() {
    try {
        std::lock_guard<std::mutex> hold(lock_);
        stop_ = true;
    } catch (...) {
        // Without the lock the helpers cannot be told; they wait for it too.
    }
    wake_.notify_all();
    for (std::int32_t i = 0; i < started_; ++i) helpers_[i].join();
}

void task_pool::take_tasks() noexcept {
    // With a count of 3 and two threads, indices 0 to 2 are each drawn once, and the draws of 3
    // and 4 end the two loops.
    for (std::int32_t i = next_.fetch_add(1); i < count_; i = next_.fetch_add(1)) task_(context_, i);
}

void task_pool::helper_main(void* self) {
    auto* pool = static_cast<task_pool*>(self);
    std::uint64_t seen = 0;
    for (;;) {
        try {
            std::unique_lock<std::mutex> hold(pool->lock_);
            pool->wake_.wait(hold, [&] { return pool->stop_ || pool->round_ != seen; });
            if (pool->stop_) return;
            seen = pool->round_;
            // Counted under the lock that showed the round, before an index is drawn, so
            // begin_round cannot replace task_ or count_ while this helper uses them.
            ++pool->working_;
        } catch (...) {
            return;
        }
        pool->take_tasks();
        try {
            std::lock_guard<std::mutex> hold(pool->lock_);
            --pool->working_;
        } catch (...) {
            return;
        }
        pool->ended_.notify_all();
    }
}

bool task_pool::begin_round(std::int32_t count, void (*task)(void*, std::int32_t), void* context,
                            std::int32_t first) noexcept {
    try {
        std::unique_lock<std::mutex> hold(lock_);
        // Helpers still inside the previous round have no task left; they
        // leave before this one's tasks are set.
        ended_.wait(hold, [&] { return working_ == 0; });
        task_ = task;
        context_ = context;
        count_ = count;
        // A first index of 1 keeps task 0 out of the helpers' reach; run_together runs it itself.
        next_.store(first);
        ++round_;
    } catch (...) {
        return false;
    }
    wake_.notify_all();
    return true;
}

void task_pool::end_round() noexcept {
    take_tasks();
    try {
        std::unique_lock<std::mutex> hold(lock_);
        ended_.wait(hold, [&] { return working_ == 0; });
    } catch (...) {
        // Every task was taken; without the lock, the helpers that took one
        // are waited for all the same.
        while (working_.load() != 0) std::this_thread::yield();
    }
}

void task_pool::run(std::int32_t count, void (*task)(void*, std::int32_t), void* context) noexcept {
    if (!begin_round(count, task, context, 0)) {
        for (std::int32_t i = 0; i < count; ++i) task(context, i);
        return;
    }
    start_helpers(count - 1);
    end_round();
}

bool task_pool::run_together(std::int32_t count, void (*task)(void*, std::int32_t), void* context) noexcept {
    LZH8_ASSERT(count >= 1 && count <= wanted_);
    if (!begin_round(count, task, context, 1)) return false;
    start_helpers(count - 1);
    if (started_ == 0 && count > 1) {
        // Nobody to take tasks 1 and on: none has run.
        next_.store(count);
        return false;
    }
    task(context, 0);
    end_round();
    return true;
}
