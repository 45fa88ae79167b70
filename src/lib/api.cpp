// The C entry points: argument checks, options, and the failure copied out
// to the caller. The codec itself works on byte streams; here they are
// memory.
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <limits>

#include "lib/common/byte_stream.h"
#include "lib/common/error.h"
#include "lib/common/lzh8_format.h"
#define LZH8_BOTH_FORMS  // both compress entries: see lzh8_compress.h
#include "lib/compress/lzh8_compress.h"
#include "lib/decompress/lzh8_decode.h"
#include "lib/decompress/stream_decoder.h"
#include "lzh8.h"

namespace {

// Copies a failure to the caller's record, when there is one, and returns
// its code.
int finish(const lzh8_error& failure, lzh8_error* error) {
    if (error != nullptr) *error = failure;
    return failure.code;
}

int succeed(lzh8_error* error) {
    if (error != nullptr) lzh8::clear_error(*error);
    return LZH8_OK;
}

int invalid(const char* what, lzh8_error* error, const char* function = __builtin_FUNCTION()) {
    lzh8_error failure;
    lzh8::fail_check(failure, LZH8_E_INVALID_ARGUMENT, what, __builtin_FILE(), __builtin_LINE(), function);
    return finish(failure, error);
}

// What both size queries do first: their arguments checked (a failure
// named after the query) and the stream's header read.
int read_announced(const void* in, size_t in_size, const size_t* decoded_size, stream_header& header,
                   lzh8_error* error, const char* function = __builtin_FUNCTION()) {
    if (in == nullptr && in_size != 0) return invalid("no input", error, function);
    if (decoded_size == nullptr) return invalid("no place for the decoded size", error, function);
    lzh8::memory_stream stream = lzh8::memory_stream::for_reading(in, in_size);
    lzh8_error failure;
    lzh8::clear_error(failure);
    if (!read_stream_header(stream, header, failure)) return finish(failure, error);
    return LZH8_OK;
}

// The most bytes that a stream of `in_size` bytes whose header takes
// `header_bytes` can decode to; every stream the decoder accepts stays
// within it, and for each in_size one stream reaches it.
//
// A stream that decodes anything holds, after its header, a length table
// of at least 2 words: the root and both its children (3 entries of 9 bits
// behind the 16-bit field; the decoder refuses a walk that leaves the
// entries read), and a displen table of at least 1 word. What follows are m
// bytes of token bits, 8m bits, all of which the decoder may take. Every code
// takes at least one bit, so a literal costs 1 bit for 1 byte and a
// back-reference, its length code and its displen code, at least 2 bits
// for at most 258 bytes (displen 0 or 1 has no extra bits). The first
// token is a literal: nothing lies before it to refer to. With a literals
// and k back-references in a + 2k <= 8m bits, a + 258k is largest for a = 2,
// k = 4m - 1: a literal, 4m - 1 back-references of 258 bytes at distance 1
// and a last literal, 1032m - 256 bytes. Reached by a length table of two
// one-bit codes (a literal and symbol 511) and a displen table of displen 0
// alone.
std::uint64_t largest_decoded_size(std::size_t in_size, std::uint64_t header_bytes) {
    constexpr std::uint64_t fewest_table_bytes = 2 * 4 + 1 * 4;
    const std::uint64_t before_tokens = header_bytes + fewest_table_bytes;
    if (in_size <= before_tokens) return 0;
    // Past 2^32 / 1032 token bytes every size a header can announce fits:
    // the bound is cut there, so that it never overflows.
    const std::uint64_t token_bytes = std::min<std::uint64_t>(in_size - before_tokens, (std::uint64_t{1} << 32) / 1032 + 1);
    return 4 * (LZH8_MAX_MATCH * token_bytes) - (LZH8_MAX_MATCH - 2);
}

}  // namespace

