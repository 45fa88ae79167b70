/*
 * Splits a value across 32-bit words, the unfinished word waiting in the writer between calls, so
 * flush_bits has to follow the last write_bits.
 */
#include "lib/compress/bit_writer.h"

#include "lib/common/error.h"

bool write_bits(output_sink& out, bit_writer& writer, std::uint32_t value, std::int32_t count, lzh8_error& error) {
    if (count > 32) return lzh8::fail_check(error, LZH8_E_INTERNAL, "too many bits");
    std::int32_t done = 0;
    while (done < count) {
        if (writer.used == 32) {
            if (!output_store_32_be(out, writer.word, error)) return false;
            writer.word = 0;
            writer.used = 0;
        }
        std::int32_t take = count - done;
        // With 28 bits used and count 8, this pass takes the value's upper 4 bits and the next,
        // after the store, its lower 4.
        if (writer.used + take > 32) take = 32 - writer.used;
        // take can be 32, a shift that a 32-bit 1 could not make.
        const std::uint64_t mask = (std::uint64_t{1} << take) - 1;
        const std::uint32_t chunk = static_cast<std::uint32_t>((value >> (count - done - take)) & mask);
        writer.word |= static_cast<std::uint32_t>(std::uint64_t{chunk} << (32 - writer.used - take));
        writer.used += take;
        done += take;
    }
    return true;
}

bool flush_bits(output_sink& out, bit_writer& writer, lzh8_error& error) {
    if (writer.used == 0) return true;
    return output_store_32_be(out, writer.word, error);
}
