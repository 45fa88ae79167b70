#include "lib/common/large_buffer.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

constexpr std::size_t HUGE_PAGE_BYTES = std::size_t{1} << 21;

}  // namespace

void* allocate_large_buffer(std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (bytes >= HUGE_PAGE_BYTES && bytes <= SIZE_MAX - HUGE_PAGE_BYTES) {
        // aligned_alloc wants a whole number of alignments; the rounding is
        // address space only, never touched.
        const std::size_t rounded = (bytes + HUGE_PAGE_BYTES - 1) / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES;
        if (void* p = std::aligned_alloc(HUGE_PAGE_BYTES, rounded)) {
            // Advice only: where it is refused the pages come one by one.
            madvise(p, bytes / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES, MADV_HUGEPAGE);
            return p;
        }
    }
#endif
    return std::malloc(bytes);
}

void prefault_large_buffer(void* at, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    if (bytes == 0) return;
    // The page that holds `at` is part of the buffer's mapping; the range
    // starts there. Refused (before Linux 5.14) or failing, it is advice
    // only: the stores fault the pages in as before.
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<std::uintptr_t>(at) & ~(page - 1);
    madvise(reinterpret_cast<void*>(first), reinterpret_cast<std::uintptr_t>(at) + bytes - first, MADV_POPULATE_WRITE);
#else
    (void)at;
    (void)bytes;
#endif
}

void* allocate_thread_block(std::size_t bytes) {
#if defined(__linux__)
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
#else
    return std::malloc(bytes);
#endif
}

void release_thread_block(void* block, std::size_t bytes) {
#if defined(__linux__)
    if (block != nullptr) munmap(block, bytes);
#else
    (void)bytes;
    std::free(block);
#endif
}
