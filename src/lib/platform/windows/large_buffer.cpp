#include "lib/platform/large_buffer.h"

#include <cstdlib>

// Windows gives no huge pages without a privilege that a user rarely has,
// and its malloc keeps no per-thread arenas: plain malloc serves every kind
// of buffer here.

void large_buffer_deleter::operator()(void* p) const { std::free(p); }

large_buffer_ptr<void> allocate_large_buffer(std::size_t bytes) {
    return large_buffer_ptr<void>(std::malloc(bytes != 0 ? bytes : 1), {});
}

void prefault_large_buffer(void*, std::size_t) {}

void* allocate_thread_block(std::size_t bytes) { return std::malloc(bytes); }

void release_thread_block(void* block, std::size_t) { std::free(block); }
