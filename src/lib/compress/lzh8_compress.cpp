#include "lib/compress/lzh8_compress.h"

#include <cerrno>
#include <cstdlib>

#include "lib/common/error.h"
#include "lib/common/file_io.h"
#include "lib/platform/large_buffer.h"
#include "lib/common/lzh8_format.h"
#include "lib/common/malloc_ptr.h"
#include "lib/compress/encode/huffman.h"
#include "lib/compress/encode/table_writer.h"
#include "lib/compress/encode/token_writer.h"
#include "lib/compress/parse/lzss.h"
#include "lib/compress/parse/thread_policy.h"

LZH8_VARIANT_BEGIN

namespace {

// The output of one stream: its sink (large, for its block: kept off the
// stack) at the stream's start, with the header stored. Null when the input
// is too long for the parse or memory is short; `error` says which.
malloc_ptr<output_sink> start_output(lzh8::byte_stream& output, bool positioned, std::uint32_t length,
                                     lzh8_error& error) {
    if (length > LZH8_LARGEST_INPUT) {
        lzh8::fail_check(error, LZH8_E_TOO_LARGE, "input too large");
        return nullptr;
    }
    malloc_ptr<output_sink> out(static_cast<output_sink*>(std::malloc(sizeof(output_sink))));
    if (out == nullptr) {
        lzh8::fail_call(error, LZH8_E_NO_MEMORY, "malloc", ENOMEM);
        return nullptr;
    }
    // malloc runs no constructor, so the sink has to be opened before the first put.
    output_open(*out, output, positioned);
    // Length 5 goes into one word as (5 << 8) | LZH8_TYPE. Length 0 takes the long form, LZH8_TYPE
    // and then a word of 0, as do lengths above LZH8_SHORT_SIZE_MAX.
    const bool short_form = length >= 1 && length <= LZH8_SHORT_SIZE_MAX;
    if (!output_put_32_le(*out, short_form ? (length << 8) | LZH8_TYPE : LZH8_TYPE, error) ||
        (!short_form && !output_put_32_le(*out, length, error)))
        return nullptr;
    return out;
}

// Tokenizes `input` (and releases `owner`, which holds it or nothing, as
// soon as the tokens are made), then writes both table sections and the
// token bits behind the header.
bool encode(const std::uint8_t* input, large_buffer_ptr<std::uint8_t> owner, std::uint32_t length, output_sink& out,
            const lzss_settings& settings, lzh8_error& error) {
    token_stream tokens;
    // The threads, worked out once (the CPUs of the affinity mask and the
    // cgroup quota), for the parse and the token writer.
    const std::int32_t threads = lzss_thread_count(settings.threads);
    const bool parsed =
        LZH8_LZSS_compress(input, static_cast<std::int32_t>(length), tokens,
                           lzss_plan_for_workers(static_cast<std::int32_t>(length), threads), settings.progress, error);
    owner.reset();
    if (!parsed) return false;

    huff_code length_codes[LZH8_LENGTH_TABLE.symbols];
    huff_code displen_codes[LZH8_DISPLEN_TABLE.symbols];
    if (!LZH8_Huff_produce_encodings(tokens, length_codes, displen_codes, out, error)) return false;
    if (tokens.count < 1) return true;

    return write_token_bits(tokens, length_codes, displen_codes, threads, out, error);
}

}  // namespace

bool LZH8_compress(lzh8::byte_stream& input, lzh8::byte_stream& output, std::uint32_t length, bool positioned,
                   const lzss_settings& settings, lzh8_error& error) {
    const malloc_ptr<output_sink> out = start_output(output, positioned, length, error);
    if (out == nullptr) return false;
    large_buffer_ptr<std::uint8_t> buffer;
    if (length != 0) {
        // On huge pages where the system has them: 3 to 6 % less time over
        // the benchmark's corpora at 1, 4 and 15 CPUs (medians), though the
        // first store to one now and then waits milliseconds for the
        // system to find it.
        buffer = allocate_large_array<std::uint8_t>(length);
        if (buffer == nullptr) return lzh8::fail_call(error, LZH8_E_NO_MEMORY, "malloc", ENOMEM);
    }
    if (!lzh8::get_bytes_seek(0, input, buffer.get(), length, error)) return false;
    const std::uint8_t* const bytes = buffer.get();
    return encode(bytes, std::move(buffer), length, *out, settings, error);
}

bool LZH8_compress_bytes(std::uint8_t* buffer, std::uint32_t length, lzh8::byte_stream& output, bool positioned,
                         const lzss_settings& settings, lzh8_error& error) {
    large_buffer_ptr<std::uint8_t> owned(buffer, large_buffer_deleter{});  // from malloc
    const malloc_ptr<output_sink> out = start_output(output, positioned, length, error);
    return out != nullptr && encode(buffer, std::move(owned), length, *out, settings, error);
}

bool LZH8_compress_memory(const std::uint8_t* input, std::uint32_t length, lzh8::byte_stream& output,
                          bool positioned, const lzss_settings& settings, lzh8_error& error) {
    const malloc_ptr<output_sink> out = start_output(output, positioned, length, error);
    return out != nullptr && encode(input, nullptr, length, *out, settings, error);
}

LZH8_VARIANT_END
