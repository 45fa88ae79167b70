// The decoder's fast loop: while the input block and the output buffer
// both have room for a whole pass, it decodes what the lookups resolve
// (literals, match lengths and distances whose codes fit the root paths,
// distances within the output) without a bounds check or a branch on
// either end. Everything else is left untaken, from the same state, to the
// decoder's careful step.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lib/common/assert.h"
#include "lib/decompress/bit_input.h"
#include "lib/decompress/decode_table.h"
#include "lib/decompress/match_copy.h"
#include "lib/common/lzh8_format.h"
#include "lib/common/byte_order.h"
#include "lib/common/tunables.h"

// Its root widths and margins: lib/common/tunables.h.

struct fast_tables {
    const std::uint32_t* lengths;    // the length table's lookup, LENGTH_ROOT_BITS wide
    const std::uint64_t* distances;  // its distance lookup
    std::uint32_t fixed_bits;        // decode_table_fixed_literal_bits of the length table
    const std::uint16_t* fixed;      // decode_table_fixed_literals for fixed_bits, when not 0
    const std::uint64_t* tokens;     // its token_lookup (built when the stream has no guessed width)
};

namespace fast_detail {

// The cursor's bit state in locals. `count` holds the number of bits in
// its low byte only: taking an entry's bits subtracts the whole entry,
// whose low byte is its bit count, which saves the extraction on every
// code; the borrow into the upper bits never reaches the low byte, since
// no code takes more bits than are buffered.
struct bits {
    std::uint64_t buffer;
    std::uint32_t count;
    const std::uint8_t* next;

