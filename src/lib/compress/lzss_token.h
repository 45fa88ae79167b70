// The tokenizer's output, read by the table stage and the token writer.
#pragma once

#include <cstdint>

#include "lib/common/lzh8_format.h"

// One token, 4 bytes. For a literal `value` is the byte and `distance` is
// left unset; for a back-reference `value` is length - 3 and `distance` is
// distance - 1.
struct lzss_token {
    std::uint8_t kind;  // 0 literal, anything else back-reference
    std::uint8_t value;
    std::uint16_t distance;
};
static_assert(sizeof(lzss_token) == 4);

// The token's symbol in the length table: the literal byte, or 256 +
// length - 3 for a back-reference.
inline std::uint32_t token_length_symbol(const lzss_token& token) {
    return (token.kind != 0 ? LZH8_LITERALS : 0) + std::uint32_t{token.value};
}

// The 10-bit bucket of the three bytes at a position. After the masks the
// first byte has no influence, so chain members agree only in this value.
inline std::uint32_t lzss_hash(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
    return ((((static_cast<std::uint32_t>(b0) << 5) ^ b1) & 0x3FF) << 5 ^ b2) & 0x3FF;
}
