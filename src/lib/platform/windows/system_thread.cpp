/*
 * Runs the worker on a std::thread and catches what that throws, since an exception leaving a
 * noexcept method would end the process.
 */
#include "lib/platform/system_thread.h"

bool system_thread::start(void (*function)(void*), void* argument) noexcept {
    if (started_) return false;
    try {
        thread_ = std::thread(function, argument);
        started_ = true;
    } catch (...) {
        started_ = false;
    }
    return started_;
}

void system_thread::join() noexcept {
    if (!started_) return;
    try {
        thread_.join();
    } catch (...) {
    }
    // Lets start run again and makes the destructor's join a no-op.
    started_ = false;
}