    // Loads whole bytes up to 56..63 bits, with no branch: 8 bytes must be
    // left at `next`.
    void refill() {
        const std::uint32_t held = count & 63;
        refill_whole_bytes(buffer, next, held);
        count = held | 56;
    }
    std::uint32_t peek_length() const { return static_cast<std::uint32_t>(buffer >> (64 - LENGTH_ROOT_BITS)); }
    void take(std::uint32_t entry) {
        LZH8_ASSERT((entry & 0xFF) <= (count & 0xFF));  // no code takes more bits than are buffered
        buffer <<= entry & 63;
        count -= entry;
    }
};

inline void store_literals(std::uint8_t* dst, std::uint32_t entry) {
    // Both literals of an entry in one store; a single literal's second
    // byte is overwritten by the next byte decoded, or lands in the slack.
    if constexpr (std::endian::native == std::endian::little) {
        const auto both = static_cast<std::uint16_t>(entry >> DECODE_VALUE_SHIFT);
        std::memcpy(dst, &both, sizeof both);
    } else {
        dst[0] = static_cast<std::uint8_t>(entry >> DECODE_VALUE_SHIFT);
        dst[1] = static_cast<std::uint8_t>(entry >> DECODE_SECOND_SHIFT);
    }
}

// How many passes can run before the margins need another look, for the
// loop of guessed literals, whose passes are short enough that two checks
// before each would count. A pass moves the input on by at most InPerPass
// bytes (7 a refill) and the output by at most OutPerPass, so every pass
// counted starts within both margins, as a check before it would find.
// 0 when none can.
template <std::size_t InPerPass, std::size_t OutPerPass>
inline std::size_t passes_within(const std::uint8_t* next, const std::uint8_t* in_end, const std::uint8_t* dst,
                                 const std::uint8_t* stop) {
    const std::ptrdiff_t in_room = in_end - next - FAST_INPUT_MARGIN;
    const std::ptrdiff_t out_room = stop - dst;
    if (in_room < 0 || out_room <= 0) return 0;
    const std::size_t by_input = static_cast<std::size_t>(in_room) / InPerPass + 1;
    const std::size_t by_output = (static_cast<std::size_t>(out_room) + OutPerPass - 1) / OutPerPass;
    return by_input < by_output ? by_input : by_output;
}
// The most a pass of guessed literals writes: the guesses taken before a
// failed one and one token.
inline constexpr std::size_t GUESS_PASS_OUTPUT = 6 + LZH8_MAX_MATCH;

inline void take_literals(bits& b, std::uint8_t*& dst, std::uint32_t entry) {
    store_literals(dst, entry);
    dst += decode_literal_count(entry);
    b.take(entry);
}

// The back-reference whose length code `entry` stands for: its distance
// from one lookup and one shift. False, with nothing taken, when the
// distance code is not in the lookup or (with CheckDistance) the distance
// reaches before the first byte. The buffer must hold the length code, the
// distance code and its extra bits: 11 + 8 + 15 bits (LENGTH_ROOT_BITS,
// DISTANCE_LOOKUP_BITS, LZH8_MOST_EXTRA_BITS).
template <bool CheckDistance>
[[gnu::always_inline]] inline bool take_match(bits& b, std::uint8_t*& dst, std::uint32_t entry, const std::uint8_t* out_start,
                       const std::uint64_t* distances) {
    const std::uint64_t after_length = b.buffer << (entry & 63);
    const std::uint64_t d = distances[after_length >> (64 - DISTANCE_LOOKUP_BITS)];
    if (d == 0) return false;
    const auto distance = static_cast<std::uint32_t>(after_length >> ((d >> DISTANCE_SHIFT_SHIFT) & 63)) +
                          static_cast<std::uint32_t>(d >> DISTANCE_ADD_SHIFT);
    if (CheckDistance && distance > static_cast<std::uint64_t>(dst - out_start)) return false;
    b.buffer = after_length << (d & 63);
    b.count -= entry;
    b.count -= static_cast<std::uint32_t>(d);
    const std::uint32_t length = (decode_value(entry) & 0xFF) + LZH8_MIN_MATCH;
    copy_match_far(dst, distance, length);
    dst += length;
    return true;
}

// One token by its token_lookup entry `u`, looked up at the buffer as it
// stands: a literal or two, or a whole back-reference, by the same steps
// and with no branch on which (a literal is a copy of 32 bytes from its
// own entry, a back-reference one from the output), or else a token of
// any other kind through the length table's lookup. False, with nothing
// taken, where that lookup or the distance lookup does not resolve the
// token, or (with CheckDistance) its distance reaches before the first
// byte; literals, whose distance counts as 16, are sent there too within
// the first 16 bytes. The buffer must hold 34 bits (take_match); after a
// token of another kind it is refilled. Writes up to FAR_COPY_REACH bytes
// past the token's end.
static_assert(FAR_COPY_REACH >= 32 - 1, "a literal token is a copy of 32 bytes that moves on by one");
template <bool CheckDistance>
[[gnu::always_inline]] inline bool take_token(bits& b, std::uint8_t*& dst, const std::uint64_t* entry_at,
                                              const std::uint8_t* out_start, const std::uint32_t* lengths,
                                              const std::uint64_t* distances) {
    const std::uint64_t u = *entry_at;
    if (u == TOKEN_OTHER) {
        const std::uint32_t entry = lengths[b.peek_length()];
        if ((entry & DECODE_SYMBOL) == 0) return false;
        if (!take_match<CheckDistance>(b, dst, entry, out_start, distances)) return false;
        b.refill();
        return true;
    }
    // 64 minus the bits taken (the fields above them are multiples of 64),
    // and the signed addend.
    const auto distance =
        static_cast<std::uint32_t>(b.buffer >> ((0u - static_cast<std::uint32_t>(u)) & 63)) +
        static_cast<std::uint32_t>(static_cast<std::int64_t>(u) >> TOKEN_ADD_SHIFT);
    if (CheckDistance && distance > static_cast<std::uint64_t>(dst - out_start)) return false;
    const auto length = static_cast<std::uint32_t>(u >> TOKEN_LENGTH_SHIFT) & 0x1FF;
    if (distance < 16) {
        // Runs and short periods, whose 16-byte steps would read bytes not
        // yet written; never a literal.
        copy_match_far(dst, distance, length);
    } else {
        // The source by a mask rather than a branch or a conditional (which
        // GCC turns into a branch here): the kinds alternate unpredictably.
        const std::uint8_t* from = dst - distance;
        const auto* const literals = reinterpret_cast<const std::uint8_t*>(entry_at) + TOKEN_LITERALS_OFFSET;
#if defined(__GNUC__) && defined(__x86_64__)
        // A conditional move, which GCC does not choose here by itself
        // (nor for a mask): 5 % fewer instructions on the binary records
        // (callgrind).
        asm("cmpl %[least], %k[length]\n\tcmovb %[literals], %[from]"
            : [from] "+r"(from)
            : [length] "r"(length), [literals] "r"(literals), [least] "i"(LZH8_MIN_MATCH)
            : "cc");
#else
        const std::uint64_t literal = 0 - static_cast<std::uint64_t>(length < LZH8_MIN_MATCH);
        const auto match_from = reinterpret_cast<std::uintptr_t>(from);
        from = reinterpret_cast<const std::uint8_t*>(match_from ^
                                                     ((match_from ^ reinterpret_cast<std::uintptr_t>(literals)) & literal));
#endif
        // 32 bytes whatever the length: nearly half the back-references of
        // the XML files of the benchmark corpora are longer than 16 bytes,
        // in no order a branch could learn. Measured against 16 bytes and
        // a loop (both builds interleaved in one process): 6 % less time on
        // 1 MiB of that XML, 1 to 2 % more on the binary records.
        std::memcpy(dst, from, 16);
        std::memcpy(dst + 16, from + 16, 16);
        for (std::uint32_t i = 32; i < length; i += 16) std::memcpy(dst + i, dst - distance + i, 16);
    }
    dst += length;
    b.take(static_cast<std::uint32_t>(u));
    return true;
}

// The passes of two tokens: as many as passes_within counts for the
// margins at a time, so that a pass checks neither end, then the count
// again. Ends where a token is not taken.
template <bool CheckDistance>
[[gnu::always_inline]] inline void token_passes(bits& b, std::uint8_t*& dst, const std::uint8_t* in_end,
                                                const std::uint8_t* stop, const std::uint8_t* out_start,
                                                const std::uint64_t* tokens, const std::uint32_t* lengths,
                                                const std::uint64_t* distances) {
    b.refill();
    const std::uint64_t* at = tokens + b.peek_length();
    for (std::size_t passes; (passes = passes_within<3 * 7, 2 * LZH8_MAX_MATCH>(b.next, in_end, dst, stop)) != 0;)
    for (; passes != 0; --passes) {
        [[maybe_unused]] const std::uint8_t* const pass_in = b.next;
        [[maybe_unused]] const std::uint8_t* const pass_out = dst;
        if (!take_token<CheckDistance>(b, dst, at, out_start, lengths, distances)) return;
        at = tokens + b.peek_length();
        if (!take_token<CheckDistance>(b, dst, at, out_start, lengths, distances)) return;
        at = tokens + b.peek_length();
        b.refill();
        // What passes_within counts on: a pass within its bounds.
        LZH8_ASSERT(b.next - pass_in <= 3 * 7 && dst - pass_out <= 2 * LZH8_MAX_MATCH);
    }
}

// The fast loop for streams whose codes nearly all are literals of
// t.fixed_bits bits (incompressible data): each pass guesses that the next
// Group codes are such literals, so that no lookup waits for the one
// before, and checks all the guesses at once by or-ing their entries. A
// pass takes Group * fixed_bits bits, at most 56. Where a guess fails, the
// guesses before it are taken and then one code as the length table says.
template <int Group, bool CheckDistance>
[[gnu::always_inline]] inline void fixed_literals(bits& b, std::uint8_t*& dst, const std::uint8_t* in_end,
                                                  const std::uint8_t* stop, const std::uint8_t* out_start,
                                                  const fast_tables& t) {
    const std::uint32_t width = t.fixed_bits;
    const std::uint16_t* const fixed = t.fixed;
    const std::uint32_t* const lengths = t.lengths;
    const int index_shift = 64 - static_cast<int>(width);
    [[maybe_unused]] const std::uint8_t* pass_in = b.next;
    [[maybe_unused]] const std::uint8_t* pass_out = dst;
    for (std::size_t passes; (passes = passes_within<14, GUESS_PASS_OUTPUT>(b.next, in_end, dst, stop)) != 0;)
    for (; passes != 0; --passes) {
        // What passes_within counts on: the pass before stayed within its
        // bounds (two refills, a token's output).
        LZH8_ASSERT(b.next - pass_in <= 14 && dst - pass_out <= static_cast<std::ptrdiff_t>(GUESS_PASS_OUTPUT));
        pass_in = b.next;
        pass_out = dst;
        b.refill();
        std::uint32_t guess[Group];
        std::uint32_t any_wrong = 0;
        for (int i = 0; i < Group; ++i) {
            guess[i] = fixed[(b.buffer << (static_cast<std::uint32_t>(i) * width)) >> index_shift];
            any_wrong |= guess[i];
        }
        if ((any_wrong & FIXED_NOT_LITERAL) == 0) {
            for (int i = 0; i < Group; ++i) dst[i] = static_cast<std::uint8_t>(guess[i]);
            dst += Group;
            b.take(static_cast<std::uint32_t>(Group) * width);
            continue;
        }
        int right = 0;
        while ((guess[right] & FIXED_NOT_LITERAL) == 0) dst[right] = static_cast<std::uint8_t>(guess[right]), ++right;
        dst += right;
        b.take(static_cast<std::uint32_t>(right) * width);
        b.refill();
        const std::uint32_t entry = lengths[b.peek_length()];
        if (decode_is_literal(entry)) {
            take_literals(b, dst, entry);
            continue;
        }
        if ((entry & DECODE_SYMBOL) == 0) return;
        if (!take_match<CheckDistance>(b, dst, entry, out_start, t.distances)) return;
    }
}

}  // namespace fast_detail

