// The token bits packed on several threads are the bytes the writer packs
// alone, for segment and window seams at every bit offset, and a sink that
// fails part way keeps the same bytes either way.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lib/common/byte_stream.h"
#include "lib/compress/encode/output_sink.h"
#include "lib/compress/encode/token_writer.h"
#include "lib/compress/token_stream.h"
#include "test_support.h"

namespace {

using test_support::bytes;

struct written {
    bytes data;
    bool ok;
    std::string message;
};

written write_with(const token_stream& tokens, const std::vector<huff_code>& lengths,
                   const std::vector<huff_code>& displens, std::int32_t threads, std::size_t capacity) {
    bytes buffer(capacity, 0xEE);
    lzh8::memory_stream stream = lzh8::memory_stream::for_writing(buffer.data(), buffer.size());
    auto* out = static_cast<output_sink*>(std::malloc(sizeof(output_sink)));
    if (out == nullptr) throw std::bad_alloc();
    output_open(*out, stream, true);
    lzh8_error error{};
    const bool ok = write_token_bits(tokens, lengths.data(), displens.data(), threads, *out, error);
    std::free(out);
    buffer.resize(stream.written());
    return {buffer, ok, ok ? "" : error.message};
}

// Codes of random lengths (1 to 31 bits) and bits for every symbol, and
// tokens whose mix of literals and back-references varies along the stream,
// so that segments end at every bit offset of a word.
struct random_case {
    token_stream tokens;
    std::vector<huff_code> lengths = std::vector<huff_code>(512);
    std::vector<huff_code> displens = std::vector<huff_code>(32);
};

void make_case(random_case& c, test_support::seeded_random& random, std::int32_t count) {
    for (huff_code& code : c.lengths)
        code = {static_cast<std::uint16_t>(1 + random.below(31)), static_cast<std::uint32_t>(random.next())};
    for (huff_code& code : c.displens)
        code = {static_cast<std::uint16_t>(1 + random.below(31)), static_cast<std::uint32_t>(random.next())};
    std::uint32_t share = random.below(100);
    for (std::int32_t i = 0; i < count; ++i) {
        if (i % 5000 == 0) share = random.below(100);
        const bool reference = random.below(100) < share;
        const bool ok = reference ? token_append_reference(c.tokens, static_cast<std::uint8_t>(random.next()),
                                                           static_cast<std::uint16_t>(random.next()))
                                  : token_append_literal(c.tokens, static_cast<std::uint8_t>(random.next()));
        if (!ok) throw std::bad_alloc();
    }
}

TEST(TokenWriter, ThreadsGiveTheBytesOfOneThread) {
    test_support::seeded_random random(4242);
    // From one segment to many, and one stream whose words outgrow a window
    // (4 MiB) several times.
    const std::int32_t counts[] = {1000, 65536, 65537, 70000, 131072, 300001, 700000, 2500000};
    for (const std::int32_t count : counts) {
        for (int trial = 0; trial < (count < 1000000 ? 12 : 1); ++trial) {
            SCOPED_TRACE(std::to_string(count) + " tokens, trial " + std::to_string(trial));
            random_case c;
            make_case(c, random, count);
            const std::size_t room = 16 * static_cast<std::size_t>(count) + 64;
            const written alone = write_with(c.tokens, c.lengths, c.displens, 1, room);
            ASSERT_TRUE(alone.ok) << alone.message;
            // Five threads and more pack in parallel (fewer, as one).
            for (const std::int32_t threads : {3, 5, 7, 16}) {
                const written together = write_with(c.tokens, c.lengths, c.displens, threads, room);
                ASSERT_TRUE(together.ok) << together.message;
                ASSERT_EQ(together.data.size(), alone.data.size()) << threads << " threads";
                ASSERT_TRUE(together.data == alone.data) << threads << " threads: the bytes differ";
            }
        }
    }
}

// A stream that ends part way (a full disk): the bytes that reach it and
// the failure are the same with and without threads.
TEST(TokenWriter, AFailingSinkKeepsTheSameBytesWithThreads) {
    test_support::seeded_random random(99);
    random_case c;
    make_case(c, random, 1500000);
    const written whole = write_with(c.tokens, c.lengths, c.displens, 1, 64 << 20);
    ASSERT_TRUE(whole.ok);
    for (const std::size_t capacity : {std::size_t{100}, std::size_t{131072}, std::size_t{131073},
                                       std::size_t{4 << 20} + 12, whole.data.size() - 1}) {
        SCOPED_TRACE("room for " + std::to_string(capacity) + " bytes");
        const written alone = write_with(c.tokens, c.lengths, c.displens, 1, capacity);
        const written together = write_with(c.tokens, c.lengths, c.displens, 6, capacity);
        EXPECT_FALSE(alone.ok);
        EXPECT_FALSE(together.ok);
        EXPECT_EQ(together.message, alone.message);
        EXPECT_TRUE(together.data == alone.data) << "the bytes written before the failure differ";
    }
}

}  // namespace
