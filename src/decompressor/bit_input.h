// The token bits of a stream, read from the file in large blocks and served
// most significant bit first through a 64-bit buffer.
//
// Past the end of the file the buffer is filled with zero bytes, so that a
// lookahead never fails by itself. Whether the bits actually taken went past
// the end is asked separately (bit_overran), and only a stream that took such
// bits is short; this keeps the first missing byte exactly where a reader
// that fetched one byte at a time would have missed it.
//
// The state is split in two: bit_input holds the file side and stays in
// memory; bit_cursor holds what the decode loop touches on every code and is
// passed by value to everything that is not inlined, so that its address
// never escapes and the compiler keeps it in registers (stores of decoded
// bytes could otherwise alias it).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "util/file_io.h"

// The largest read of the token bits: the decoder's whole input memory.
inline constexpr std::size_t BIT_INPUT_BLOCK_BYTES = 1 << 20;

struct bit_input {
    std::FILE* stream;
    file_offset start;      // file offset of the first token byte
    file_offset next_read;  // file offset of the next block
    std::uint8_t* block;
    bool at_end;            // the file has no bytes beyond the current block
    std::uint64_t in_file;  // token bytes the file holds, once at_end
};

struct bit_cursor {
    std::uint64_t buffer;       // the next `count` bits, from bit 63 down; the rest 0
    std::uint32_t count;
    const std::uint8_t* block;  // the current block and how far it is used
    std::size_t pos;
    std::size_t length;
    std::uint64_t loaded;       // bytes moved into the buffer, zero bytes past the end included
};

// Starts reading at `start`. Allocates the block ("malloc" on failure).
bit_cursor bit_input_open(bit_input& in, std::FILE* stream, file_offset start);
void bit_input_close(bit_input& in);

// Refills byte by byte across block boundaries and past the end.
bit_cursor bit_refill_slow(bit_cursor cursor, bit_input& in);

// After it at least 56 bits are buffered.
inline void bit_refill(bit_cursor& c, bit_input& in) {
    if (c.count >= 56) return;
    if (c.pos + 8 <= c.length) {
        std::uint64_t word;
        std::memcpy(&word, c.block + c.pos, sizeof word);
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
        // 1 to 7 whole bytes: count stays at most 63.
        const std::uint32_t bytes = (63 - c.count) >> 3;
        c.buffer |= (word >> (64 - 8 * bytes)) << (64 - c.count - 8 * bytes);
        c.count += 8 * bytes;
        c.pos += bytes;
        c.loaded += bytes;
        return;
    }
    c = bit_refill_slow(c, in);
}

// The next `bits` bits (1..32) without taking them; needs count >= bits.
inline std::uint32_t bit_peek(const bit_cursor& c, std::uint32_t bits) {
    return static_cast<std::uint32_t>(c.buffer >> (64 - bits));
}

inline void bit_skip(bit_cursor& c, std::uint32_t bits) {
    c.buffer <<= bits;
    c.count -= bits;
}

// Takes `bits` bits (0..32), refilling first when fewer are buffered.
inline std::uint32_t bit_take(bit_cursor& c, bit_input& in, std::uint32_t bits) {
    if (bits == 0) return 0;
    if (c.count < bits) bit_refill(c, in);
    const std::uint32_t value = bit_peek(c, bits);
    bit_skip(c, bits);
    return value;
}

// Whether the bits taken so far include any beyond the end of the file.
inline bool bit_overran(const bit_cursor& c, const bit_input& in) {
    return in.at_end && 8 * c.loaded - c.count > 8 * in.in_file;
}

// File offset of the first token byte the file lacks.
inline file_offset bit_missing_offset(const bit_input& in) {
    return in.start + static_cast<file_offset>(in.in_file);
}
