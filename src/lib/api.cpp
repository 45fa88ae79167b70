// The C entry points: argument checks, options, and the failure copied out
// to the caller. The codec itself works on byte streams; here they are
// memory.
#include <cstring>
#include <limits>

#include "lib/common/byte_stream.h"
#include "lib/common/error.h"
#include "lib/common/lzh8_format.h"
#include "lib/compress/lzh8_compress.h"
#include "lib/decompress/lzh8_decode.h"
#include "lzh8.h"

// This file is built as the strict form, so lzh8_compress.h declared the
// strict driver; the nonstrict copy of the library has its own.
inline namespace nonstrict {
bool LZH8_compress_memory(const std::uint8_t* input, std::uint32_t length, lzh8::byte_stream& output,
                          bool positioned, const lzss_settings& settings, lzh8_error& error);
}

namespace {

// Inputs of 2^31 bytes and more are refused, as the programs refuse them:
// positions and counts of the parse are signed 32-bit.
constexpr std::size_t LARGEST_INPUT = 0x7FFFFFFF;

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

}  // namespace

extern "C" {

unsigned lzh8_version_number(void) { return LZH8_VERSION_NUMBER; }

const char* lzh8_version_string(void) { return LZH8_VERSION_STRING; }

size_t lzh8_compress_bound(size_t in_size) {
    if (in_size > LARGEST_INPUT) return 0;
    // The header (8 bytes at most), the largest length table section (289
    // words) and displen table section (6 words), and the token bits: a
    // Huffman code costs no more bits than a code of fixed width over the
    // same symbols, 9 bits for a length symbol and 5 for a displen, so L
    // literals and R back-references (each of at least 3 bytes, with up to
    // 15 extra bits) take at most 9L + 29R <= 9n + 2R <= 29n/3 bits for n
    // input bytes. Whole 32-bit words.
    const std::uint64_t n = in_size;
    const std::uint64_t token_bits = (29 * n + 2) / 3;
    const std::uint64_t token_words = (token_bits + 31) / 32;
    const std::uint64_t bound = LZH8_LONG_HEADER_BYTES + 4 * (289 + 6) + 4 * token_words;
    if (bound > std::numeric_limits<size_t>::max()) return 0;
    return static_cast<size_t>(bound);
}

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
    if (in_size > LARGEST_INPUT) {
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
    if (in == nullptr && in_size != 0) return invalid("no input", error);
    if (decoded_size == nullptr) return invalid("no place for the decoded size", error);
    lzh8::memory_stream stream = lzh8::memory_stream::for_reading(in, in_size);
    stream_header header{};
    lzh8_error failure;
    lzh8::clear_error(failure);
    if (!read_stream_header(stream, header, failure)) return finish(failure, error);
    *decoded_size = header.size;
    return succeed(error);
}

int lzh8_decompress(const void* in, size_t in_size, void* out, size_t out_capacity, size_t* out_size,
                    struct lzh8_error* error) {
    if (in == nullptr && in_size != 0) return invalid("no input", error);
    if (out == nullptr && out_capacity != 0) return invalid("no output buffer", error);
    if (out_size == nullptr) return invalid("no place for the output size", error);
    lzh8::memory_stream stream = lzh8::memory_stream::for_reading(in, in_size);
    // A buffer of no bytes still stands for the caller's memory: a stream
    // of decoded size 0 needs none.
    std::uint8_t none = 0;
    decode_destination destination{nullptr, out != nullptr ? static_cast<std::uint8_t*>(out) : &none, out_capacity, 0};
    lzh8_error failure;
    lzh8::clear_error(failure);
    if (!analyze_LZH8(stream, destination, failure)) return finish(failure, error);
    *out_size = destination.decoded;
    return succeed(error);
}

}  // extern "C"
