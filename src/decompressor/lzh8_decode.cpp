#include "decompressor/lzh8_decode.h"

#include <bit>
#include <cstddef>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "decompressor/bit_input.h"
#include "decompressor/decode_table.h"
#include "format/lzh8_format.h"
#include "util/file_io.h"
#include "util/large_buffer.h"
#include "util/report.h"

namespace {

// Root path widths of the lookups: long enough that nearly every code of a
// real stream resolves in one step, short enough to stay in L1.
constexpr std::uint32_t LENGTH_ROOT_BITS = 11;
constexpr std::uint32_t DISPLEN_ROOT_BITS = 8;
// Room behind the decoded bytes for copies done 8 bytes at a time.
constexpr std::size_t COPY_SLACK = 16;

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
    std::uint8_t packed[(1023 * 9 + 7) / 8];
    const std::size_t needed = (static_cast<std::size_t>(taken) * static_cast<std::size_t>(format.entry_bits) + 7) / 8;
    const std::size_t got = get_bytes_upto_seek(offset, input, packed, needed);
    if (got < needed) fail_missing_byte(input, offset + static_cast<file_offset>(got));
    std::uint64_t bit = 0;
    for (std::uint32_t i = 1; i <= taken; ++i) {
        std::uint32_t value = 0;
        for (int b = 0; b < format.entry_bits; ++b, ++bit)
            value = (value << 1) | ((packed[bit >> 3] >> (7 - (bit & 7))) & 1);
        entries[i] = static_cast<std::uint16_t>(value);
    }
}

// Copies n bytes from `distance` back, one after another in effect, so that
// a distance below n repeats the last `distance` bytes. Works 8 bytes at a
// time and may write up to 7 bytes past n (into bytes decoded later, or the
// slack behind the buffer).
inline void copy_match(std::uint8_t* out, std::uint32_t distance, std::uint32_t n) {
    const std::uint8_t* from = out - distance;
    if (distance >= 8) {
        // Each step reads only bytes already written.
        for (std::uint32_t i = 0; i < n; i += 8) std::memcpy(out + i, from + i, 8);
        return;
    }
    if (8 % distance == 0) {
        // Distances 1, 2 and 4 (runs, and the strict build's only way to
        // code a run, distance 2) repeat within one word: build it from the
        // last `distance` bytes and store it, without reading back what was
        // just written.
        std::uint64_t word = 0;
        if (distance == 1) {
            word = from[0] * 0x0101010101010101u;
        } else if (distance == 2) {
            std::uint16_t half;
            std::memcpy(&half, from, sizeof half);
            word = half * 0x0001000100010001u;
        } else {
            std::uint32_t quarter;
            std::memcpy(&quarter, from, sizeof quarter);
            word = quarter * 0x0000000100000001u;
        }
        for (std::uint32_t i = 0; i < n; i += 8) std::memcpy(out + i, &word, 8);
        return;
    }
    // Distances 3, 5, 6, 7: the first 8 bytes one at a time; from there the
    // bytes repeat with period `distance`, so an 8-byte step can copy from
    // `step` back, the smallest multiple of the distance that is at least 8:
    // that reads only bytes already written, all at or after out - distance.
    const std::uint32_t first = n < 8 ? n : 8;
    for (std::uint32_t i = 0; i < first; ++i) out[i] = from[i];
    const std::uint32_t step = (8 + distance - 1) / distance * distance;
    for (std::uint32_t i = 8; i < n; i += 8) std::memcpy(out + i, out + i - step, 8);
}

// Room that copy_match_far may write past the end of a copy.
constexpr std::uint32_t FAR_COPY_REACH = 32;

// copy_match for a copy that ends at least FAR_COPY_REACH bytes before the
// end of the buffer: the first 32 bytes go unconditionally, so that the
// short copies that dominate real streams take no loop branch.
inline void copy_match_far(std::uint8_t* out, std::uint32_t distance, std::uint32_t n) {
    const std::uint8_t* from = out - distance;
    if (distance >= 8) {
        std::memcpy(out, from, 8);
        std::memcpy(out + 8, from + 8, 8);
        std::memcpy(out + 16, from + 16, 8);
        std::memcpy(out + 24, from + 24, 8);
        for (std::uint32_t i = 32; i < n; i += 8) std::memcpy(out + i, from + i, 8);
    } else {
        copy_match(out, distance, n);
    }
}

// Room the fast loop needs ahead in the input block: three refills, the
// first two moving on by at most 7 bytes each and the third loading 8.
constexpr std::ptrdiff_t FAST_INPUT_MARGIN = 24;
// Room it needs ahead in the output: one pass makes up to 3 guessed and 8
// looked-up literals and one whole match with copy_match_far's overrun.
constexpr std::ptrdiff_t FAST_OUTPUT_MARGIN = 16 + LZH8_MAX_MATCH + FAR_COPY_REACH;

// Both literals of an entry in one store; a single literal's second byte is
// overwritten by the next byte decoded, or lands in the slack.
inline void store_literals(std::uint8_t* dst, std::uint32_t entry) {
    if constexpr (std::endian::native == std::endian::little) {
        const auto both = static_cast<std::uint16_t>(entry >> DECODE_VALUE_SHIFT);
        std::memcpy(dst, &both, sizeof both);
    } else {
        dst[0] = static_cast<std::uint8_t>(entry >> DECODE_VALUE_SHIFT);
        dst[1] = static_cast<std::uint8_t>(entry >> DECODE_SECOND_SHIFT);
    }
}

}  // namespace

