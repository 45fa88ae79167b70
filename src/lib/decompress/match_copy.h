// Back-reference copies into the output buffer, 8 bytes at a time.
#pragma once

#include <cstdint>
#include <cstring>

#include "lib/common/tunables.h"

// Copies n bytes from `distance` back, one after another in effect, so that
// a distance below n repeats the last `distance` bytes. Works 8 bytes at a
// time and may write up to 7 bytes past n (into bytes decoded later, or the
// slack behind the buffer).
inline void copy_match(std::uint8_t* out, std::uint32_t distance, std::uint32_t n) {
    const std::uint8_t* from = out - distance;
    if (distance >= 8) {
        // Each step reads only bytes already written.
        for (std::uint32_t i = 0; i < n; i += 8) std::memcpy(out + i, from + i, 8);
        return;
    }
    if (8 % distance == 0) {
        // Distances 1, 2 and 4 (runs, and the strict build's only way to
        // code a run, distance 2) repeat within one word: build it from the
        // last `distance` bytes and store it, without reading back what was
        // just written.
        std::uint64_t word = 0;
        if (distance == 1) {
            word = from[0] * 0x0101010101010101u;
        } else if (distance == 2) {
            std::uint16_t half;
            std::memcpy(&half, from, sizeof half);
            word = half * 0x0001000100010001u;
        } else {
            std::uint32_t quarter;
            std::memcpy(&quarter, from, sizeof quarter);
            word = quarter * 0x0000000100000001u;
        }
        for (std::uint32_t i = 0; i < n; i += 8) std::memcpy(out + i, &word, 8);
        return;
    }
    // Distances 3, 5, 6, 7: the first 8 bytes one at a time; from there the
    // bytes repeat with period `distance`, so an 8-byte step can copy from
    // `step` back, the smallest multiple of the distance that is at least 8:
    // that reads only bytes already written, all at or after out - distance.
    const std::uint32_t first = n < 8 ? n : 8;
    for (std::uint32_t i = 0; i < first; ++i) out[i] = from[i];
    const std::uint32_t step = (8 + distance - 1) / distance * distance;
    for (std::uint32_t i = 8; i < n; i += 8) std::memcpy(out + i, out + i - step, 8);
}

// copy_match for a copy that ends at least FAR_COPY_REACH bytes before the
// end of the buffer: the first 32 bytes go unconditionally, so that the
// short copies that dominate real streams take no loop branch.
static_assert(FAR_COPY_REACH >= 4 * 8 - LZH8_MIN_MATCH, "the four unconditional steps reach past a short copy");
inline void copy_match_far(std::uint8_t* out, std::uint32_t distance, std::uint32_t n) {
    const std::uint8_t* from = out - distance;
    if (distance >= 8) {
        std::memcpy(out, from, 8);
        std::memcpy(out + 8, from + 8, 8);
        std::memcpy(out + 16, from + 16, 8);
        std::memcpy(out + 24, from + 24, 8);
        for (std::uint32_t i = 32; i < n; i += 8) std::memcpy(out + i, from + i, 8);
    } else {
        copy_match(out, distance, n);
    }
}

