#include "compressor/lzh8_compress.h"

#include <cstdlib>

#include "compressor/bit_writer.h"
#include "compressor/huffman.h"
#include "compressor/lzss.h"
#include "compressor/table_writer.h"
#include "format/lzh8_format.h"
#include "util/file_io.h"
#include "util/report.h"

void LZH8_compress(std::FILE* input, std::FILE* output, std::uint32_t length) {
    // The running offset is 64-bit: an incompressible input near 2 GiB gives
    // an output beyond 2^31 bytes.
    file_offset offset = 0;
    if (length >= 1 && length <= LZH8_SHORT_SIZE_MAX) {
        put_32_le_seek((length << 8) | LZH8_TYPE, 0, output);
        offset = LZH8_SHORT_HEADER_BYTES;
    } else {
        put_32_le_seek(LZH8_TYPE, 0, output);
        put_32_le_seek(length, LZH8_SHORT_HEADER_BYTES, output);
        offset = LZH8_LONG_HEADER_BYTES;
    }

    std::uint8_t* buffer = nullptr;
    if (length != 0) {
        buffer = static_cast<std::uint8_t*>(std::malloc(length));
        if (buffer == nullptr) report_call_failure("malloc");
    }
    get_bytes_seek(0, input, buffer, length);

    lzss_token* tokens = nullptr;
    std::int32_t count = 0;
    LZH8_LZSS_compress(buffer, static_cast<std::int32_t>(length), tokens, count);
    std::free(buffer);

    huff_code length_codes[512];
    huff_code displen_codes[32];
    // Large enough to keep off the stack.
    auto* out = static_cast<output_block*>(std::malloc(sizeof(output_block)));
    if (out == nullptr) report_call_failure("malloc");
    output_open(*out, output);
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