extern "C" {

unsigned lzh8_version_number(void) { return LZH8_VERSION_NUMBER; }

const char* lzh8_version_string(void) { return LZH8_VERSION_STRING; }

size_t lzh8_compress_bound(size_t in_size) {
    if (in_size > LZH8_LARGEST_INPUT) return 0;
    // The compressor's codes are Huffman codes, which cost no more bits
    // than any other prefix code over the same token counts. Two such
    // codes bound every mix of L literal bytes and R back-references
    // covering M bytes (R <= M/3); a back-reference of length m has a
    // displen code and displen - 1 extra bits, and giving displen k a code
    // of 17 - k bits (1..17, Kraft sum below 1) holds code and extra bits
    // to 16 bits at most.
    //   A: literals 9 bits, length m m bits (Kraft 1/2 + below 1/4):
    //      9L + M + 16R <= 9L + 19M/3.
    //   B: 255 literals 8 bits, the rarest literal (at most L/256 of them)
    //      9 bits, length m m + 8 bits (255/256 + 1/512 + below 1/1024):
    //      8L + L/256 + M + 24R <= 8L + L/256 + 9M.
    // With L + M = n the smaller of the two is largest where they meet,
    // at L = 2048n/2813: 23277n/2813 bits, 8.275 a byte.
    const std::uint64_t n = in_size;
    const std::uint64_t token_bits = (23277 * n + 2812) / 2813;
    const std::uint64_t token_words = (token_bits + 31) / 32;
    const std::uint64_t header = n >= 1 && n <= LZH8_SHORT_SIZE_MAX ? LZH8_SHORT_HEADER_BYTES : LZH8_LONG_HEADER_BYTES;
    const std::uint64_t bound =
        header + 4 * (LZH8_LARGEST_LENGTH_SECTION_WORDS + LZH8_LARGEST_DISPLEN_SECTION_WORDS) + 4 * token_words;
    if (bound > std::numeric_limits<size_t>::max()) return 0;
    return static_cast<size_t>(bound);
}

const char* lzh8_error_name(int code) {
    switch (code) {
    case LZH8_OK: return "LZH8_OK";
    case LZH8_E_INVALID_ARGUMENT: return "LZH8_E_INVALID_ARGUMENT";
    case LZH8_E_TOO_LARGE: return "LZH8_E_TOO_LARGE";
    case LZH8_E_NO_MEMORY: return "LZH8_E_NO_MEMORY";
    case LZH8_E_OUTPUT_TOO_SMALL: return "LZH8_E_OUTPUT_TOO_SMALL";
    case LZH8_E_NOT_LZH8: return "LZH8_E_NOT_LZH8";
    case LZH8_E_TRUNCATED: return "LZH8_E_TRUNCATED";
    case LZH8_E_CORRUPT: return "LZH8_E_CORRUPT";
    case LZH8_E_UNCODABLE: return "LZH8_E_UNCODABLE";
    case LZH8_E_IO: return "LZH8_E_IO";
    case LZH8_E_INTERNAL: return "LZH8_E_INTERNAL";
    default: return "LZH8_E_UNKNOWN";
    }
}

// The C API's entry (lower case), over the driver's LZH8_compress_memory
// of the form asked for (upper case, lib/compress/lzh8_compress.h).
int lzh8_compress(const void* in, size_t in_size, void* out, size_t out_capacity, size_t* out_size,
                  const struct lzh8_options* options, struct lzh8_error* error) {
    if (in == nullptr && in_size != 0) return invalid("no input", error);
    if (out == nullptr && out_capacity != 0) return invalid("no output buffer", error);
    if (out_size == nullptr) return invalid("no place for the output size", error);
    lzh8_options settings{};
    if (options != nullptr) settings = *options;
    if (settings.nonstrict != 0 && settings.nonstrict != 1) return invalid("nonstrict must be 0 or 1", error);
    if (settings.threads < 0) return invalid("threads must not be negative", error);
    for (const int r : settings.reserved)
        if (r != 0) return invalid("reserved options must be 0", error);
    lzh8_error failure;
    lzh8::clear_error(failure);
    if (in_size > LZH8_LARGEST_INPUT) {
        lzh8::fail_check(failure, LZH8_E_TOO_LARGE, "input too large");
        return finish(failure, error);
    }
    lzh8::memory_stream stream = lzh8::memory_stream::for_writing(out, out_capacity);
    const auto* bytes = static_cast<const std::uint8_t*>(in);
    const auto length = static_cast<std::uint32_t>(in_size);
    const lzss_settings parse{settings.threads, lzss_progress{nullptr, nullptr}};
    const bool done = settings.nonstrict != 0 ? nonstrict::LZH8_compress_memory(bytes, length, stream, true, parse, failure)
                                              : strict::LZH8_compress_memory(bytes, length, stream, true, parse, failure);
    if (!done) {
        if (stream.overflowed()) {
            lzh8::fail_check(failure, LZH8_E_OUTPUT_TOO_SMALL, "output buffer too small");
        }
        return finish(failure, error);
    }
    *out_size = stream.written();
    return succeed(error);
}

int lzh8_decoded_size(const void* in, size_t in_size, size_t* decoded_size, struct lzh8_error* error) {
    stream_header header{};
    if (const int code = read_announced(in, in_size, decoded_size, header, error); code != LZH8_OK) return code;
    *decoded_size = header.size;
    return succeed(error);
}

int lzh8_check_decoded_size(const void* in, size_t in_size, size_t* decoded_size, struct lzh8_error* error) {
    stream_header header{};
    if (const int code = read_announced(in, in_size, decoded_size, header, error); code != LZH8_OK) return code;
    const std::uint64_t largest = largest_decoded_size(in_size, static_cast<std::uint64_t>(header.length));
    if (header.size > largest) {
        lzh8_error failure;
        lzh8::clear_error(failure);
        char message[LZH8_ERROR_MESSAGE_SIZE];
        std::snprintf(message, sizeof message, "announced size %" PRIu32 " exceeds %" PRIu64 " for a stream of %" PRIu64 " bytes",
                      header.size, largest, static_cast<std::uint64_t>(in_size));
        lzh8::fail_check(failure, LZH8_E_CORRUPT, message);
        return finish(failure, error);
    }
    *decoded_size = header.size;
    return succeed(error);
}

}  // extern "C"

