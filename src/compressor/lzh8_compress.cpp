#include "compressor/lzh8_compress.h"

#include <cstdlib>

#include "compressor/bit_writer.h"
#include "compressor/huffman.h"
#include "compressor/lzss.h"
#include "compressor/table_writer.h"
#include "format/lzh8_format.h"
#include "util/file_io.h"
#include "util/report.h"

namespace {

// Writes the header at offset 0 and returns the offset behind it. On a
// stream that cannot be positioned the words go out in order instead.
file_offset write_header(std::FILE* output, bool positioned, std::uint32_t length) {
    const bool short_form = length >= 1 && length <= LZH8_SHORT_SIZE_MAX;
    const std::uint32_t first = short_form ? (length << 8) | LZH8_TYPE : LZH8_TYPE;
    if (positioned)
        put_32_le_seek(first, 0, output);
    else
        put_32_le(first, output);
    if (short_form) return LZH8_SHORT_HEADER_BYTES;
    if (positioned)
        put_32_le_seek(length, LZH8_SHORT_HEADER_BYTES, output);
    else
        put_32_le(length, output);
    return LZH8_LONG_HEADER_BYTES;
}

// Tokenizes `buffer` (released here), then writes both table sections and
// the token bits behind the header.
void encode(std::uint8_t* buffer, std::uint32_t length, std::FILE* output, bool positioned, file_offset offset) {
    lzss_token* tokens = nullptr;
    std::int32_t count = 0;
    LZH8_LZSS_compress(buffer, static_cast<std::int32_t>(length), tokens, count);
    std::free(buffer);

    huff_code length_codes[512];
    huff_code displen_codes[32];
    // Large enough to keep off the stack.
    auto* out = static_cast<output_block*>(std::malloc(sizeof(output_block)));
    if (out == nullptr) report_call_failure("malloc");
    output_open(*out, output, positioned);
    LZH8_Huff_produce_encodings(tokens, count, length_codes, displen_codes, offset, *out);
    if (count < 1) {
        std::free(out);
        std::free(tokens);
        return;
    }

    bit_writer writer{0, 0};
    for (std::int32_t i = 0; i < count; ++i) {
        const lzss_token& token = tokens[i];
        const huff_code& code = length_codes[(token.kind != 0 ? LZH8_LITERALS : 0) + token.value];
        write_bits(*out, offset, writer, code.bits, code.length);
        if (token.kind == 0) continue;
        const std::int32_t width = bit_width_16(token.distance);
        write_bits(*out, offset, writer, displen_codes[width].bits, displen_codes[width].length);
        // The bits below the leading 1 of distance - 1; none for 0 and 1.
        if (token.distance > 1) write_bits(*out, offset, writer, token.distance, width - 1);
    }
    flush_bits(*out, offset, writer);
    output_flush(*out);
    std::free(out);
    std::free(tokens);
}

}  // namespace

void LZH8_compress(std::FILE* input, std::FILE* output, std::uint32_t length, bool positioned) {
    // The running offset is 64-bit: an incompressible input near 2 GiB gives
    // an output beyond 2^31 bytes.
    const file_offset offset = write_header(output, positioned, length);

    std::uint8_t* buffer = nullptr;
    if (length != 0) {
        buffer = static_cast<std::uint8_t*>(std::malloc(length));
        if (buffer == nullptr) report_call_failure("malloc");
    }
    get_bytes_seek(0, input, buffer, length);
    encode(buffer, length, output, positioned, offset);
}

void LZH8_compress_bytes(std::uint8_t* buffer, std::uint32_t length, std::FILE* output, bool positioned) {
    const file_offset offset = write_header(output, positioned, length);
    encode(buffer, length, output, positioned, offset);
}
