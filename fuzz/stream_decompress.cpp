// libFuzzer target on the streaming decoder against the one-shot one: any
// input, fed in slices and taken out in slices whose sizes the first four
// bytes choose (empty ones included), must decode to the same bytes and
// use the same length of input as lzh8_decompress_ex, or fail with its
// code; a failure must stay; and the decoder must never stall, holding
// input it was given or output it has made.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lzh8.h"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "stream_decompress: %s\n", what);
    std::abort();
}

// Slice sizes: mostly small, now and then empty or large.
struct slicer {
    std::uint32_t state;
    std::uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
    std::size_t size() {
        const std::uint32_t r = next();
        switch (r % 8) {
        case 0: return 0;
        case 1: return 1;
        case 2: return r >> 3 & 15;
        case 3: return r >> 3 & 1023;
        case 4: return 65536;
        case 5: return r >> 3 & 0x3FFFF;
        default: return r >> 3 & 4095;
        }
    }
};

// The one-shot decode of a stream whose announced size is at most this is
// compared byte for byte; of a larger one, only the failure.
constexpr std::size_t LARGEST_COMPARED = std::size_t{1} << 26;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    slicer slices{(std::uint32_t{data[0]} << 24 | std::uint32_t{data[1]} << 16 | std::uint32_t{data[2]} << 8 | data[3]) | 1};
    const std::uint8_t* stream = data + 4;
    const std::size_t stream_size = size - 4;

    // The one-shot decoder's answer, where it can be had.
    std::size_t announced = 0;
    const int header = lzh8_decoded_size(stream, stream_size, &announced, nullptr);
    bool known = true;
    int expected = header;
    std::vector<std::uint8_t> expected_bytes;
    std::size_t expected_used = 0;
    if (header == LZH8_OK) {
        if (announced <= LARGEST_COMPARED) {
            expected_bytes.resize(announced);
            std::size_t made = 0;
            expected = lzh8_decompress_ex(stream, stream_size, expected_bytes.data(), announced, &expected_used, &made,
                                          nullptr);
            if (expected == LZH8_OK && made != announced) broken("one-shot decoded size");
        } else {
            std::size_t checked = 0;
            if (lzh8_check_decoded_size(stream, stream_size, &checked, nullptr) == LZH8_OK) return 0;
            known = false;  // too large to decode: it can only fail
        }
    }

    lzh8_decoder* d = lzh8_decoder_new();
    if (d == nullptr) broken("no decoder");
    std::vector<std::uint8_t> got;
    std::vector<std::uint8_t> out(0x40000);
    std::size_t taken = 0;
    int code = LZH8_OK;
    lzh8_error error;
    int idle = 0;
    while (!lzh8_decoder_finished(d)) {
        std::size_t in_size = std::min(slices.size(), stream_size - taken);
        std::size_t capacity = slices.size();
        if (idle > 0) {  // after a call that did nothing, one that can
            capacity = std::max<std::size_t>(capacity, 1);
            in_size = std::max<std::size_t>(in_size, std::min<std::size_t>(1, stream_size - taken));
        }
        const bool over = taken == stream_size && (idle > 0 || slices.next() % 2 == 0);
        std::size_t used = 7;
        std::size_t made = 7;
        code = lzh8_decoder_run(d, over ? nullptr : stream + taken, over ? 0 : in_size, &used, out.data(),
                                std::min(capacity, out.size()), &made, &error);
        if (used > (over ? 0 : in_size) || made > std::min(capacity, out.size())) broken("used or made too much");
        taken += used;
        got.insert(got.end(), out.data(), out.data() + made);
        if (!known && got.size() > 1032 * stream_size) broken("more bytes than any stream of its length decodes to");
        if (code != LZH8_OK) {
            if (error.code != code || std::memchr(error.message, '\0', sizeof error.message) == nullptr)
                broken("failure record");
            std::size_t again_used = 0;
            std::size_t again_made = 0;
            lzh8_error again;
            if (lzh8_decoder_run(d, stream, stream_size, &again_used, out.data(), out.size(), &again_made, &again) !=
                    code ||
                again.code != code || std::strcmp(again.message, error.message) != 0 || again_made != 0)
                broken("a failure does not stay");
            break;
        }
        if (used == 0 && made == 0 && lzh8_decoder_finished(d) == 0) {
            if (over && idle > 0) broken("the decoder stalls at the end of its input");
            if (idle > 3) broken("the decoder stalls");
            ++idle;
        } else {
            idle = 0;
        }
    }
    lzh8_decoder_free(d);

    if (!known) {
        if (code != LZH8_E_TRUNCATED && code != LZH8_E_CORRUPT) broken("an impossible size decodes");
        return 0;
    }
    if (code != expected) {
        std::fprintf(stderr, "stream_decompress: streaming %s, one-shot %s\n", lzh8_error_name(code),
                     lzh8_error_name(expected));
        broken("the codes differ");
    }
    if (code == LZH8_OK) {
        if (got != expected_bytes) broken("the bytes differ");
        if (taken != expected_used) broken("the stream's length differs");
    }
    return 0;
}
