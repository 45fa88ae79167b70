// The decoder's careful step: one code, or up to four literals, decoded
// with every check of a byte-at-a-time reader and in its order. Both
// decoders take it wherever the fast loop stops (near either end, codes
// longer than the lookups, distances that need a check), so that a stream
// fails in the same way, with the same code, whichever reads it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/common/lzh8_format.h"
#include "lib/common/tunables.h"
#include "lib/decompress/bit_input.h"
#include "lib/decompress/code_tables.h"
#include "lib/decompress/decode_table.h"
#include "lib/decompress/match_copy.h"

// What ended the decoding of the tokens.
enum class token_end {
    done,                 // the output holds the decoded size
    input_failed,         // a read failed; in.failure says how
    input_short,          // bits were taken beyond the end of the input
    corrupt_length_walk,  // a length code that leaves the table
    corrupt_displen_walk,
    distance_before_start,
};

// One code decoded by the careful step, with every check of a byte-at-a-
// time reader, in its order: before anything a code's bits decide, whether
// those bits were all there.
struct careful_step {
    const code_tables& work;
    bit_input& in;
    std::uint8_t* const out;
    std::uint8_t* const end;

    token_end input_state(const bit_cursor& c) const {
        if (in.failed) return token_end::input_failed;
        return bit_overran(c, in) ? token_end::input_short : token_end::done;
    }

    // Decodes up to four literals or one code; returns done to go on.
    token_end step(bit_cursor& c, std::uint8_t*& dst) const {
        // One refill, then up to four lookups of the root width, which the
        // refilled bits hold. Near the end a pair may hold one literal too
        // many: only the first code is taken then, exactly as many bits as
        // it needs.
        bit_refill(c, in);
        const std::uint32_t* const length_lookup = work.length_code.lookup;
        std::uint32_t entry = length_lookup[bit_peek<LENGTH_ROOT_BITS>(c)];
        for (int lookups = 0; decode_is_literal(entry) && lookups < 4 && dst < end; ++lookups) {
            dst[0] = static_cast<std::uint8_t>(entry >> DECODE_VALUE_SHIFT);
            if (decode_literal_count(entry) == 2 && end - dst >= 2) {
                dst[1] = static_cast<std::uint8_t>(entry >> DECODE_SECOND_SHIFT);
                dst += 2;
                bit_skip(c, entry);
            } else {
                dst += 1;
                bit_skip(c, decode_first_bits(entry));
            }
            entry = length_lookup[bit_peek<LENGTH_ROOT_BITS>(c)];
        }
        if (const token_end state = input_state(c); state != token_end::done) return state;
        if (dst >= end || decode_is_literal(entry)) return token_end::done;

        std::int32_t symbol = -1;
        bit_skip(c, entry);
        if (entry & DECODE_SYMBOL)
            symbol = static_cast<std::int32_t>(decode_value(entry));
        else if (entry & DECODE_LONGER)
            symbol = decode_table_walk(work.length_code, c, in, decode_value(entry));
        if (const token_end state = input_state(c); state != token_end::done) return state;
        if (symbol < 0) return token_end::corrupt_length_walk;
        if (symbol < LZH8_LITERALS) {  // a literal whose code is longer than the root path
            *dst++ = static_cast<std::uint8_t>(symbol);
            return token_end::done;
        }
        const std::uint32_t length = (static_cast<std::uint32_t>(symbol) & 0xFF) + LZH8_MIN_MATCH;
        bit_refill(c, in);
        const std::int32_t displen = decode_symbol<DISPLEN_ROOT_BITS>(work.displen_code, c, in);
        if (const token_end state = input_state(c); state != token_end::done) return state;
        if (displen < 0) return token_end::corrupt_displen_walk;
        // Distance - 1 is the displen's leading 1 and its extra bits, kept
        // to 16 bits (a corrupt displen may exceed 16).
        std::uint32_t distance_minus_one = displen == 0 ? 0 : 1;
        if (displen >= 2) {
            const std::uint32_t extra = static_cast<std::uint32_t>(displen) - 1;
            distance_minus_one =
                static_cast<std::uint32_t>(((std::uint64_t{1} << extra) | bit_take(c, in, extra)) & 0xFFFF);
        }
        if (const token_end state = input_state(c); state != token_end::done) return state;
        const std::uint32_t distance = distance_minus_one + 1;
        if (distance > static_cast<std::uint64_t>(dst - out)) return token_end::distance_before_start;
        const auto left = static_cast<std::size_t>(end - dst);
        if (left >= LZH8_MAX_MATCH + FAR_COPY_REACH) {
            copy_match_far(dst, distance, length);
            dst += length;
        } else {
            // A copy that would run past the decoded size is cut at it. The
            // buffer ends with the decoded size, so near it the copy goes
            // byte by byte rather than 8 bytes at a time past its end.
            const std::uint32_t n = length < left ? length : static_cast<std::uint32_t>(left);
            if (left >= std::size_t{n} + 8) {
                copy_match(dst, distance, n);
            } else {
                const std::uint8_t* const from = dst - distance;
                for (std::uint32_t i = 0; i < n; ++i) dst[i] = from[i];
            }
            dst += n;
        }
        return token_end::done;
    }
};

// The most input bytes one careful step can load: four literals of the
// root width, then a length code and a displen code each walked as far as
// its table reaches (a walk's child indices only grow, so it takes at most
// max_entries bits beyond the root) and the extra bits; then 8 bytes for
// the first refill, which may move the cursor a whole buffer on while it
// takes nothing, and 8 that every refill must find readable. A streaming
// caller that has this many bytes ahead of the cursor can never see the
// step run short.
inline constexpr std::size_t CAREFUL_STEP_MOST_BYTES =
    (5 * LENGTH_ROOT_BITS + LZH8_LENGTH_TABLE.max_entries + DISPLEN_ROOT_BITS + LZH8_DISPLEN_TABLE.max_entries +
     LZH8_MOST_EXTRA_BITS + 7) / 8 + 16;
