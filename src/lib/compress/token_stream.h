// The parse's tokens as the later stages read them: packed, in input
// order, with the counts of the symbols they code.
//
// Tokens go in groups of eight. A group starts with a flag byte (bit i set:
// the group's token i is a back-reference), then come its tokens in order:
// a literal as its byte, a back-reference as length - 3 and then distance -
// 1 as 16 bits little-endian. A literal so costs 9 bits and a
// back-reference 25 bits for at least 3 input bytes, which keeps the whole
// stream at most 9/8 bytes per input byte whatever the data (the 4-byte
// lzss_token record would take up to 4).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "lib/common/lzh8_format.h"
#include "lib/compress/lzss_token.h"

inline constexpr std::int32_t TOKEN_GROUP = 8;
// The most bytes one append adds: a group's flag byte and a back-reference.
inline constexpr std::size_t TOKEN_APPEND_MAX = 4;

struct token_stream {
    std::uint8_t* bytes = nullptr;  // from malloc; released by the destructor
    std::size_t size = 0;           // bytes in use
    std::size_t capacity = 0;
    std::size_t most = 0;           // the input's token_stream_bound, where known: growth stops there
    std::int32_t count = 0;         // tokens
    std::size_t group = 0;          // offset of the flag byte of the last group begun
    // How often each literal/length symbol and each displen occurs.
    std::int32_t length_counts[LZH8_LENGTH_TABLE.symbols] = {};
    std::int32_t displen_counts[LZH8_DISPLENS] = {};

    token_stream() = default;
    token_stream(const token_stream&) = delete;
    token_stream& operator=(const token_stream&) = delete;
    ~token_stream();
};

// The bytes that `input_bytes` bytes of input can need at most, and room for
// one more append.
std::size_t token_stream_bound(std::size_t input_bytes);

// Makes room for `bytes` bytes in all, without moving later; false (the
// stream as it was) when that much cannot be had.
bool token_stream_reserve(token_stream& stream, std::size_t bytes);

// Makes room for at least TOKEN_APPEND_MAX more bytes: the capacity doubles
// (at first 2048 tokens' worth), but never past `most` where that is set, so
// that a stream that grows never takes more than one reserved at once would.
// False when it cannot grow, also when its size would not fit a size_t.
bool token_stream_grow(token_stream& stream);

namespace token_stream_detail {
inline void begin_token(token_stream& s) {
    if ((s.count & (TOKEN_GROUP - 1)) == 0) {
        s.group = s.size;
        s.bytes[s.size++] = 0;
    }
}
}  // namespace token_stream_detail

inline bool token_append_literal(token_stream& s, std::uint8_t byte) {
    if (s.capacity - s.size < TOKEN_APPEND_MAX && !token_stream_grow(s)) return false;
    token_stream_detail::begin_token(s);
    s.bytes[s.size++] = byte;
    ++s.length_counts[byte];
    ++s.count;
    return true;
}

// A back-reference of `length_minus_3` (0..255) and `distance_minus_1`.
inline bool token_append_reference(token_stream& s, std::uint8_t length_minus_3, std::uint16_t distance_minus_1) {
    if (s.capacity - s.size < TOKEN_APPEND_MAX && !token_stream_grow(s)) return false;
    token_stream_detail::begin_token(s);
    s.bytes[s.group] = static_cast<std::uint8_t>(s.bytes[s.group] | (1u << (s.count & (TOKEN_GROUP - 1))));
    s.bytes[s.size] = length_minus_3;
    s.bytes[s.size + 1] = static_cast<std::uint8_t>(distance_minus_1);
    s.bytes[s.size + 2] = static_cast<std::uint8_t>(distance_minus_1 >> 8);
    s.size += 3;
    ++s.length_counts[LZH8_LITERALS + length_minus_3];
    ++s.displen_counts[bit_width_16(distance_minus_1)];
    ++s.count;
    return true;
}

inline bool token_append(token_stream& s, const lzss_token& token) {
    return token.kind == 0 ? token_append_literal(s, token.value)
                           : token_append_reference(s, token.value, token.distance);
}

// The one reader of the packed form. Calls literal(byte) or
// reference(length_minus_3, distance_minus_1) for each of the `count` tokens
// from the flag byte of a group at p on, in order; stops at the first call
// that returns false and returns false then. Always inlined: the token
// writer's loop is built on it.
template <typename Literal, typename Reference>
[[gnu::always_inline]] inline bool token_groups_visit(const std::uint8_t* p, std::int32_t count, Literal&& literal,
                                                      Reference&& reference) {
    for (std::int32_t left = count; left > 0; left -= TOKEN_GROUP) {
        std::uint32_t flags = *p++;
        const std::int32_t in_group = left < TOKEN_GROUP ? left : TOKEN_GROUP;
        for (std::int32_t i = 0; i < in_group; ++i, flags >>= 1) {
            if (flags & 1) {
                const auto distance = static_cast<std::uint16_t>(p[1] | (p[2] << 8));
                if (!reference(p[0], distance)) return false;
                p += 3;
            } else {
                if (!literal(p[0])) return false;
                p += 1;
            }
        }
    }
    return true;
}

// The bytes that `count` tokens take from the flag byte of a group at p on
// (count a multiple of TOKEN_GROUP, or the stream's last tokens): a flag
// byte a group, one byte a literal and three a back-reference.
inline std::size_t token_groups_bytes(const std::uint8_t* p, std::int32_t count) {
    const std::uint8_t* const start = p;
    for (std::int32_t left = count; left > 0; left -= TOKEN_GROUP) {
        const std::int32_t in_group = left < TOKEN_GROUP ? left : TOKEN_GROUP;
        const auto references = std::popcount(static_cast<std::uint32_t>(*p) & ((1u << in_group) - 1));
        p += 1 + in_group + 2 * references;
    }
    return static_cast<std::size_t>(p - start);
}

// Every token of the stream, by visit.literal and visit.reference.
template <typename Visitor>
inline bool token_stream_visit(const token_stream& s, Visitor& visit) {
    return token_groups_visit(
        s.bytes, s.count, [&](std::uint8_t byte) { return visit.literal(byte); },
        [&](std::uint8_t length_minus_3, std::uint16_t distance_minus_1) {
            return visit.reference(length_minus_3, distance_minus_1);
        });
}
