#include "util/large_buffer.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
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
