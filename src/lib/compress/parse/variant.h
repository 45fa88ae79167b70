// The compressor's two forms. The tokenizer and the driver are compiled
// twice into the library, once as the strict form and once, with
// NONSTRICT, as the nonstrict form; each copy lives in its own inline
// namespace, so that code built for one form calls that form's functions
// without naming it, and both copies link into one library side by side.
//
// The strict form looks back at most 32 KiB and never uses distance 1; the
// nonstrict form looks back up to 64 KiB and may repeat the byte just
// before the current one.
#pragma once

#include <cstdint>

#ifdef NONSTRICT
#define LZH8_VARIANT_BEGIN inline namespace nonstrict {
#else
#define LZH8_VARIANT_BEGIN inline namespace strict {
#endif
#define LZH8_VARIANT_END }

LZH8_VARIANT_BEGIN
#ifdef NONSTRICT
inline constexpr std::int32_t LZSS_WINDOW = 65536;
inline constexpr bool LZSS_ALLOW_DISTANCE_1 = true;
#else
inline constexpr std::int32_t LZSS_WINDOW = 32768;
inline constexpr bool LZSS_ALLOW_DISTANCE_1 = false;
#endif
LZH8_VARIANT_END
