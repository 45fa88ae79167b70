// A worker thread of the codec. On POSIX systems it runs on a small stack
// of its own, released when the thread is joined: the codec's workers keep
// everything large on the heap, while a default stack takes 8 MiB of
// address space a thread, and the C library keeps the stacks of ended
// threads for reuse, where a process under an address-space limit needs the
// room for its data once the threads are gone. On Windows a std::thread.
// Nothing here throws: a thread that cannot start is reported as such.
#pragma once

#include <cstddef>

#if defined(_WIN32)
#include <thread>
#else
#include <pthread.h>
#endif

class system_thread {
public:
    system_thread() = default;
    system_thread(const system_thread&) = delete;
    system_thread& operator=(const system_thread&) = delete;
    ~system_thread() { join(); }

    // Runs function(argument) on a new thread; false when none can start.
    bool start(void (*function)(void*), void* argument) noexcept;
    // Waits for the thread to end; nothing when none was started.
    void join() noexcept;

private:
    void (*function_)(void*) = nullptr;
    void* argument_ = nullptr;
    bool started_ = false;
#if defined(_WIN32)
    std::thread thread_;
#else
    static void* main(void* self);
    pthread_t thread_{};
    void* stack_ = nullptr;
#endif
};
