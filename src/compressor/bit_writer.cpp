/*
 * Splits each value at word boundaries and carries the partly filled word from call to call in the
 * writer, so one flush_bits must follow the last write_bits or the tail is lost.
 */
#include "compressor/bit_writer.h"

#include "util/report.h"

void write_bits(output_block& out, file_offset& offset, bit_writer& writer, std::uint32_t value,
                std::int32_t count) {
    if (count > 32) report_check_failure("too many bits");
    std::int32_t done = 0;
    while (done < count) {
        if (writer.used == 32) {
            output_store_32_be(out, offset, writer.word);
            offset += 4;
            writer.word = 0;
            writer.used = 0;
        }
        std::int32_t take = count - done;
        // With 30 bits used, the 5-bit value 10110 puts 10 here and 110 at the top of the next
        // word.
        if (writer.used + take > 32) take = 32 - writer.used;
        // Shifted in 64 bits because take can be 32, a shift that is undefined on a 32-bit
        // operand.
        const std::uint64_t mask = (std::uint64_t{1} << take) - 1;
        const std::uint32_t chunk = static_cast<std::uint32_t>((value >> (count - done - take)) & mask);
        writer.word |= static_cast<std::uint32_t>(std::uint64_t{chunk} << (32 - writer.used - take));
        writer.used += take;
        done += take;
    }
}

void flush_bits(output_block& out, file_offset& offset, bit_writer& writer) {
    // Nothing is pending only if no bit was ever written: a full word waits here with used at 32.
    if (writer.used == 0) return;
    output_store_32_be(out, offset, writer.word);
    offset += 4;
}
