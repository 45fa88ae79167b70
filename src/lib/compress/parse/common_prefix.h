// The length of what two places of the input have in common, compared a
// word at a time: the match search's innermost loop.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

// The 8 bytes at p in the host's order, from any alignment.
inline std::uint64_t load_64_host(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Offset of the first byte in which two words loaded by load_64_host from
// the same offsets differ; `diff` is their exclusive or, never 0. The byte
// at the lowest address is the least significant on a little-endian host
// and the most significant on a big-endian one.
inline std::int32_t first_differing_byte(std::uint64_t diff) {
    if constexpr (std::endian::native == std::endian::little)
        return std::countr_zero(diff) >> 3;
    else
        return std::countl_zero(diff) >> 3;
}

// Length of the common prefix of a and b, known to be at least `len`, up to
// `cap`. Reads nothing at or beyond a + cap or b + cap.
inline std::int32_t common_prefix(const std::uint8_t* a, const std::uint8_t* b, std::int32_t len, std::int32_t cap) {
    while (len + 8 <= cap) {
        const std::uint64_t diff = load_64_host(a + len) ^ load_64_host(b + len);
        if (diff != 0) return len + first_differing_byte(diff);
        len += 8;
    }
    while (len < cap && a[len] == b[len]) ++len;
    return len;
}
