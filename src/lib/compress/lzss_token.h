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
