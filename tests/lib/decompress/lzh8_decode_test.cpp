// The one-shot decoder into a caller's buffer: a buffer of the decoded
// size takes the stream and nothing lands past it; one byte less is
// refused before anything is written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "decode_test_helpers.h"
#include "lib/common/byte_stream.h"
#include "lib/decompress/lzh8_decode.h"
#include "stream_builder.h"

namespace {

using test_support::bytes;

struct decode_result {
    bool ok;
    lzh8_error error;
    bytes out;
};

decode_result decode_into(const bytes& stream, std::size_t capacity) {
    decode_result r{false, {}, bytes(capacity + 16, 0xEE)};
    lzh8::memory_stream input = lzh8::memory_stream::for_reading(stream.data(), stream.size());
    // The destination is told only the capacity, not the 16 bytes more that r.out holds, so a
    // write just past it lands inside the vector and can be seen.
    decode_destination destination{nullptr, r.out.data(), capacity, 0, 0};
    r.ok = analyze_LZH8(input, destination, r.error);
    return r;
}

TEST(Lzh8Decode, BufferOfTheDecodedSizeTakesItOneByteLessIsRefused) {
    const test_support::code_table lengths = decode_test::spread_lengths();
    const test_support::code_table displens = decode_test::balanced_displens();
    // Size 1 is a lone literal, and makes the second call below run with a capacity of 0.
    for (const std::size_t size : {std::size_t{1}, std::size_t{600}, std::size_t{5000}}) {
        test_support::token_bits t(lengths, displens);
        t.literal('q');
        while (t.decoded().size() < size) {
            // A copy takes at least 3 bytes, so a rest of 1 or 2 goes out as literals. For 600:
            // one literal, five copies of 100 and one of 99.
            if (size - t.decoded().size() >= 3) t.copy(static_cast<std::uint32_t>(std::min<std::size_t>(size - t.decoded().size(), 100)), 1);
            else t.literal('r');
        }
        const bytes stream = test_support::concat({test_support::short_header(static_cast<std::uint32_t>(size)),
                                                   test_support::table_section(lengths, test_support::length_shape),
                                                   test_support::table_section(displens, test_support::displen_shape),
                                                   t.finish()});
        const decode_result fits = decode_into(stream, size);
        ASSERT_TRUE(fits.ok) << fits.error.message;
        // Compared over the decoded bytes only, as fits.out is 16 bytes longer.
        EXPECT_TRUE(std::equal(t.decoded().begin(), t.decoded().end(), fits.out.begin()));
        EXPECT_TRUE(std::all_of(fits.out.begin() + static_cast<std::ptrdiff_t>(size), fits.out.end(),
                                [](std::uint8_t b) { return b == 0xEE; }));
        const decode_result small = decode_into(stream, size - 1);
        EXPECT_FALSE(small.ok);
        // The code is checked too, so that a refusal for some other reason does not pass.
        EXPECT_EQ(small.error.code, LZH8_E_OUTPUT_TOO_SMALL) << small.error.message;
        // Covers the whole buffer, not just its tail. These streams decode to 'q' throughout,
        // which differs from the fill, so even one decoded byte written before the refusal would
        // show.
        EXPECT_TRUE(std::all_of(small.out.begin(), small.out.end(), [](std::uint8_t b) { return b == 0xEE; }));
    }
}

}  // namespace
