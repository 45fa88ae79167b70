// Memory for a large buffer: a decoded file before it is written out, the
// compressor's input, the search structures of a parse's workers.
#pragma once

#include <cstddef>
#include <memory>

// Where a large buffer came from, so that it goes back there: mapped
// (`bytes` long) or from malloc.
struct large_buffer_deleter {
    std::size_t bytes = 0;
    bool mapped = false;
    void operator()(void* p) const;
};
template <typename T>
using large_buffer_ptr = std::unique_ptr<T, large_buffer_deleter>;

// Memory for `bytes` bytes (at least one). Where the system offers huge pages
// on request (Linux), every whole 2 MiB stretch inside the buffer is offered
// as one: filling 2 MiB then takes one page fault instead of 512, and
// releasing it one unmapping, which together cost about as much as decoding
// those 2 MiB. Only the stretches inside the buffer are offered, so the
// memory touched never exceeds what was asked for by more than a page; and
// the address space it keeps is what malloc would keep, the page-rounded
// size: the alignment's slack is given back at once, so that under an
// address-space limit the huge pages never take room that a later
// allocation needs (with a 2 MiB-aligned malloc they kept up to 4 MiB more,
// and a run succeeded at a tighter limit, where that failed and malloc
// stood in, than at a looser one). Null when the memory cannot be had.
large_buffer_ptr<void> allocate_large_buffer(std::size_t bytes);

// The same, typed.
template <typename T>
large_buffer_ptr<T> allocate_large_array(std::size_t bytes) {
    large_buffer_ptr<void> raw = allocate_large_buffer(bytes);
    const large_buffer_deleter owner = raw.get_deleter();
    return large_buffer_ptr<T>(static_cast<T*>(raw.release()), owner);
}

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
