#include "lib/compress/encode/token_writer.h"

#include "lib/compress/encode/bit_writer.h"

bool write_token_bits(const token_stream& tokens, const huff_code* length_codes, const huff_code* displen_codes,
                      output_sink& out, lzh8_error& error) {
    // The groups are read here rather than through token_stream_visit, so
    // that the packer stays in registers: the loop runs once per token.
    // Only the codes of symbols that occur are set and read.
    bit_writer packer{0, 0};
    const std::uint8_t* p = tokens.bytes;
    for (std::int32_t left = tokens.count; left > 0; left -= TOKEN_GROUP) {
        std::uint32_t flags = *p++;
        const std::int32_t in_group = left < TOKEN_GROUP ? left : TOKEN_GROUP;
        for (std::int32_t i = 0; i < in_group; ++i, flags >>= 1) {
            if ((flags & 1) == 0) {
                const huff_code& code = length_codes[*p++];
                if (!append_bits(out, packer, code.bits, code.length, error)) return false;
                continue;
            }
            const huff_code& code = length_codes[LZH8_LITERALS + p[0]];
            const auto distance_minus_1 = static_cast<std::uint16_t>(p[1] | (p[2] << 8));
            p += 3;
            const std::int32_t width = bit_width_16(distance_minus_1);
            const huff_code& displen = displen_codes[width];
            // The length code, the displen code and the bits below the
            // leading 1 of distance - 1 (none for 0 and 1): at most 31 + 31
            // + 15 bits, in two appends of at most 32.
            if (!append_bits(out, packer, code.bits, code.length, error)) return false;
            if (!append_bits(out, packer, displen.bits, displen.length, error)) return false;
            if (width > 1 && !append_bits(out, packer, distance_minus_1, width - 1, error)) return false;
        }
    }
    // A copy: the packer's own address never escapes the loop.
    bit_writer last = packer;
    return flush_bits(out, last, error) && output_flush(out, error);
}
