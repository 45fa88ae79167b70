// The decoder writes nothing past the caller's buffer, not even where the
// announced size ends inside a long copy: the decoder cuts such a copy at
// the size, and its fast loop, whose copies run on past a token's end,
// must stop its whole margin before the end. Every stream is decoded
// through lzh8_decompress into a buffer of exactly the announced size,
// with guard bytes right behind it, once with each of two fill patterns:
// a byte written past the end changes at least one of them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "api_calls.h"
#include "lzh8.h"
#include "test_support.h"

namespace {

using test_support::bytes;

// Text-like bytes of more than 64 KiB (so that both fast loops run, the
// one that checks distances and the one past the first 64 KiB), then a
// section of long copies of one kind the decoder has: a run (distance 1 in
// the nonstrict form, 2 in the strict one), a short period (3), or repeats
// from 1000 and from 20000 bytes back, each long enough for several copies
// of 258 bytes, then more text: the input goes on well past the end of the
// copies, so that the input's margin cannot stop the fast loop first.
struct copies_input {
    bytes data;
    std::size_t copies_start;
};

bytes text_like(std::size_t n, std::uint64_t seed) {
    test_support::seeded_random r(seed);
    static const char* const vocabulary[] = {"match ", "copy ", "window ", "the ", "of ", "distance ", "\n"};
    return test_support::words(r, n, vocabulary);
}

copies_input input_with_long_copies(std::size_t kind) {
    bytes b = text_like(66000, 77);
    const std::size_t start = b.size();
    switch (kind) {
    case 0:
        b.insert(b.end(), 800, 'z');
        break;
    case 1:
        for (int i = 0; i < 267; ++i) b.insert(b.end(), {'a', 'b', 'c'});
        break;
    case 2:
        b.insert(b.end(), b.begin() + static_cast<std::ptrdiff_t>(start - 1000),
                 b.begin() + static_cast<std::ptrdiff_t>(start - 200));
        break;
    default:
        b.insert(b.end(), b.begin() + static_cast<std::ptrdiff_t>(start - 20000),
                 b.begin() + static_cast<std::ptrdiff_t>(start - 19200));
        break;
    }
    const bytes more = text_like(3000, 78 + kind);
    b.insert(b.end(), more.begin(), more.end());
    return {b, start};
}

using api_calls::compress;

// The same stream announcing `size` bytes: a valid stream that ends where
// the size is reached, inside a copy or not.
bytes with_announced_size(bytes stream, std::uint32_t size) {
    // The compressor writes the short header for these sizes.
    stream[1] = static_cast<std::uint8_t>(size);
    stream[2] = static_cast<std::uint8_t>(size >> 8);
    stream[3] = static_cast<std::uint8_t>(size >> 16);
    return stream;
}

TEST(DecodeBounds, AnnouncedSizeInsideALongCopyWritesNothingPastTheBuffer) {
    constexpr std::size_t guard = 1024;
    for (std::size_t kind = 0; kind < 4; ++kind) {
        const copies_input input = input_with_long_copies(kind);
        const bytes& data = input.data;
        for (const int nonstrict : {0, 1}) {
            const bytes stream = compress(data, nonstrict);
            ASSERT_GT(stream.size(), 4u);
            ASSERT_EQ(stream[0], 0x40);
            // Ends all along the 800 bytes of copies, every other byte.
            for (std::size_t into = 0; into <= 800; into += 2) {
                const auto size = static_cast<std::uint32_t>(input.copies_start + into);
                SCOPED_TRACE("copies of kind " + std::to_string(kind) + ", form " + std::to_string(nonstrict) +
                             ", size " + std::to_string(size));
                const bytes announced = with_announced_size(stream, size);
                for (const std::uint8_t fill : {std::uint8_t{0x5A}, std::uint8_t{0xA5}}) {
                    bytes memory(size + guard, fill);
                    std::size_t got = 0;
                    lzh8_error error{};
                    ASSERT_EQ(lzh8_decompress(announced.data(), announced.size(), memory.data(), size, &got, &error),
                              LZH8_OK)
                        << error.message;
                    ASSERT_EQ(got, size);
                    ASSERT_EQ(0, std::memcmp(memory.data(), data.data(), size));
                    for (std::size_t i = size; i < memory.size(); ++i)
                        ASSERT_EQ(memory[i], fill) << "written " << i - size + 1 << " bytes past the end";
                }
            }
        }
    }
}

}  // namespace
