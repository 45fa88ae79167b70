// allocate_large_buffer rounds its request to whole huge pages for the
// allocator and advises only the stretches inside the request; every byte
// asked for must be there, before, at and across the 2 MiB boundaries, and
// the block must go back with std::free. AddressSanitizer builds catch a
// buffer shorter than asked.
#include "lib/common/large_buffer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr std::size_t MIB = std::size_t{1} << 20;

TEST(LargeBuffer, HoldsEveryByteAskedForAroundHugePageSizes) {
    for (const std::size_t bytes : {std::size_t{1}, std::size_t{4095}, 2 * MIB - 1, 2 * MIB, 2 * MIB + 16,
                                    4 * MIB + 1, 6 * MIB + 4099}) {
        SCOPED_TRACE(bytes);
        auto* p = static_cast<std::uint8_t*>(allocate_large_buffer(bytes));
        ASSERT_NE(p, nullptr);
        for (std::size_t i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(i * 131 + (i >> 12));
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < bytes; ++i) wrong += p[i] != static_cast<std::uint8_t>(i * 131 + (i >> 12));
        EXPECT_EQ(wrong, 0u);
        std::free(p);
    }
}

}  // namespace
