// libFuzzer target on the C API's decoder with small output buffers: any
// input, into a buffer of at most a few KiB allocated to its exact size, so
// that AddressSanitizer catches a write one byte past it. Checks the
// contract: a known code, a NUL-terminated message, the decoded size within
// the capacity, and the same bytes as a decode into a roomy buffer; that
// a stream that decodes passes the decoded-size check, and that the length
// lzh8_decompress_ex reports holds the whole stream.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lzh8.h"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "api_decompress: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first two bytes choose the capacity; the rest is the stream.
    const std::size_t capacity = (std::size_t{data[0]} << 4 | data[1] >> 4) % 4097;
    const std::uint8_t* stream = data + 2;
    const std::size_t stream_size = size - 2;

    std::size_t announced = 0;
    lzh8_error error;
    const int header = lzh8_decoded_size(stream, stream_size, &announced, &error);

    auto* out = static_cast<std::uint8_t*>(std::malloc(capacity == 0 ? 1 : capacity));
    std::size_t out_size = 12345;
    std::memset(&error, 0x55, sizeof error);
    const int code = lzh8_decompress(stream, stream_size, out, capacity, &out_size, &error);
    if (code < LZH8_OK || code > LZH8_E_INTERNAL) broken("unknown code");
    if (code != LZH8_OK) {
        if (std::memchr(error.message, '\0', sizeof error.message) == nullptr) broken("message not terminated");
        if (error.code != code) broken("error code differs from the result");
        if (header == LZH8_OK && announced > capacity && code != LZH8_E_OUTPUT_TOO_SMALL) broken("capacity not checked");
    } else {
        if (header != LZH8_OK || out_size != announced || out_size > capacity) broken("decoded size");
        // The same stream into a buffer with room to spare gives the same bytes.
        std::vector<std::uint8_t> roomy(out_size + 4096);
        std::size_t roomy_size = 0;
        if (lzh8_decompress(stream, stream_size, roomy.data(), roomy.size(), &roomy_size, nullptr) != LZH8_OK ||
            roomy_size != out_size || std::memcmp(roomy.data(), out, out_size) != 0)
            broken("a roomier buffer decodes differently");
        std::size_t checked = 0;
        if (lzh8_check_decoded_size(stream, stream_size, &checked, nullptr) != LZH8_OK || checked != out_size)
            broken("a stream that decodes fails the decoded-size check");
        std::size_t used = 0;
        if (lzh8_decompress_ex(stream, stream_size, roomy.data(), roomy.size(), &used, &roomy_size, nullptr) !=
                LZH8_OK ||
            used > stream_size || roomy_size != out_size || std::memcmp(roomy.data(), out, out_size) != 0)
            broken("lzh8_decompress_ex differs from lzh8_decompress");
        if (lzh8_decompress(stream, used, roomy.data(), roomy.size(), &roomy_size, nullptr) != LZH8_OK ||
            roomy_size != out_size || std::memcmp(roomy.data(), out, out_size) != 0)
            broken("the stream's reported length does not hold it");
    }
    std::free(out);
    return 0;
}
