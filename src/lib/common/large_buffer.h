// Memory for a large buffer: a decoded file before it is written out, the
// compressor's input, the search structures of a parse's workers.
#pragma once

#include <cstddef>

// Like std::malloc(bytes), released with std::free. Where the system offers
// huge pages on request (Linux), every whole 2 MiB stretch inside the buffer
// is offered as one: filling 2 MiB then takes one page fault instead of 512,
// and releasing it one unmapping, which together cost about as much as
// decoding those 2 MiB. Only the stretches inside the buffer are offered, so
// the memory touched never exceeds what was asked for by more than a page.
// Returns nullptr when the memory cannot be had.
void* allocate_large_buffer(std::size_t bytes);

// Makes the pages that hold the `bytes` bytes from `at` on (inside a buffer
// from allocate_large_buffer) present and writable in one call, as the first
// store to each would make them one page fault at a time: for 1 MiB of
// 4 KiB pages that took 0.50 ms here where the faults took 0.72 ms. Where
// the system cannot do that (Linux before 5.14, other systems), nothing
// happens and the stores fault as before. The contents are unchanged.
void prefault_large_buffer(void* at, std::size_t bytes);

// Memory for a block that one thread fills and another frees, straight from
// the system where it can (Linux mmap), else from malloc; released with
// release_thread_block and the same size. A thread that calls malloc gets an
// arena of its own, which reserves tens of MiB of address space and keeps
// it after the thread is gone: under an address-space limit the worker
// threads of a parse would so take the room that the rest of the run needs.
void* allocate_thread_block(std::size_t bytes);
void release_thread_block(void* block, std::size_t bytes);
