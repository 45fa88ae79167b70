// The back-reference copies: for every distance that repeats within a
// word or a step (1 to 17) and some beyond, and lengths across the 8-byte
// steps and the far copy's first 32 bytes, the bytes a one-at-a-time copy
// gives, and nothing written beyond the reach each copy is allowed.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "lib/common/lzh8_format.h"
#include "lib/decompress/match_copy.h"
#include "test_support.h"

namespace {

using test_support::bytes;

constexpr std::uint8_t UNTOUCHED = 0xEE;

struct copy_result {
    bytes buffer;
    std::size_t start;
};

// `history` bytes of random data, then the copy of `n` bytes from
// `distance` back, in a buffer with room for `room` bytes after the copy.
template <typename Copy>
copy_result run_copy(Copy copy, std::uint32_t distance, std::uint32_t n, std::size_t room) {
    const std::size_t history = 300;
    copy_result r{bytes(history + n + room + 64, UNTOUCHED), history};
    const bytes random = test_support::random_bytes(history, distance * 1000 + n);
    std::copy(random.begin(), random.end(), r.buffer.begin());
    copy(r.buffer.data() + history, distance, n);
    return r;
}

bytes one_at_a_time(const bytes& before, std::size_t start, std::uint32_t distance, std::uint32_t n) {
    bytes out(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(start));
    for (std::uint32_t i = 0; i < n; ++i) out.push_back(out[out.size() - distance]);
    return out;
}

void check_copy(void (*copy)(std::uint8_t*, std::uint32_t, std::uint32_t), std::uint32_t reach, const char* name) {
    std::vector<std::uint32_t> distances;
    for (std::uint32_t d = 1; d <= 17; ++d) distances.push_back(d);
    for (std::uint32_t d : {24u, 31u, 32u, 33u, 64u, 257u, 258u}) distances.push_back(d);
    for (const std::uint32_t distance : distances) {
        for (std::uint32_t n = 1; n <= LZH8_MAX_MATCH; ++n) {
            const copy_result r = run_copy(copy, distance, n, reach);
            const bytes expected = one_at_a_time(r.buffer, r.start, distance, n);
            const bytes got(r.buffer.begin(), r.buffer.begin() + static_cast<std::ptrdiff_t>(r.start + n));
            ASSERT_EQ(got, expected) << name << ": distance " << distance << ", " << n << " bytes";
            // Beyond the allowed reach past the copy's end nothing changes.
            for (std::size_t k = r.start + n + reach; k < r.buffer.size(); ++k)
                ASSERT_EQ(r.buffer[k], UNTOUCHED) << name << ": distance " << distance << ", " << n
                                                  << " bytes, written at " << k - r.start;
        }
    }
}

TEST(MatchCopy, CopyMatchRepeatsLikeOneByteAtATimeWithinSevenBytesOfSlack) {
    check_copy(copy_match, 7, "copy_match");
}

TEST(MatchCopy, FarCopyRepeatsLikeOneByteAtATimeWithinItsReach) {
    check_copy(copy_match_far, FAR_COPY_REACH, "copy_match_far");
}

}  // namespace
