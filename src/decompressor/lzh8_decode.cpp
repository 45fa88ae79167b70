#include "decompressor/lzh8_decode.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "decompressor/bit_input.h"
#include "decompressor/decode_table.h"
#include "decompressor/fast_loop.h"
#include "decompressor/match_copy.h"
#include "format/lzh8_format.h"
#include "util/file_io.h"
#include "util/large_buffer.h"
#include "util/report.h"

namespace {

// Room behind the decoded bytes for the careful step's copies, done 8
// bytes at a time.
constexpr std::size_t COPY_SLACK = FAST_COPY_SLACK;
// How far ahead of the decoder the output's pages are made present, in one
// call each time (prefault_large_buffer): the faults of the first stores to
// 1 MiB of fresh pages took 0.72 ms here, as long as decoding 1 MiB of text,
// and the same pages made present in one call 0.50 ms. A stream that fails
// leaves at most this much more memory touched than it decoded.
constexpr std::size_t PREFAULT_BYTES = std::size_t{1} << 18;

// The fast loop's own lookups, besides the length table's.
struct fast_lookups {
    distance_lookup distances;
    std::uint16_t fixed[1 << LENGTH_ROOT_BITS];  // for guessed widths, when the stream has one
};

// The report a byte-at-a-time reader gives for the first byte it lacks: the
// support library's own, from reading that byte.
[[noreturn]] void fail_missing_byte(std::FILE* input, file_offset offset) {
    get_byte_seek(offset, input);
    report_check_failure("input changed while being read");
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
void read_entries(std::FILE* input, file_offset offset, std::uint16_t* entries, std::uint32_t taken,
                  const lzh8_table_format& format) {
    // Each entry comes from the 8 bytes that start with its first bit: 8
    // zero bytes behind the ones read keep those loads inside the array.
    std::uint8_t packed[(1023 * 9 + 7) / 8 + 8];
    const std::size_t needed = (static_cast<std::size_t>(taken) * static_cast<std::size_t>(format.entry_bits) + 7) / 8;
    const std::size_t got = get_bytes_upto_seek(offset, input, packed, needed);
    if (got < needed) fail_missing_byte(input, offset + static_cast<file_offset>(got));
    std::memset(packed + needed, 0, 8);
    const auto width = static_cast<std::uint32_t>(format.entry_bits);
    for (std::uint32_t i = 1, bit = 0; i <= taken; ++i, bit += width) {
        std::uint64_t word;
        std::memcpy(&word, packed + bit / 8, sizeof word);
        if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
        entries[i] = static_cast<std::uint16_t>((word << (bit % 8)) >> (64 - width));
    }
}

}  // namespace

void analyze_LZH8(std::FILE* input, std::FILE* output) {
    const std::uint32_t head = get_32_le_seek(0, input);
    if ((head & LZH8_TYPE_MASK) != LZH8_TYPE) report_check_failure("not LZH8");
    std::uint32_t size = head >> 8;
    file_offset header_bytes = LZH8_SHORT_HEADER_BYTES;
    if (size == 0) {
        size = get_32_le_seek(LZH8_SHORT_HEADER_BYTES, input);
        header_bytes = LZH8_LONG_HEADER_BYTES;
    }

    // Allocated before any table is read, so an impossible size fails here.
    // Nothing touches the bytes until they are decoded. On a 32-bit system
    // a size near 4 GiB plus the slack does not fit a size_t: it is as
    // impossible as any other size beyond the address space.
    if (std::uint64_t{size} > std::uint64_t{SIZE_MAX} - COPY_SLACK) {
        errno = ENOMEM;
        report_call_failure("malloc");
    }
    auto* out = static_cast<std::uint8_t*>(allocate_large_buffer(std::size_t{size} + COPY_SLACK));
    if (out == nullptr) report_call_failure("malloc");

    const std::uint64_t length_section = (std::uint64_t{get_16_le_seek(header_bytes, input)} + 1) * 4;
    auto* lengths = static_cast<std::uint16_t*>(std::malloc(1024 * sizeof(std::uint16_t)));
    if (lengths == nullptr) report_call_failure("malloc");
    const std::uint32_t length_taken = entries_in_section(length_section, LZH8_LENGTH_TABLE);
    read_entries(input, header_bytes + LZH8_LENGTH_TABLE.field_bytes, lengths, length_taken, LZH8_LENGTH_TABLE);

    const file_offset displen_start = header_bytes + static_cast<file_offset>(length_section);
    const std::uint64_t displen_section = (std::uint64_t{get_byte_seek(displen_start, input)} + 1) * 4;
    auto* displens = static_cast<std::uint16_t*>(std::malloc(64 * sizeof(std::uint16_t)));
    if (displens == nullptr) report_call_failure("malloc");
    const std::uint32_t displen_taken = entries_in_section(displen_section, LZH8_DISPLEN_TABLE);
    read_entries(input, displen_start + LZH8_DISPLEN_TABLE.field_bytes, displens, displen_taken, LZH8_DISPLEN_TABLE);

    if (size != 0) {
        auto* length_code = static_cast<decode_table*>(std::malloc(sizeof(decode_table)));
        auto* displen_code = static_cast<decode_table*>(std::malloc(sizeof(decode_table)));
        if (length_code == nullptr || displen_code == nullptr) report_call_failure("malloc");
        decode_table_build(*length_code, lengths, length_taken, LZH8_LENGTH_TABLE, LENGTH_ROOT_BITS, true);
        decode_table_build(*displen_code, displens, displen_taken, LZH8_DISPLEN_TABLE, DISPLEN_ROOT_BITS, false);
        auto* fast_only = static_cast<fast_lookups*>(std::malloc(sizeof(fast_lookups)));
        if (fast_only == nullptr) report_call_failure("malloc");
        distance_lookup_build(fast_only->distances, *displen_code);
        const std::uint32_t* const length_lookup = length_code->lookup;
        const std::uint32_t fixed_bits = decode_table_fixed_literal_bits(*length_code);
        if (fixed_bits != 0) decode_table_fixed_literals(*length_code, fixed_bits, fast_only->fixed);
        const fast_tables fast{length_lookup, fast_only->distances.entry, fixed_bits, fast_only->fixed};

        auto* block = static_cast<std::uint8_t*>(std::malloc(BIT_INPUT_BLOCK_BYTES));
        if (block == nullptr) report_call_failure("malloc");
        bit_input in;
        bit_cursor c = bit_input_open(in, input, displen_start + static_cast<file_offset>(displen_section), block);
        // A stream that took bits beyond the end of the file is short,
        // whatever else is wrong with it: the missing byte is reported
        // before any later failure, as a byte-at-a-time reader would.
        auto check_end = [&](const bit_cursor& at) {
            if (bit_overran(at, in)) fail_missing_byte(input, bit_missing_offset(in));
        };
        // The next byte to produce, and the end of the decoded size.
        std::uint8_t* dst = out;
        std::uint8_t* const end = out + size;
        // Where the fast loop must stop for the room its passes need, and
        // the end of the bytes whose pages are present.
        std::uint8_t* const fast_end = size > FAST_OUTPUT_MARGIN ? end - FAST_OUTPUT_MARGIN : out;
        std::uint8_t* present = out;
        while (dst < end) {
            if (dst >= present && present < end) {
                const std::size_t ahead = std::min<std::size_t>(PREFAULT_BYTES, static_cast<std::size_t>(end - present));
                prefault_large_buffer(present, ahead);
                present += ahead;
            }
            // Behind the first 65536 bytes every distance the lookups give
            // lies within the output, and the fast loop checks none.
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

            // The careful step: one refill, then up to four lookups of the
            // root width, which the refilled bits hold. Near the end a pair
            // may hold one literal too many: only the first code is taken
            // then, exactly as many bits as it needs.
            bit_refill(c, in);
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
            check_end(c);
            if (dst >= end || decode_is_literal(entry)) continue;

            std::int32_t symbol = -1;
            bit_skip(c, entry);
            if (entry & DECODE_SYMBOL)
                symbol = static_cast<std::int32_t>(decode_value(entry));
            else if (entry & DECODE_LONGER)
                symbol = decode_table_walk(*length_code, c, in, decode_value(entry));
            if (symbol < 0) {
                check_end(c);
                report_check_failure("corrupt length table");
            }
            if (symbol < LZH8_LITERALS) {  // a literal whose code is longer than the root path
                *dst++ = static_cast<std::uint8_t>(symbol);
                check_end(c);
                continue;
            }
            const std::uint32_t length = (static_cast<std::uint32_t>(symbol) & 0xFF) + LZH8_MIN_MATCH;
            bit_refill(c, in);
            const std::int32_t displen = decode_symbol<DISPLEN_ROOT_BITS>(*displen_code, c, in);
            if (displen < 0) {
                check_end(c);
                report_check_failure("corrupt displen table");
            }
            // Distance - 1 is the displen's leading 1 and its extra bits,
            // kept to 16 bits (a corrupt displen may exceed 16).
            std::uint32_t distance_minus_one = displen == 0 ? 0 : 1;
            if (displen >= 2) {
                const std::uint32_t extra = static_cast<std::uint32_t>(displen) - 1;
                distance_minus_one =
                    static_cast<std::uint32_t>(((std::uint64_t{1} << extra) | bit_take(c, in, extra)) & 0xFFFF);
            }
            check_end(c);
            const std::uint32_t distance = distance_minus_one + 1;
            if (distance > static_cast<std::uint64_t>(dst - out)) report_check_failure("distance beyond start of output");
            if (end - dst >= static_cast<std::ptrdiff_t>(LZH8_MAX_MATCH + FAR_COPY_REACH)) {
                copy_match_far(dst, distance, length);
                dst += length;
            } else {
                // A copy that would run past the decoded size is cut at it.
                const std::uint32_t left = static_cast<std::uint32_t>(end - dst);
                const std::uint32_t n = length < left ? length : left;
                copy_match(dst, distance, n);
                dst += n;
            }
        }
        std::free(block);
        std::free(fast_only);
        std::free(length_code);
        std::free(displen_code);
    }

    put_bytes(output, out, size);
    std::free(out);
    std::free(lengths);
    std::free(displens);
}
