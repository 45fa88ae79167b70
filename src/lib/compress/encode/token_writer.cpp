#include "lib/compress/encode/token_writer.h"

#include "lib/compress/encode/bit_writer.h"

namespace {

// The codes, and the packer their bits go through.
struct token_bits {
    const huff_code* lengths;
    const huff_code* displens;
    bit_writer packer;
    output_sink& out;
    lzh8_error& error;

    bool literal(std::uint8_t byte) {
        const huff_code& code = lengths[byte];
        return append_bits(out, packer, code.bits, code.length, error);
    }
    bool reference(std::uint8_t length_minus_3, std::uint16_t distance_minus_1) {
        const huff_code& code = lengths[LZH8_LITERALS + length_minus_3];
        if (!append_bits(out, packer, code.bits, code.length, error)) return false;
        const std::int32_t width = bit_width_16(distance_minus_1);
        const huff_code& displen = displens[width];
        if (!append_bits(out, packer, displen.bits, displen.length, error)) return false;
        // The bits below the leading 1 of distance - 1; none for 0 and 1.
        return width <= 1 || append_bits(out, packer, distance_minus_1, width - 1, error);
    }
};

}  // namespace

bool write_token_bits(const token_stream& tokens, const huff_code* length_codes, const huff_code* displen_codes,
                      output_sink& out, lzh8_error& error) {
    // Only the codes of symbols that occur are set and read.
    token_bits bits{length_codes, displen_codes, {0, 0}, out, error};
    if (!token_stream_visit(tokens, bits)) return false;
    return flush_bits(out, bits.packer, error) && output_flush(out, error);
}