// Decodes from `cursor` into `dst` while the input block holds
// FAST_INPUT_MARGIN bytes and `dst` is below `stop`, which must leave
// FAST_OUTPUT_MARGIN bytes of the buffer behind it. With CheckDistance
// every distance is checked against the bytes before `dst` (out_start on);
// without, the caller guarantees that 65536 bytes lie behind `dst`. Always
// inlined, so that the cursor stays in registers.
template <bool CheckDistance>
[[gnu::always_inline]] inline void fast_decode(bit_cursor& cursor, std::uint8_t*& out_next, const std::uint8_t* stop,
                        const std::uint8_t* out_start, const fast_tables& t) {
    using namespace fast_detail;
    if (cursor.end - cursor.next < FAST_INPUT_MARGIN || out_next >= stop) return;
    // Locals, which stores to the output cannot alias.
    bits b{cursor.buffer, cursor.count, cursor.next};
    const std::uint8_t* const in_end = cursor.end;
    std::uint8_t* dst = out_next;
    // The tables' addresses in locals too: a store of a decoded byte could
    // alias `t`, and each would otherwise be loaded again after every copy.
    const std::uint32_t* const lengths = t.lengths;
    const std::uint64_t* const distances = t.distances;
    if (t.fixed_bits == 0) {
        // Two tokens a pass, with one refill: each of a literal or whole
        // kind takes at most TOKEN_MOST_BITS (22) bits of the 56 or more,
        // one of another kind at most 34 bits and refills after itself, so
        // that the second token finds 34 bits and the next lookup, made
        // before the refill whose bits land below the ones it reads, 11.
        // The lookups so form one chain (lookup, shift, lookup) with the
        // refills beside it. Up to three refills a pass, and two tokens
        // with the second one's overrun: the margins of tunables.h.
        static_assert(2 * TOKEN_MOST_BITS + LENGTH_ROOT_BITS <= 56);
        static_assert(TOKEN_MOST_BITS + LENGTH_ROOT_BITS + DISTANCE_LOOKUP_BITS + LZH8_MOST_EXTRA_BITS <= 56);
        token_passes<CheckDistance>(b, dst, in_end, stop, out_start, t.tokens, lengths, distances);
    } else {
        if (t.fixed_bits <= 8)
            fixed_literals<7, CheckDistance>(b, dst, in_end, stop, out_start, t);
        else
            fixed_literals<5, CheckDistance>(b, dst, in_end, stop, out_start, t);
    }
    // The margins held: every refill found 8 bytes, and every write,
    // overrun included, stayed within FAST_OUTPUT_MARGIN of `stop`.
    LZH8_ASSERT(in_end - b.next >= 8);
    LZH8_ASSERT(dst - stop < FAST_OUTPUT_MARGIN - FAR_COPY_REACH);
    cursor.buffer = b.buffer;
    cursor.count = b.count & 0xFF;
    cursor.next = b.next;
    out_next = dst;
}

// The fast loop from out_next on in a buffer whose byte out_start is the
// stream's first: distances are checked while they can reach before it,
// within the first LZH8_MAX_DISTANCE bytes, and not after. The one loop
// both decoders run.
[[gnu::always_inline]] inline void fast_decode_from(bit_cursor& cursor, std::uint8_t*& out_next, const std::uint8_t* stop,
                                                    const std::uint8_t* out_start, const fast_tables& t) {
    if (out_next - out_start < LZH8_MAX_DISTANCE) {
        const std::uint8_t* const checked =
            stop - out_start > LZH8_MAX_DISTANCE ? out_start + LZH8_MAX_DISTANCE : stop;
        fast_decode<true>(cursor, out_next, checked, out_start, t);
        if (out_next - out_start < LZH8_MAX_DISTANCE) return;
    }
    fast_decode<false>(cursor, out_next, stop, out_start, t);
}
