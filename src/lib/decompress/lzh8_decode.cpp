#include "lib/decompress/lzh8_decode.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "lib/decompress/bit_input.h"
#include "lib/decompress/decode_table.h"
#include "lib/decompress/fast_loop.h"
#include "lib/decompress/match_copy.h"
#include "lib/common/lzh8_format.h"
#include "lib/common/byte_order.h"
#include "lib/common/error.h"
#include "lib/common/file_io.h"
#include "lib/common/large_buffer.h"

namespace {

// Everything the decoder works in besides the output, in one allocation:
// both tables as read, their lookups, the fast loop's own lookups and the
// input block.
struct workspace {
    std::uint8_t block[BIT_INPUT_BLOCK_BYTES];
    decode_table length_code;
    distance_lookup distances;
    token_lookup tokens;
    std::uint16_t fixed[1 << LENGTH_ROOT_BITS];  // for guessed widths, when the stream has one
    decode_table displen_code;
    // Entries 1..max_entries as read; entry 0 is unused.
    std::uint16_t lengths[LZH8_LENGTH_TABLE.max_entries + 1];
    std::uint16_t displens[LZH8_DISPLEN_TABLE.max_entries + 1];
};

bool fits_in_memory(std::uint64_t bytes) { return bytes <= std::numeric_limits<std::size_t>::max(); }

struct free_deleter {
    void operator()(void* p) const { std::free(p); }
};

// The report a byte-at-a-time reader gives for the first byte it lacks: the
// checked read's own, from reading that byte.
bool fail_missing_byte(lzh8::byte_stream& input, lzh8::file_offset offset, lzh8_error& error) {
    std::uint8_t byte = 0;
    if (!lzh8::get_byte_seek(offset, input, byte, error)) return false;
    return lzh8::fail_check(error, LZH8_E_INTERNAL, "input changed while being read");
}

// Whole entries that a section of `section_bytes` holds behind its length
// field, up to the table's capacity.
std::uint32_t entries_in_section(std::uint64_t section_bytes, const lzh8_table_format& format) {
    const std::uint64_t whole = 8 * (section_bytes - static_cast<std::uint64_t>(format.field_bytes)) /
                                static_cast<std::uint64_t>(format.entry_bits);
    const std::uint64_t capacity = static_cast<std::uint64_t>(format.max_entries);
    return static_cast<std::uint32_t>(whole < capacity ? whole : capacity);
}

// Reads entries 1..taken of a table stored from `offset` on, in one read of
// exactly the bytes they occupy.
bool read_entries(lzh8::byte_stream& input, lzh8::file_offset offset, std::uint16_t* entries, std::uint32_t taken,
                  const lzh8_table_format& format, lzh8_error& error) {
    // Each entry comes from the 8 bytes that start with its first bit: 8
    // zero bytes behind the ones read keep those loads inside the array.
    constexpr std::size_t most_bits = std::size_t{LZH8_LENGTH_TABLE.max_entries} * LZH8_LENGTH_TABLE.entry_bits;
    static_assert(most_bits >= std::size_t{LZH8_DISPLEN_TABLE.max_entries} * LZH8_DISPLEN_TABLE.entry_bits);
    std::uint8_t packed[(most_bits + 7) / 8 + 8];
    const std::size_t needed = (static_cast<std::size_t>(taken) * static_cast<std::size_t>(format.entry_bits) + 7) / 8;
    std::size_t got = 0;
    if (!lzh8::get_bytes_upto_seek(offset, input, packed, needed, got, error)) return false;
    if (got < needed) return fail_missing_byte(input, offset + static_cast<lzh8::file_offset>(got), error);
    std::memset(packed + needed, 0, 8);
    const auto width = static_cast<std::uint32_t>(format.entry_bits);
    for (std::uint32_t i = 1, bit = 0; i <= taken; ++i, bit += width) {
        const std::uint64_t word = load_64_be(packed + bit / 8);
        entries[i] = static_cast<std::uint16_t>((word << (bit % 8)) >> (64 - width));
    }
    return true;
}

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
    const workspace& work;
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

// Decodes the token bits from `start` on into out[0 .. size); when done,
// `bits_taken` is the number of token bits the tokens took.
token_end decode_tokens(lzh8::byte_stream& input, lzh8::file_offset start, workspace& work, std::uint32_t length_taken,
                        std::uint32_t displen_taken, std::uint8_t* out, std::uint32_t size, bool prefault,
                        bit_input& in, std::uint64_t& bits_taken) {
    decode_table_build(work.length_code, work.lengths, length_taken, LZH8_LENGTH_TABLE, LENGTH_ROOT_BITS, true);
    decode_table_build(work.displen_code, work.displens, displen_taken, LZH8_DISPLEN_TABLE, DISPLEN_ROOT_BITS, false);
    distance_lookup_build(work.distances, work.displen_code);
    const std::uint32_t fixed_bits = decode_table_fixed_literal_bits(work.length_code);
    if (fixed_bits != 0) decode_table_fixed_literals(work.length_code, fixed_bits, work.fixed);
    // The token lookup serves the fast loop alone, which guessed widths and
    // sizes within its margin leave out.
    if (fixed_bits == 0 && size > FAST_OUTPUT_MARGIN) token_lookup_build(work.tokens, work.length_code, work.displen_code);
    const fast_tables fast{work.length_code.lookup, work.distances.entry, fixed_bits, work.fixed, work.tokens.entry};

    bit_cursor c = bit_input_open(in, input, start, work.block);
    // The next byte to produce, and the end of the decoded size.
    std::uint8_t* dst = out;
    std::uint8_t* const end = out + size;
    const careful_step careful{work, in, out, end};
    // Where the fast loop must stop for the room its passes need, and the
    // end of the bytes whose pages are present.
    std::uint8_t* const fast_end = size > FAST_OUTPUT_MARGIN ? end - FAST_OUTPUT_MARGIN : out;
    std::uint8_t* present = prefault ? out : end;
    while (dst < end) {
        if (dst >= present && present < end) {
            const std::size_t ahead = std::min<std::size_t>(PREFAULT_BYTES, static_cast<std::size_t>(end - present));
            prefault_large_buffer(present, ahead);
            present += ahead;
        }
        // Behind the first 65536 bytes every distance the lookups give lies
        // within the output, and the fast loop checks none.
        std::uint8_t* const stop = std::min(fast_end, present);
        if (dst - out < LZH8_MAX_DISTANCE) {
            fast_decode<true>(c, dst, std::min(stop, out + std::min<std::size_t>(size, LZH8_MAX_DISTANCE)), out, fast);
            if (dst - out >= LZH8_MAX_DISTANCE) fast_decode<false>(c, dst, stop, out, fast);
        } else {
            fast_decode<false>(c, dst, stop, out, fast);
        }
        if (dst >= end) break;
        // Stopped only at the end of the present pages: go on fast.
        if (dst >= present && present < end && c.end - c.next >= FAST_INPUT_MARGIN) continue;
        if (const token_end state = careful.step(c, dst); state != token_end::done) return state;
    }
    // Every byte loaded into the buffer, less the bits it still holds.
    bits_taken = 8 * (in.before + static_cast<std::uint64_t>(c.next - in.block) + in.phantom) - c.count;
    return token_end::done;
}

}  // namespace

