// The plain output stage: every table word, length field and token word is
// stored by its own positioned write, the LZH8 compression algorithm in its
// most direct form. Code construction and table layout are shared with the product,
// which keeps them in their plain form.
#include <cstdlib>
#include <cstring>

#include "lib/compress/encode/table_layout.h"
#include "lib/common/lzh8_format.h"
#include "model.h"
#include "programs/util/report.h"

namespace model {

// Appends the low `count` bits of value, most significant first, splitting them where a word fills
// up. With used = 30, count = 5 and value 10110, the first pass puts 10 into the last two bits;
// the second stores that word and puts 110 at the top of the next.
void write_bits(std::FILE* stream, file_offset& offset, bit_writer& writer, std::uint32_t value,
                std::int32_t count) {
    if (count > 32) report_check_failure("too many bits");
    std::int32_t done = 0;
    while (done < count) {
        // A full word waits here until another bit arrives, so the last one is stored by
        // flush_bits, even when exactly full.
        if (writer.used == 32) {
            put_32_be_seek(writer.word, offset, stream);
            offset += 4;
            writer.word = 0;
            writer.used = 0;
        }
        std::int32_t take = count - done;
        if (writer.used + take > 32) take = 32 - writer.used;
        // The mask is built in 64 bits because take can be 32, and shifting a 32-bit one that far
        // is undefined.
        const std::uint64_t mask = (std::uint64_t{1} << take) - 1;
        const std::uint64_t chunk = (value >> (count - done - take)) & mask;
        writer.word |= static_cast<std::uint32_t>(chunk << (32 - writer.used - take));
        writer.used += take;
        done += take;
    }
}

// Stores the pending word whole, its unused low bits zero, so offset stays a multiple of four
// bytes from where the writer began. The writer is not reset and must not be used again.
void flush_bits(std::FILE* stream, file_offset& offset, bit_writer& writer) {
    if (writer.used == 0) return;
    put_32_be_seek(writer.word, offset, stream);
    offset += 4;
}

void LZH8_Huff_produce_encodings(const lzss_token* tokens, std::int32_t count, huff_code* length_codes,
                                 huff_code* displen_codes, file_offset& offset, std::FILE* stream) {
    std::int32_t length_weight[1023];
    std::int32_t length_live[1023];
    huff_node length_nodes[1023];
    std::uint16_t length_table[1024];
    std::int32_t displen_weight[63];
    std::int32_t displen_live[63];
    huff_node displen_nodes[63];
    std::uint16_t displen_table[64];
    std::memset(length_weight, 0, sizeof length_weight);
    std::memset(displen_weight, 0, sizeof displen_weight);
    for (std::int32_t i = 0; i < count; ++i) {
        // Literals count as symbols 0 to 255, matches from 256 up, so both share one code.
        length_weight[tokens[i].kind * 256 + tokens[i].value] += 1;
        if (tokens[i].kind != 0) displen_weight[bit_width_16(tokens[i].distance)] += 1;
    }

    std::int32_t root = LZH8_Huff_build_tree(length_live, length_weight, length_nodes, 512);
    lzh8_error error;
    if (!LZH8_Huff_compute_prefix(length_nodes, root, length_codes, 0, 0, error)) report_error(error);
    std::memset(length_table, 0, sizeof length_table);
    std::int32_t entries = LZH8_Huff_flatten_tree(length_nodes, length_table, root, 7, error);
    if (entries < 0) report_error(error);
    file_offset start = offset;
    // Entries are stored from index 1; with none to store, a single zero word still gives the
    // section its length field.
    if (entries < 2) {
        put_32_be_seek(0, offset, stream);
        offset += 4;
    } else {
        // Sixteen bits start out as used, leaving a zero gap for the length field ahead of the
        // first entry.
        bit_writer writer{0, 16};
        for (std::int32_t i = 1; i < entries; ++i) write_bits(stream, offset, writer, length_table[i], 9);
        flush_bits(stream, offset, writer);
    }
    file_offset words = (offset - start) / 4;
    if (words > 65535) report_check_failure("length table too big");
    // The field can only be filled after the flush, which stores the word covering it. It holds
    // words minus one: 9 entries take 16 + 81 = 97 bits, so 4 words, stored as 3.
    put_16_le_seek(static_cast<std::uint32_t>(words - 1), start, stream);

    root = LZH8_Huff_build_tree(displen_live, displen_weight, displen_nodes, 32);
    if (!LZH8_Huff_compute_prefix(displen_nodes, root, displen_codes, 0, 0, error)) report_error(error);
    std::memset(displen_table, 0, sizeof displen_table);
    entries = LZH8_Huff_flatten_tree(displen_nodes, displen_table, root, 3, error);
    if (entries < 0) report_error(error);
    start = offset;
    if (entries < 2) {
        put_32_be_seek(0, offset, stream);
        offset += 4;
    } else {
        // Same scheme with a one-byte field: 7 entries take 8 + 35 = 43 bits, so 2 words, stored
        // as 1.
        bit_writer writer{0, 8};
        for (std::int32_t i = 1; i < entries; ++i) write_bits(stream, offset, writer, displen_table[i], 5);
        flush_bits(stream, offset, writer);
    }
    words = (offset - start) / 4;
    if (words > 255) report_check_failure("displen table too big");
    put_byte_seek(static_cast<std::uint32_t>(words - 1), start, stream);
}

namespace {

// Returns the offset where the tables begin. Length 0x1234 gives the word 0x123440. A zero size
// field tells the decoder to read the long form, so an empty input needs that form too.
file_offset write_header(std::FILE* output, std::uint32_t length) {
    if (length >= 1 && length <= 0xFFFFFF) {
        put_32_le_seek((length << 8) | 0x40, 0, output);
        return 4;
    }
    put_32_le_seek(0x40, 0, output);
    put_32_le_seek(length, 4, output);
    return 8;
}

// Takes over buffer and frees it once parsed, since the later steps need only the tokens. Both
// table sections are written even without tokens, because the decoder reads them for size 0 as
// well.
void encode(std::uint8_t* buffer, std::uint32_t length, std::FILE* output, file_offset offset) {
    lzss_token* tokens = nullptr;
    std::int32_t count = 0;
    model::LZH8_LZSS_compress(buffer, static_cast<std::int32_t>(length), tokens, count);
    std::free(buffer);

    huff_code length_codes[512];
    huff_code displen_codes[32];
    model::LZH8_Huff_produce_encodings(tokens, count, length_codes, displen_codes, offset, output);
    if (count < 1) {
        std::free(tokens);
        return;
    }
    bit_writer writer{0, 0};
    for (std::int32_t i = 0; i < count; ++i) {
        const lzss_token& token = tokens[i];
        const std::int32_t symbol = token.kind * 256 + token.value;
        write_bits(output, offset, writer, length_codes[symbol].bits, length_codes[symbol].length);
        if (token.kind != 0) {
            const std::uint16_t d = token.distance;
            const std::int32_t w = bit_width_16(d);
            write_bits(output, offset, writer, displen_codes[w].bits, displen_codes[w].length);
            // The width code already implies the leading one bit, so only the bits below it
            // follow: d = 5 (101) has width 3 and sends 01. The decoder starts from 1, rebuilds 5
            // and adds one for distance 6.
            if (d > 1) write_bits(output, offset, writer, d, w - 1);
        }
    }
    flush_bits(output, offset, writer);
    std::free(tokens);
}

}  // namespace

void LZH8_compress(std::FILE* input, std::FILE* output, std::uint32_t length) {
    const file_offset offset = write_header(output, length);
    std::uint8_t* buffer = nullptr;
    // malloc(0) may return null, which would pass for a failure, so an empty input keeps the null
    // buffer.
    if (length != 0) {
        buffer = static_cast<std::uint8_t*>(std::malloc(length));
        if (buffer == nullptr) report_call_failure("malloc");
    }
    get_bytes_seek(0, input, buffer, length);
    encode(buffer, length, output, offset);
}

void LZH8_compress_bytes(std::uint8_t* buffer, std::uint32_t length, std::FILE* output) {
    encode(buffer, length, output, write_header(output, length));
}

}  // namespace model