// The decode loop is a chain of shifts and loads; on x86-64 processors with
// BMI2 (shifts by a register without flags) it runs about 5% faster, so a
// copy built for them is chosen at load time where the toolchain can.
#if defined(VORPACK_HAVE_TARGET_CLONES) && defined(__x86_64__) && !defined(__clang__) && \
    !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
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
        auto* distances = static_cast<distance_lookup*>(std::malloc(sizeof(distance_lookup)));
        if (distances == nullptr) report_call_failure("malloc");
        distance_lookup_build(*distances, *displen_code);
        const std::uint32_t* const length_lookup = length_code->lookup;
        const std::uint32_t* const distance_entry = distances->entry;
        const std::uint32_t fixed_bits = decode_table_fixed_literal_bits(*length_code);
        const std::uint32_t fixed_entry = DECODE_LITERAL | fixed_bits;
        constexpr std::uint32_t FIXED_MASK = DECODE_LITERAL | DECODE_PAIR | 0xFF;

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
        while (dst < end) {
            // The fast loop: while both margins hold, every refill loads
            // real bytes of the block, so no bit taken lies past the end of
            // the file, and no write can pass the slack. It takes only what
            // resolves in the lookups (literals, match lengths and distances
            // whose codes fit the root paths, distances within the output)
            // and leaves everything else, untaken, to the careful step
            // below, which decodes one code from the same state, reports
            // what is wrong in the order of a byte-at-a-time reader, and
            // hands back.
            while (c.end - c.next >= FAST_INPUT_MARGIN && end - dst >= FAST_OUTPUT_MARGIN) {
                bit_refill_unchecked(c);
                std::uint32_t entry = length_lookup[bit_peek<LENGTH_ROOT_BITS>(c)];
                if (fixed_bits != 0) {
                    // Nearly every code is a literal of fixed_bits bits: the
                    // next lookup is made as if this one were such a literal,
                    // so that it does not wait for this one's result; the
                    // guess is checked before it is used.
                    int literals = 0;
                    for (; literals < 4; ++literals) {
                        const std::uint32_t next =
                            length_lookup[static_cast<std::uint32_t>((c.buffer << fixed_bits) >> (64 - LENGTH_ROOT_BITS))];
                        if ((entry & FIXED_MASK) != fixed_entry) break;
                        *dst++ = static_cast<std::uint8_t>(entry >> DECODE_VALUE_SHIFT);
                        c.buffer <<= fixed_bits;
                        c.count -= fixed_bits;
                        entry = next;
                    }
                    if (literals == 4) continue;
                    // At least 23 bits remain: `entry` is still the one for
                    // the next code, and a refill leaves those bits alone.
                    bit_refill_unchecked(c);
                }
                // Four root lookups fit the refilled bits.
                int literals = 0;
                while ((entry & DECODE_LITERAL) != 0) {
                    store_literals(dst, entry);
                    dst += 1 + ((entry & DECODE_PAIR) != 0 ? 1 : 0);
                    bit_skip(c, entry);
                    if (++literals == 4) break;
                    entry = length_lookup[bit_peek<LENGTH_ROOT_BITS>(c)];
                }
                if (literals == 4) continue;
                if ((entry & DECODE_SYMBOL) == 0) break;  // a longer code, or a corrupt walk
                bit_refill_unchecked(c);
                const std::uint64_t after_length = c.buffer << (entry & 63);
                const std::uint32_t d = distance_entry[after_length >> 56];
                if (d == 0) break;  // a longer or corrupt displen code
                const std::uint32_t code_bits = d & 0xFF;
                const std::uint32_t extra = (d >> DISTANCE_EXTRA_SHIFT) & 0xFF;
                // The extra bits right after the code; none when extra is 0.
                const auto extra_value = static_cast<std::uint32_t>(((after_length << code_bits) >> 1) >> (63 - extra));
                const std::uint32_t distance = (d >> DISTANCE_BASE_SHIFT) + extra_value + 1;
                if (distance > static_cast<std::uint64_t>(dst - out)) break;
                bit_skip(c, (entry & 0xFF) + code_bits + extra);
                const std::uint32_t length = (decode_value(entry) & 0xFF) + LZH8_MIN_MATCH;
                copy_match_far(dst, distance, length);
                dst += length;
            }
            if (dst >= end) break;

            // The careful step: one refill, then up to four lookups of the
            // root width, which the refilled bits hold. Near the end a pair
            // may hold one literal too many: only the first code is taken
            // then, exactly as many bits as it needs.
            bit_refill(c, in);
            std::uint32_t entry = length_lookup[bit_peek<LENGTH_ROOT_BITS>(c)];
            for (int lookups = 0; (entry & DECODE_LITERAL) != 0 && lookups < 4 && dst < end; ++lookups) {
                dst[0] = static_cast<std::uint8_t>(entry >> DECODE_VALUE_SHIFT);
                if ((entry & DECODE_PAIR) != 0 && end - dst >= 2) {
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
            if (dst >= end || (entry & DECODE_LITERAL) != 0) continue;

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
        std::free(distances);
        std::free(length_code);
        std::free(displen_code);
    }

    put_bytes(output, out, size);
    std::free(out);
    std::free(lengths);
    std::free(displens);
}