namespace {

// The decoder into the caller's buffer, once the arguments are checked.
int decompress_into(const void* in, size_t in_size, void* out, size_t out_capacity, size_t* in_used, size_t* out_size,
                    lzh8_error* error) {
    lzh8::memory_stream stream = lzh8::memory_stream::for_reading(in, in_size);
    // A buffer of no bytes still stands for the caller's memory: a stream
    // of decoded size 0 needs none.
    std::uint8_t none = 0;
    decode_destination destination{nullptr, out != nullptr ? static_cast<std::uint8_t*>(out) : &none, out_capacity, 0,
                                   0};
    lzh8_error failure;
    lzh8::clear_error(failure);
    if (!analyze_LZH8(stream, destination, failure)) return finish(failure, error);
    *out_size = destination.decoded;
    // The padding of the last word may lie beyond a stream cut right
    // behind its last token bit: the stream is then all of the input.
    if (in_used != nullptr) *in_used = static_cast<size_t>(std::min<std::uint64_t>(destination.stream_length, in_size));
    return succeed(error);
}

}  // namespace

extern "C" {

int lzh8_decompress(const void* in, size_t in_size, void* out, size_t out_capacity, size_t* out_size,
                    struct lzh8_error* error) {
    if (in == nullptr && in_size != 0) return invalid("no input", error);
    if (out == nullptr && out_capacity != 0) return invalid("no output buffer", error);
    if (out_size == nullptr) return invalid("no place for the output size", error);
    return decompress_into(in, in_size, out, out_capacity, nullptr, out_size, error);
}

int lzh8_decompress_ex(const void* in, size_t in_size, void* out, size_t out_capacity, size_t* in_used,
                       size_t* out_size, struct lzh8_error* error) {
    if (in == nullptr && in_size != 0) return invalid("no input", error);
    if (out == nullptr && out_capacity != 0) return invalid("no output buffer", error);
    if (in_used == nullptr) return invalid("no place for the input used", error);
    if (out_size == nullptr) return invalid("no place for the output size", error);
    return decompress_into(in, in_size, out, out_capacity, in_used, out_size, error);
}

struct lzh8_decoder* lzh8_decoder_new(void) { return stream_decoder_new(); }

void lzh8_decoder_reset(struct lzh8_decoder* d) {
    if (d != nullptr) stream_decoder_reset(*d);
}

void lzh8_decoder_free(struct lzh8_decoder* d) { stream_decoder_free(d); }

int lzh8_decoder_run(struct lzh8_decoder* d, const void* in, size_t in_size, size_t* in_used, void* out,
                     size_t out_capacity, size_t* out_size, struct lzh8_error* error) {
    if (d == nullptr) return invalid("no decoder", error);
    if (in == nullptr && in_size != 0) return invalid("no input", error);
    if (out == nullptr && out_capacity != 0) return invalid("no output buffer", error);
    if (in_used == nullptr) return invalid("no place for the input used", error);
    if (out_size == nullptr) return invalid("no place for the output size", error);
    lzh8_error failure;
    lzh8::clear_error(failure);
    if (!stream_decoder_run(*d, static_cast<const std::uint8_t*>(in), in_size, in == nullptr, *in_used,
                            static_cast<std::uint8_t*>(out), out_capacity, *out_size, failure))
        return finish(failure, error);
    return succeed(error);
}

int lzh8_decoder_finished(const struct lzh8_decoder* d) { return d != nullptr && stream_decoder_finished(*d) ? 1 : 0; }

}  // extern "C"
