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
#include "lib/decompress/careful_step.h"
#include "lib/decompress/code_tables.h"
#include "lib/decompress/fast_loop.h"
#include "lib/common/lzh8_format.h"
#include "lib/common/byte_order.h"
#include "lib/common/error.h"
#include "lib/common/file_io.h"
#include "lib/platform/large_buffer.h"
#include "lib/common/malloc_ptr.h"

namespace {

// Everything the decoder works in besides the output, in one allocation:
// the code tables and the input block.
struct workspace {
    std::uint8_t block[BIT_INPUT_BLOCK_BYTES];
    code_tables tables;
};

bool fits_in_memory(std::uint64_t bytes) { return bytes <= std::numeric_limits<std::size_t>::max(); }

// The report a byte-at-a-time reader gives for the first byte it lacks: the
// checked read's own, from reading that byte.
bool fail_missing_byte(lzh8::byte_stream& input, lzh8::file_offset offset, lzh8_error& error) {
    std::uint8_t byte = 0;
    if (!lzh8::get_byte_seek(offset, input, byte, error)) return false;
    return lzh8::fail_check(error, LZH8_E_INTERNAL, "input changed while being read");
}

// Reads entries 1..taken of a table stored from `offset` on, in one read of
// exactly the bytes they occupy.
bool read_entries(lzh8::byte_stream& input, lzh8::file_offset offset, std::uint16_t* entries, std::uint32_t taken,
                  const lzh8_table_format& format, lzh8_error& error) {
    std::uint8_t packed[MOST_ENTRY_BYTES];
    const std::size_t needed = entry_bytes(taken, format);
    std::size_t got = 0;
    if (!lzh8::get_bytes_upto_seek(offset, input, packed, needed, got, error)) return false;
    if (got < needed) return fail_missing_byte(input, offset + static_cast<lzh8::file_offset>(got), error);
    unpack_entries(packed, entries, taken, format);
    return true;
}

// Decodes the token bits from `start` on into out[0 .. size); when done,
// `bits_taken` is the number of token bits the tokens took.
token_end decode_tokens(lzh8::byte_stream& input, lzh8::file_offset start, workspace& work, std::uint32_t length_taken,
                        std::uint32_t displen_taken, std::uint8_t* out, std::uint32_t size, bool prefault,
                        bit_input& in, std::uint64_t& bits_taken) {
    const fast_tables fast = code_tables_build(work.tables, length_taken, displen_taken, size > FAST_OUTPUT_MARGIN);

    bit_cursor c = bit_input_open(in, input, start, work.block);
    // The next byte to produce, and the end of the decoded size.
    std::uint8_t* dst = out;
    std::uint8_t* const end = out + size;
    const careful_step careful{work.tables, in, out, end};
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
        fast_decode_from(c, dst, std::min(fast_end, present), out, fast);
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
    large_buffer_ptr<std::uint8_t> owned;
    std::uint8_t* out = destination.buffer;
    if (out != nullptr) {
        if (destination.capacity < size) return lzh8::fail_check(error, LZH8_E_OUTPUT_TOO_SMALL, "output buffer too small");
    } else {
        if (!fits_in_memory(size)) return lzh8::fail_call(error, LZH8_E_NO_MEMORY, "malloc", ENOMEM);
        owned = allocate_large_array<std::uint8_t>(size);
        if (owned == nullptr) return lzh8::fail_call(error, LZH8_E_NO_MEMORY, "malloc", ENOMEM);
        out = owned.get();
    }

    std::uint16_t length_field = 0;
    if (!lzh8::get_16_le_seek(header.length, input, length_field, error)) return false;
    const std::uint64_t length_section = (std::uint64_t{length_field} + 1) * 4;
    const std::unique_ptr<workspace, free_deleter> work(static_cast<workspace*>(std::malloc(sizeof(workspace))));
    if (work == nullptr) return lzh8::fail_call(error, LZH8_E_NO_MEMORY, "malloc", ENOMEM);
    const std::uint32_t length_taken = entries_in_section(length_section, LZH8_LENGTH_TABLE);
    if (!read_entries(input, header.length + LZH8_LENGTH_TABLE.field_bytes, work->tables.lengths, length_taken,
                      LZH8_LENGTH_TABLE, error))
        return false;

    const lzh8::file_offset displen_start = header.length + static_cast<lzh8::file_offset>(length_section);
    std::uint8_t displen_field = 0;
    if (!lzh8::get_byte_seek(displen_start, input, displen_field, error)) return false;
    const std::uint64_t displen_section = (std::uint64_t{displen_field} + 1) * 4;
    const std::uint32_t displen_taken = entries_in_section(displen_section, LZH8_DISPLEN_TABLE);
    if (!read_entries(input, displen_start + LZH8_DISPLEN_TABLE.field_bytes, work->tables.displens, displen_taken,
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
