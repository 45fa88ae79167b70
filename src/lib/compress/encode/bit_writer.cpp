/*
 * Puts the count check in front of append_bits, whose 64-bit shifts rely on at most 32 new bits,
 * and stores the unfinished word at the end.
 */
#include "lib/compress/encode/bit_writer.h"

#include "lib/common/error.h"

bool write_bits(output_sink& out, bit_writer& writer, std::uint32_t value, std::int32_t count, lzh8_error& error) {
    if (count > 32) return lzh8::fail_check(error, LZH8_E_INTERNAL, "too many bits");
    return append_bits(out, writer, value, count, error);
}

bool flush_bits(output_sink& out, bit_writer& writer, lzh8_error& error) {
    if (writer.used == 0) return true;
    return output_store_32_be(out, last_word(writer), error);
}
