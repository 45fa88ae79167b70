// Byte-order helpers for memory buffers. Every byte is read or stored on its
// own, so neither the host's byte order nor the buffer's alignment matters.
// The caller guarantees a buffer of at least the function's width.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

inline std::uint16_t peek_16_le(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}
inline std::uint16_t peek_16_be(const std::uint8_t* p) {
    return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
}
inline std::uint32_t peek_32_le(const std::uint8_t* p) {
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
}
inline std::uint32_t peek_32_be(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}
inline std::uint64_t peek_64_be(const std::uint8_t* p) {
    return (std::uint64_t{peek_32_be(p)} << 32) | peek_32_be(p + 4);
}

inline void poke_16_le(std::uint16_t v, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
inline void poke_16_be(std::uint16_t v, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(v >> 8);
    p[1] = static_cast<std::uint8_t>(v);
}
inline void poke_32_le(std::uint32_t v, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}
inline void poke_32_be(std::uint32_t v, std::uint8_t* p) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// The 8 bytes at p as a big-endian value, in one unaligned load where the
// host can: the bit readers' refill. C++20 has no byte swap of its own, so
// the compiler's is used where it has one.
inline std::uint64_t load_64_be(const std::uint8_t* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        return word;
    } else {
#if defined(__GNUC__) || defined(__clang__)
        return __builtin_bswap64(word);
#else
        return peek_64_be(p);
#endif
    }
}
