// allocate_large_buffer advises only the stretches inside the request and
// keeps no more address space than malloc would: every byte asked for must
// be there, before, at and across the 2 MiB boundaries, the block must go
// back as it came, and (on Linux) the process's address space must grow by
// the page-rounded size alone, the alignment's slack given back. Under an
// address-space limit that slack made a run fail at a looser limit than a
// tighter one. AddressSanitizer builds catch a buffer shorter than asked.
#include "lib/platform/large_buffer.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "test_support.h"

namespace {

constexpr std::size_t MIB = std::size_t{1} << 20;

// The process's address space in KiB (VmSize), or 0 where it cannot be read.
std::size_t address_space_kib() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) return std::stoul(line.substr(7));
    return 0;
}

TEST(LargeBuffer, HoldsEveryByteAskedForAroundHugePageSizes) {
    for (const std::size_t bytes : {std::size_t{1}, std::size_t{4095}, 2 * MIB - 1, 2 * MIB, 2 * MIB + 16,
                                    4 * MIB + 1, 6 * MIB + 4099}) {
        SCOPED_TRACE(bytes);
        large_buffer_ptr<std::uint8_t> buffer = allocate_large_array<std::uint8_t>(bytes);
        std::uint8_t* const p = buffer.get();
        ASSERT_NE(p, nullptr);
        for (std::size_t i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(i * 131 + (i >> 12));
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < bytes; ++i) wrong += p[i] != static_cast<std::uint8_t>(i * 131 + (i >> 12));
        EXPECT_EQ(wrong, 0u);
    }
}

TEST(LargeBuffer, KeepsNoMoreAddressSpaceThanItsPages) {
    if (address_space_kib() == 0) GTEST_SKIP() << "no /proc/self/status";
    if (test_support::under_emulator()) GTEST_SKIP() << "the emulator's own address space is what /proc shows";
    for (const std::size_t bytes : {2 * MIB, 2 * MIB + 16, 3 * MIB, 4 * MIB + 1, 6 * MIB + 4099}) {
        SCOPED_TRACE(bytes);
        const std::size_t before = address_space_kib();
        large_buffer_ptr<std::uint8_t> buffer = allocate_large_array<std::uint8_t>(bytes);
        ASSERT_NE(buffer, nullptr);
        const std::size_t after = address_space_kib();
        // Page-rounded, and a page of room for the allocator's own growth.
        EXPECT_LE(after - before, (bytes + 4095) / 4096 * 4 + 4) << before << " KiB before, " << after << " after";
        buffer.reset();
        EXPECT_LE(address_space_kib(), before + 4);
    }
}

// A buffer from malloc handed over with a default owner goes back to free.
TEST(LargeBuffer, ADefaultOwnerFreesMemoryFromMalloc) {
    large_buffer_ptr<std::uint8_t> adopted(static_cast<std::uint8_t*>(std::malloc(100)), large_buffer_deleter{});
    ASSERT_NE(adopted, nullptr);
    adopted.get()[99] = 1;
}

}  // namespace
