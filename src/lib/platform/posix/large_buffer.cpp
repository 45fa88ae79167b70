#include "lib/platform/large_buffer.h"

#include <cstdint>
#include <cstdlib>

#include <sys/mman.h>
#include <unistd.h>

namespace {

[[maybe_unused]] constexpr std::size_t HUGE_PAGE_BYTES = std::size_t{1} << 21;

}  // namespace

void large_buffer_deleter::operator()(void* p) const {
    if (p == nullptr) return;
    if (mapped) {
        munmap(p, bytes);
        return;
    }
    std::free(p);
}

large_buffer_ptr<void> allocate_large_buffer(std::size_t bytes) {
#if defined(MADV_HUGEPAGE)
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    if (bytes >= HUGE_PAGE_BYTES && bytes <= SIZE_MAX - 2 * HUGE_PAGE_BYTES) {
        const std::size_t length = (bytes + page - 1) / page * page;
        // One huge page more than asked, to find an aligned start in; the
        // slack before and after it is unmapped at once.
        void* raw = mmap(nullptr, length + HUGE_PAGE_BYTES, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw != MAP_FAILED) {
            const auto start = reinterpret_cast<std::uintptr_t>(raw);
            const std::uintptr_t aligned = (start + HUGE_PAGE_BYTES - 1) & ~std::uintptr_t{HUGE_PAGE_BYTES - 1};
            if (aligned != start) munmap(raw, aligned - start);
            const std::uintptr_t end = start + length + HUGE_PAGE_BYTES;
            if (end != aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
            void* p = reinterpret_cast<void*>(aligned);
            // Advice only: where it is refused the pages come one by one.
            madvise(p, bytes / HUGE_PAGE_BYTES * HUGE_PAGE_BYTES, MADV_HUGEPAGE);
            return large_buffer_ptr<void>(p, {length, true});
        }
        // No room for the slack: the same mapping unaligned, as malloc
        // would make it.
        raw = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) return large_buffer_ptr<void>(nullptr, {});
        return large_buffer_ptr<void>(raw, {length, true});
    }
#endif
    // Without huge pages on request a mapping of its own gains nothing over
    // malloc, which maps large blocks by itself.
    return large_buffer_ptr<void>(std::malloc(bytes != 0 ? bytes : 1), {});
}

void prefault_large_buffer(void* at, std::size_t bytes) {
#if defined(MADV_POPULATE_WRITE)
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
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return p == MAP_FAILED ? nullptr : p;
}

void release_thread_block(void* block, std::size_t bytes) {
    if (block != nullptr) munmap(block, bytes);
}
