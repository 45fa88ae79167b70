// The rules that every part of the match search decides by, written once.
#pragma once

#include <cstdint>

#include "lib/common/lzh8_format.h"

// The most bytes a match at pos can have in an input of `length` bytes:
// 258, or what is left of the input.
inline std::int32_t match_cap(std::int32_t length, std::int32_t pos) {
    const std::int32_t left = length - pos;
    return left < LZH8_MAX_MATCH ? left : LZH8_MAX_MATCH;
}

// Whether a match of `length` at `position` beats the best found so far:
// longer, or as long (and a match at all) and newer. This decides the
// output wherever two answers meet.
inline bool better_match(std::int32_t length, std::int32_t position, std::int32_t best, std::int32_t best_position) {
    return length > best || (length == best && length > 0 && position > best_position);
}

// A bucket of `bits` bits for a key that holds the bytes it stands for:
// the high bits of the product with a constant of well-mixed bits.
template <int Bits>
inline std::uint32_t bucket_hash(std::uint32_t key) {
    static_assert(Bits >= 1 && Bits <= 31);
    return (key * 0x9E3779B1u) >> (32 - Bits);
}