// The header is the decoder's first step, and its failures are the
// decoder's: they name analyze_LZH8 wherever the header is read alone.
bool read_stream_header(lzh8::byte_stream& input, stream_header& header, lzh8_error& error) {
    std::uint32_t head = 0;
    if (!lzh8::get_32_le_seek(0, input, head, error)) return false;
    if ((head & LZH8_TYPE_MASK) != LZH8_TYPE)
        return lzh8::fail_check(error, LZH8_E_NOT_LZH8, "not LZH8", __builtin_FILE(), __builtin_LINE(), "analyze_LZH8");
    header.size = head >> 8;
    header.length = LZH8_SHORT_HEADER_BYTES;
    if (header.size == 0) {
        if (!lzh8::get_32_le_seek(LZH8_SHORT_HEADER_BYTES, input, header.size, error)) return false;
        header.length = LZH8_LONG_HEADER_BYTES;
    }
    return true;
}

bool analyze_LZH8(lzh8::byte_stream& input, decode_destination& destination, lzh8_error& error) {
    stream_header header{};
    if (!read_stream_header(input, header, error)) return false;
    const std::uint32_t size = header.size;

    // The output, before any table is read, so that an impossible size fails
    // here. Nothing touches the bytes until they are decoded. On a 32-bit
    // system a size near 4 GiB is as impossible as any other size beyond
    // the address space.
    std::unique_ptr<std::uint8_t, free_deleter> owned;
    std::uint8_t* out = destination.buffer;
    if (out != nullptr) {
        if (destination.capacity < size) return lzh8::fail_check(error, LZH8_E_OUTPUT_TOO_SMALL, "output buffer too small");
    } else {
        if (!fits_in_memory(size)) return lzh8::fail_call(error, LZH8_E_NO_MEMORY, "malloc", ENOMEM);
        owned.reset(static_cast<std::uint8_t*>(allocate_large_buffer(size != 0 ? size : 1)));
        if (owned == nullptr) return lzh8::fail_call(error, LZH8_E_NO_MEMORY, "malloc", ENOMEM);
        out = owned.get();
    }

    std::uint16_t length_field = 0;
    if (!lzh8::get_16_le_seek(header.length, input, length_field, error)) return false;
    const std::uint64_t length_section = (std::uint64_t{length_field} + 1) * 4;
    const std::unique_ptr<workspace, free_deleter> work(static_cast<workspace*>(std::malloc(sizeof(workspace))));
    if (work == nullptr) return lzh8::fail_call(error, LZH8_E_NO_MEMORY, "malloc", ENOMEM);
    const std::uint32_t length_taken = entries_in_section(length_section, LZH8_LENGTH_TABLE);
    if (!read_entries(input, header.length + LZH8_LENGTH_TABLE.field_bytes, work->lengths, length_taken,
                      LZH8_LENGTH_TABLE, error))
        return false;

    const lzh8::file_offset displen_start = header.length + static_cast<lzh8::file_offset>(length_section);
    std::uint8_t displen_field = 0;
    if (!lzh8::get_byte_seek(displen_start, input, displen_field, error)) return false;
    const std::uint64_t displen_section = (std::uint64_t{displen_field} + 1) * 4;
    const std::uint32_t displen_taken = entries_in_section(displen_section, LZH8_DISPLEN_TABLE);
    if (!read_entries(input, displen_start + LZH8_DISPLEN_TABLE.field_bytes, work->displens, displen_taken,
                      LZH8_DISPLEN_TABLE, error))
        return false;

    const lzh8::file_offset tokens = displen_start + static_cast<lzh8::file_offset>(displen_section);
    std::uint64_t token_bits = 0;
    if (size != 0) {
        bit_input in;
        switch (decode_tokens(input, tokens, *work, length_taken, displen_taken, out, size, owned != nullptr, in,
                              token_bits)) {
        case token_end::done:
            break;
        case token_end::input_failed:
            error = in.failure;
            return false;
        case token_end::input_short:
            // A stream that took bits beyond the end of the input is short,
            // whatever else is wrong with it: the missing byte is reported
            // before any later failure, as a byte-at-a-time reader would.
            return fail_missing_byte(input, bit_missing_offset(in), error);
        case token_end::corrupt_length_walk:
            return lzh8::fail_check(error, LZH8_E_CORRUPT, "corrupt length table");
        case token_end::corrupt_displen_walk:
            return lzh8::fail_check(error, LZH8_E_CORRUPT, "corrupt displen table");
        case token_end::distance_before_start:
            return lzh8::fail_check(error, LZH8_E_CORRUPT, "distance beyond start of output");
        }
    }

    destination.decoded = size;
    destination.stream_length = static_cast<std::uint64_t>(tokens) + (token_bits + 31) / 32 * 4;
    if (owned != nullptr) return lzh8::put_bytes(*destination.stream, out, size, error);
    return true;
}
