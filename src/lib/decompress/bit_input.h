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

#include "lib/common/byte_order.h"
#include "lib/common/byte_stream.h"
#include "lib/common/tunables.h"
#include "lzh8.h"

struct bit_input {
    lzh8::byte_stream* stream;
    lzh8::file_offset start;      // stream offset of the first token byte
    lzh8::file_offset next_read;  // stream offset of the next block
    std::uint8_t* block;
    std::uint64_t before;    // token bytes in the blocks before the current one
    std::uint64_t phantom;   // zero bytes served past the end of the file
    std::uint64_t in_file;   // token bytes the file holds, once at_end
    // A read that failed (not the end of the data): recorded here, and the
    // bits from it on read as zero, so that the decoder reports it at its
    // next check of the input, before anything those bits would decide.
    bool failed;
    lzh8_error failure;
};

struct bit_cursor {
    // The next `count` bits from bit 63 down. The bits below them are either
    // 0 or the stream's own next bits, so filling them again with the same
    // bytes changes nothing.
    std::uint64_t buffer;
    std::uint32_t count;
    bool at_end;               // the file has no bytes beyond the current block
    const std::uint8_t* next;  // the next byte of the current block to load
    const std::uint8_t* end;   // the end of the current block's bytes
};

// Starts reading at `start` through `block`, BIT_INPUT_BLOCK_BYTES long,
// which the caller owns.
bit_cursor bit_input_open(bit_input& in, lzh8::byte_stream& stream, lzh8::file_offset start, std::uint8_t* block);

// Refills byte by byte across block boundaries and past the end.
bit_cursor bit_refill_slow(bit_cursor cursor, bit_input& in);

// Loads whole bytes behind the `held` bits of an MSB-first buffer, up to
// 56..63 bits, with no branch; needs 8 bytes readable at `next`. held is
// 8a + r (below 64), so 7 - a bytes arrive and 56 + r bits are then held,
// which the caller records. A buffer already holding 56 bits or more gains
// nothing new (the bits below `held` are the stream's own, loaded again).
// The one refill of both decoding loops.
inline void refill_whole_bytes(std::uint64_t& buffer, const std::uint8_t*& next, std::uint32_t held) {
    buffer |= load_64_be(next) >> held;
    next += 7 - (held >> 3);
}

// The refill above on a cursor; needs at least 8 bytes left in the block.
inline void bit_refill_unchecked(bit_cursor& c) {
    refill_whole_bytes(c.buffer, c.next, c.count);
    c.count |= 56;
}

// After it at least 56 bits are buffered.
inline void bit_refill(bit_cursor& c, bit_input& in) {
    if (c.count >= 56) return;
    if (c.end - c.next >= 8) {
        bit_refill_unchecked(c);
        return;
    }
    c = bit_refill_slow(c, in);
}

// The next `bits` bits (1..32) without taking them; needs count >= bits.
template <std::uint32_t Bits>
inline std::uint32_t bit_peek(const bit_cursor& c) {
    return static_cast<std::uint32_t>(c.buffer >> (64 - Bits));
}
inline std::uint32_t bit_peek(const bit_cursor& c, std::uint32_t bits) {
    return static_cast<std::uint32_t>(c.buffer >> (64 - bits));
}

// Drops `bits` bits (0..63). Only the low 6 bits of `bits` are used, so a
// caller may pass a word whose low byte holds the count.
inline void bit_skip(bit_cursor& c, std::uint32_t bits) {
    c.buffer <<= (bits & 63);
    c.count -= bits & 0xFF;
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
    if (!c.at_end) return false;
    const std::uint64_t loaded = in.before + static_cast<std::uint64_t>(c.next - in.block) + in.phantom;
    return 8 * loaded - c.count > 8 * in.in_file;
}

// Stream offset of the first token byte the stream lacks.
inline lzh8::file_offset bit_missing_offset(const bit_input& in) {
    return in.start + static_cast<lzh8::file_offset>(in.in_file);
}
