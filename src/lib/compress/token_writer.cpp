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

}  // namespace

bool write_token_bits(const lzss_token* tokens, std::int32_t count, const huff_code* length_codes,
                      const huff_code* displen_codes, output_sink& out, lzh8_error& error) {
    // Only the codes of symbols that occur are set; the others are copied
    // but never read.
    packed_code lengths[512];
    packed_code displens[17];
    for (int s = 0; s < 512; ++s) lengths[s] = packed(length_codes[s]);
    for (int d = 0; d < 17; ++d) displens[d] = packed(displen_codes[d]);
    word_packer p;
    for (std::int32_t i = 0; i < count; ++i) {
        const lzss_token& token = tokens[i];
        const packed_code& code = lengths[token_length_symbol(token)];
        if (!put(p, code.bits, code.length, out, error)) return false;
        if (token.kind == 0) continue;
        const auto width = static_cast<std::int32_t>(std::bit_width(token.distance));
        const packed_code& displen = displens[width];
        if (!put(p, displen.bits, displen.length, out, error)) return false;
        // The bits below the leading 1 of distance - 1; none for 0 and 1.
        if (width > 1 &&
            !put(p, token.distance & ((std::uint32_t{1} << (width - 1)) - 1), width - 1, out, error))
            return false;
    }
    if (p.pending > 0 && !output_store_32_be(out, static_cast<std::uint32_t>(p.bits << (32 - p.pending)), error))
        return false;
    return output_flush(out, error);
}
