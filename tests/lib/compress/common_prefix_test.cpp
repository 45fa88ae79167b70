#include "lib/compress/parse/common_prefix.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// Two copies of one buffer that differ in one byte: the common prefix ends
// exactly there, whichever byte of a word it is and whatever the host's
// byte order, and the cap and the known length are respected.
TEST(CommonPrefix, EndsAtTheFirstDifferenceInEveryByteOfAWord) {
    struct limits {
        std::int32_t known;
        std::int32_t cap;
    };
    const limits cases[] = {{0, 40}, {0, 17}, {5, 40}, {8, 23}, {16, 33}};
    for (const limits& c : cases) {
        for (std::int32_t at = 0; at < 40; ++at) {
            if (at < c.known) continue;
            std::vector<std::uint8_t> a(48), b(48);
            for (std::size_t i = 0; i < a.size(); ++i) a[i] = b[i] = static_cast<std::uint8_t>(i * 7 + 1);
            b[static_cast<std::size_t>(at)] ^= 0x80;
            // A second difference later in the same word must not matter.
            if (at + 3 < 48) b[static_cast<std::size_t>(at + 3)] ^= 0x01;
            const std::int32_t want = at < c.cap ? at : c.cap;
            EXPECT_EQ(common_prefix(a.data(), b.data(), c.known, c.cap), want)
                << "difference at " << at << ", known " << c.known << ", cap " << c.cap;
        }
    }
}

TEST(CommonPrefix, EqualBytesRunToTheCap) {
    const std::vector<std::uint8_t> a(300, 0x20);
    for (std::int32_t cap : {0, 1, 7, 8, 9, 258, 300}) {
        EXPECT_EQ(common_prefix(a.data(), a.data() + 0, 0, cap), cap);
    }
}

}  // namespace
