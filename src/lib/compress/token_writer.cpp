#include "lib/compress/token_writer.h"

#include <bit>

namespace {

// Fewer than 32 bits wait in `bits` (its low `pending` bits, oldest
// highest); a value of up to 32 bits joins them, and a full word leaves as
// soon as there is one. So the 64 bits never overflow.
struct word_packer {
    std::uint64_t bits = 0;
    std::int32_t pending = 0;
};

[[gnu::always_inline]] inline bool put(word_packer& p, std::uint32_t value, std::int32_t count, output_sink& out,
                                       lzh8_error& error) {
    p.bits = (p.bits << count) | value;
    p.pending += count;
    if (p.pending < 32) return true;
    p.pending -= 32;
    return output_store_32_be(out, static_cast<std::uint32_t>(p.bits >> p.pending), error);
}

// A code with its bits cut to its length, as the packer takes it.
struct packed_code {
    std::uint32_t bits;
    std::int32_t length;
};

packed_code packed(const huff_code& code) {
    const std::uint32_t mask = code.length >= 32 ? 0xFFFFFFFFu : (std::uint32_t{1} << code.length) - 1;
    return {code.bits & mask, code.length};
}

// The codes as the packer takes them, and the packer.
struct token_bits {
    packed_code lengths[LZH8_LENGTH_TABLE.symbols];
    packed_code displens[TOKEN_DISPLENS];
    word_packer packer;
    output_sink& out;
    lzh8_error& error;

    bool literal(std::uint8_t byte) {
        const packed_code& code = lengths[byte];
        return put(packer, code.bits, code.length, out, error);
    }
    bool reference(std::uint8_t length_minus_3, std::uint16_t distance_minus_1) {
        const packed_code& code = lengths[LZH8_LITERALS + length_minus_3];
        if (!put(packer, code.bits, code.length, out, error)) return false;
        const auto width = static_cast<std::int32_t>(std::bit_width(distance_minus_1));
        const packed_code& displen = displens[width];
        if (!put(packer, displen.bits, displen.length, out, error)) return false;
        // The bits below the leading 1 of distance - 1; none for 0 and 1.
        return width <= 1 ||
               put(packer, distance_minus_1 & ((std::uint32_t{1} << (width - 1)) - 1), width - 1, out, error);
    }
};

}  // namespace

bool write_token_bits(const token_stream& tokens, const huff_code* length_codes, const huff_code* displen_codes,
                      output_sink& out, lzh8_error& error) {
    // Only the codes of symbols that occur are set; the others are copied
    // but never read.
    token_bits bits{{}, {}, {}, out, error};
    for (int s = 0; s < LZH8_LENGTH_TABLE.symbols; ++s) bits.lengths[s] = packed(length_codes[s]);
    for (int d = 0; d < TOKEN_DISPLENS; ++d) bits.displens[d] = packed(displen_codes[d]);
    if (!token_stream_visit(tokens, bits)) return false;
    const word_packer& p = bits.packer;
    if (p.pending > 0 && !output_store_32_be(out, static_cast<std::uint32_t>(p.bits << (32 - p.pending)), error))
        return false;
    return output_flush(out, error);
}
