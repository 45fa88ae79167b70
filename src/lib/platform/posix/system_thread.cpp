#include "lib/platform/system_thread.h"

#include "lib/platform/large_buffer.h"

#include <sys/mman.h>

namespace {
#if defined(__SANITIZE_THREAD__)
#define LZH8_THREAD_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define LZH8_THREAD_SANITIZER 1
#endif
#endif
#if defined(LZH8_THREAD_SANITIZER)
// The thread sanitizer keeps its own state on a thread's stack and starts
// no thread on one smaller than about 900 KiB.
constexpr std::size_t STACK_BYTES = std::size_t{2} << 20;
#else
constexpr std::size_t STACK_BYTES = std::size_t{256} << 10;
#endif
constexpr std::size_t GUARD_BYTES = std::size_t{64} << 10;  // at least a page on every system
}  // namespace

void* system_thread::main(void* self) {
    auto* t = static_cast<system_thread*>(self);
    t->function_(t->argument_);
    return nullptr;
}

bool system_thread::start(void (*function)(void*), void* argument) noexcept {
    if (started_) return false;
    function_ = function;
    argument_ = argument;
    stack_ = allocate_thread_block(STACK_BYTES + GUARD_BYTES);
    if (stack_ == nullptr) return false;
    // The lowest pages stay unusable, so that an overflow faults.
    mprotect(stack_, GUARD_BYTES, PROT_NONE);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) == 0) {
        if (pthread_attr_setstack(&attributes, static_cast<char*>(stack_) + GUARD_BYTES, STACK_BYTES) == 0)
            started_ = pthread_create(&thread_, &attributes, &system_thread::main, this) == 0;
        pthread_attr_destroy(&attributes);
    }
    if (!started_) {
        release_thread_block(stack_, STACK_BYTES + GUARD_BYTES);
        stack_ = nullptr;
    }
    return started_;
}

void system_thread::join() noexcept {
    if (!started_) return;
    pthread_join(thread_, nullptr);
    release_thread_block(stack_, STACK_BYTES + GUARD_BYTES);
    stack_ = nullptr;
    started_ = false;
}

