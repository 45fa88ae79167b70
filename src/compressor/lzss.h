// LZSS tokenizer: greedy parse into literals and back-references.
#pragma once

#include <cstdint>

#ifdef NONSTRICT
// The nonstrict build looks back up to 64 KiB and may repeat the byte just
// before the current one (distance 1).
inline constexpr std::int32_t LZSS_WINDOW = 65536;
inline constexpr bool LZSS_ALLOW_DISTANCE_1 = true;
#else
// The strict build looks back at most 32 KiB and never uses distance 1.
inline constexpr std::int32_t LZSS_WINDOW = 32768;
inline constexpr bool LZSS_ALLOW_DISTANCE_1 = false;
#endif

// One token, 4 bytes. For a literal `value` is the byte and `distance` is
// left unset; for a back-reference `value` is length - 3 and `distance` is
// distance - 1.
struct lzss_token {
    std::uint8_t kind;  // 0 literal, anything else back-reference
    std::uint8_t value;
    std::uint16_t distance;
};
static_assert(sizeof(lzss_token) == 4);

// The 10-bit bucket of the three bytes at a position. After the masks the
// first byte has no influence, so chain members agree only in this value.
inline std::uint32_t lzss_hash(std::uint8_t b0, std::uint8_t b1, std::uint8_t b2) {
    return ((((static_cast<std::uint32_t>(b0) << 5) ^ b1) & 0x3FF) << 5 ^ b2) & 0x3FF;
}

// Parses `length` input bytes into tokens. `tokens` must be null and `count`
// 0 on entry; on return they hold the token array (owned by the caller, to be
// released with free) and the number of tokens. At every position with at
// least 3 bytes left the longest match within the window is taken (capped at
// 258 bytes and at the end of the input), the newest among equally long
// ones; a match shorter than 3 bytes gives a literal. Prints a progress line
// to standard error at the first token of every further 256 KiB.
// Works on as many threads as the process may use CPUs.
void LZH8_LZSS_compress(const std::uint8_t* input, std::int32_t length, lzss_token*& tokens,
                        std::int32_t& count);

// The same on at most `threads` threads (0: as many as the process may use
// CPUs). The tokens never depend on it.
void LZH8_LZSS_compress(const std::uint8_t* input, std::int32_t length, lzss_token*& tokens,
                        std::int32_t& count, std::int32_t threads);
