// The streaming decoder of the C API (lzh8_decoder_*) against the one-shot
// decoder: the same bytes and the same input used at any cut of input and
// output, the same codes on damaged streams at any cut, concatenations,
// the end of the input, and a failure that stays. Also the names of the
// codes and the compression bound at the inputs that come closest to it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "api_calls.h"
#include "lzh8.h"
#include "stream_builder.h"
#include "test_support.h"

namespace {

using test_support::bytes;
using test_support::random_bytes;

using api_calls::compress;

struct decoder_deleter {
    void operator()(lzh8_decoder* d) const { lzh8_decoder_free(d); }
};
using decoder_ptr = std::unique_ptr<lzh8_decoder, decoder_deleter>;

decoder_ptr new_decoder() {
    decoder_ptr d(lzh8_decoder_new());
    EXPECT_NE(d, nullptr);
    return d;
}

// What a streaming decode gave: its code, the bytes, the input used, and
// whether the decoder said it had finished.
struct streamed {
    int code = LZH8_OK;
    bytes out;
    std::size_t used = 0;
    bool finished = false;
    std::string message;
};

// Feeds `in` in slices of the sizes in `in_cuts` (cycled; 0 is an empty
// slice) and takes output in slices of `out_cuts`, then says the input is
// over. Fails the test if the decoder stops making progress.
streamed stream_decode(lzh8_decoder* d, const bytes& in, const std::vector<std::size_t>& in_cuts,
                       const std::vector<std::size_t>& out_cuts, bool say_over = true) {
    streamed r;
    std::vector<std::uint8_t> out(*std::max_element(out_cuts.begin(), out_cuts.end()) + 1);
    std::size_t calls = 0;
    int idle = 0;
    while (!lzh8_decoder_finished(d)) {
        const bool over = r.used == in.size() && say_over && idle > 0;
        std::size_t in_size = std::min(in_cuts[calls % in_cuts.size()], in.size() - r.used);
        std::size_t capacity = out_cuts[calls % out_cuts.size()];
        if (idle > 0) {
            in_size = std::max(in_size, std::min<std::size_t>(1, in.size() - r.used));
            capacity = std::max<std::size_t>(capacity, 1);
        }
        ++calls;
        std::size_t used = 0;
        std::size_t made = 0;
        lzh8_error error{};
        // Never a null pointer but at the end: null and 0 say the input is over.
        static const std::uint8_t none = 0;
        const std::uint8_t* at = in.empty() ? &none : in.data() + r.used;
        r.code = lzh8_decoder_run(d, over ? nullptr : at, over ? 0 : in_size, &used, out.data(),
                                  capacity, &made, &error);
        EXPECT_LE(used, in_size);
        EXPECT_LE(made, capacity);
        r.used += used;
        r.out.insert(r.out.end(), out.begin(), out.begin() + static_cast<std::ptrdiff_t>(made));
        if (r.code != LZH8_OK) {
            EXPECT_EQ(error.code, r.code);
            r.message = error.message;
            break;
        }
        if (used == 0 && made == 0) {
            if (over || (!say_over && r.used == in.size() && idle > 0)) break;
            if (++idle > 3) {
                ADD_FAILURE() << "no progress after " << calls << " calls";
                break;
            }
        } else {
            idle = 0;
        }
    }
    r.finished = lzh8_decoder_finished(d) != 0;
    return r;
}

streamed stream_decode(const bytes& in, const std::vector<std::size_t>& in_cuts,
                       const std::vector<std::size_t>& out_cuts) {
    const decoder_ptr d = new_decoder();
    return stream_decode(d.get(), in, in_cuts, out_cuts);
}

// The one-shot decoder's answer.
struct one_shot {
    int code;
    bytes out;
    std::size_t used;
};

one_shot decode_once(const bytes& in) {
    std::size_t announced = 0;
    one_shot r{lzh8_decoded_size(in.data(), in.size(), &announced, nullptr), {}, 0};
    if (r.code != LZH8_OK) return r;
    r.out.resize(announced);
    std::size_t made = 0;
    r.code = lzh8_decompress_ex(in.data(), in.size(), r.out.data(), r.out.size(), &r.used, &made, nullptr);
    return r;
}

// Input and output cuts: whole, one byte, odd sizes around the stage and
// the window, and sizes that vary.
const std::vector<std::pair<std::vector<std::size_t>, std::vector<std::size_t>>>& cuts() {
    static const std::vector<std::pair<std::vector<std::size_t>, std::vector<std::size_t>>> all = {
        {{std::size_t{1} << 30}, {std::size_t{1} << 24}},
        {{1}, {65536}},
        {{65536}, {1}},
        {{7, 0, 300, 1, 4099}, {13, 0, 65536, 1, 200000}},
        {{32767, 32769}, {131071, 131073}},
        {{3}, {3}},
    };
    return all;
}

bytes text_like(std::size_t n, std::uint64_t seed) {
    test_support::seeded_random r(seed);
    static const char* const vocabulary[] = {"header ", "token ", "word ", "padding ", "the ", "of ", "\n"};
    return test_support::words(r, n, vocabulary);
}

// The deepest codes a table can hold: a chain whose last symbols take 511
// bits (length table) and 16 (displen table), in a stream whose every token
// uses them, so that one careful step takes more than 64 bytes.
bytes deepest_codes_stream(std::size_t tokens, bytes& decoded) {
    std::vector<std::uint32_t> length_symbols;
    for (std::uint32_t s = 0; s < 511; ++s)
        if (s != 'B') length_symbols.push_back(s);
    length_symbols.push_back('B');
    length_symbols.push_back(511);  // a back-reference of 258 bytes
    std::vector<std::uint32_t> displen_symbols;
    for (std::uint32_t s = 1; s <= 16; ++s) displen_symbols.push_back(s);
    displen_symbols.push_back(0);  // distance 1
    const test_support::code_table lengths = test_support::chain_code(length_symbols, test_support::length_shape);
    const test_support::code_table displens = test_support::chain_code(displen_symbols, test_support::displen_shape);
    test_support::token_bits bits(lengths, displens);
    bits.literal('B');
    bits.literal('B');
    for (std::size_t i = 0; i < tokens; ++i) {
        if (i % 3 == 0) bits.literal('B');
        else bits.copy(258, 1);
    }
    decoded = bits.decoded();
    return test_support::concat({test_support::short_header(static_cast<std::uint32_t>(decoded.size())),
                              test_support::table_section(lengths, test_support::length_shape),
                              test_support::table_section(displens, test_support::displen_shape), bits.finish()});
}

TEST(ApiStreamingDecoder, DecodesWhatTheOneShotDecoderDoesAtEveryCut) {
    bytes deep;
    const bytes deep_stream = deepest_codes_stream(400, deep);
    struct named {
        std::string name;
        bytes stream;
    };
    std::vector<named> streams;
    for (const int nonstrict : {0, 1}) {
        const std::string form = nonstrict != 0 ? " (nonstrict)" : "";
        streams.push_back({"empty" + form, compress({}, nonstrict)});
        streams.push_back({"one byte" + form, compress({0x41}, nonstrict)});
        streams.push_back({"text, 700 KB" + form, compress(text_like(700000, 1), nonstrict)});
        streams.push_back({"random, 200 KB" + form, compress(random_bytes(200000, 2), nonstrict)});
        streams.push_back({"a run, 300 KB" + form, compress(bytes(300000, 'z'), nonstrict)});
    }
    streams.push_back({"deepest codes", deep_stream});
    for (const named& s : streams) {
        const one_shot expected = decode_once(s.stream);
        ASSERT_EQ(expected.code, LZH8_OK) << s.name;
        if (s.name == "deepest codes") {
            ASSERT_EQ(expected.out, deep);
        }
        for (const auto& [in_cuts, out_cuts] : cuts()) {
            SCOPED_TRACE(s.name + ", input cut at " + std::to_string(in_cuts[0]) + ", output at " +
                         std::to_string(out_cuts[0]));
            const streamed got = stream_decode(s.stream, in_cuts, out_cuts);
            ASSERT_EQ(got.code, LZH8_OK) << got.message;
            EXPECT_TRUE(got.finished);
            EXPECT_TRUE(got.out == expected.out);
            EXPECT_EQ(got.used, expected.used);
        }
    }
}

// Two streams and trailing bytes in one buffer: the decoder stops at the
// first stream's end, wherever the slices end, and once reset decodes the
// second from there.
TEST(ApiStreamingDecoder, LeavesTheBytesAfterAStreamUnused) {
    const bytes first_data = text_like(150000, 3);
    const bytes second_data = random_bytes(5000, 4);
    const bytes first = compress(first_data, 0);
    const bytes second = compress(second_data, 1);
    const bytes all = test_support::concat({first, second, bytes{1, 2, 3}});
    for (const auto& [in_cuts, out_cuts] : cuts()) {
        SCOPED_TRACE("input cut at " + std::to_string(in_cuts[0]));
        const decoder_ptr d = new_decoder();
        const streamed a = stream_decode(d.get(), all, in_cuts, out_cuts, false);
        ASSERT_EQ(a.code, LZH8_OK) << a.message;
        EXPECT_TRUE(a.finished);
        EXPECT_EQ(a.used, first.size());
        EXPECT_TRUE(a.out == first_data);
        // Finished: more input is left alone.
        std::size_t used = 9;
        std::size_t made = 9;
        std::uint8_t out[16];
        EXPECT_EQ(lzh8_decoder_run(d.get(), all.data() + a.used, 10, &used, out, sizeof out, &made, nullptr), LZH8_OK);
        EXPECT_EQ(used, 0u);
        EXPECT_EQ(made, 0u);
        lzh8_decoder_reset(d.get());
        const bytes rest(all.begin() + static_cast<std::ptrdiff_t>(a.used), all.end());
        const streamed b = stream_decode(d.get(), rest, in_cuts, out_cuts, false);
        ASSERT_EQ(b.code, LZH8_OK) << b.message;
        EXPECT_EQ(b.used, second.size());
        EXPECT_TRUE(b.out == second_data);
    }
}

// A stream cut at every length: the one-shot decoder's code (truncated,
// or decoded when only the last word's padding is missing), given only
// once the input is said to be over; before that, the decoder waits.
TEST(ApiStreamingDecoder, ACutStreamFailsAsTheOneShotDecoderOnlyAtTheEndOfInput) {
    const bytes stream = compress(text_like(3000, 5), 1);
    for (std::size_t n = 0; n <= stream.size(); ++n) {
        SCOPED_TRACE("cut at " + std::to_string(n));
        const bytes cut(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(n));
        const one_shot expected = decode_once(cut);
        const decoder_ptr d = new_decoder();
        const streamed waiting = stream_decode(d.get(), cut, {n % 5 + 1}, {700}, false);
        EXPECT_EQ(waiting.code, LZH8_OK);
        EXPECT_EQ(waiting.used, n);
        const streamed ended = stream_decode(d.get(), {}, {1}, {1 << 16});
        ASSERT_EQ(ended.code, expected.code) << ended.message;
        if (expected.code == LZH8_OK) {
            EXPECT_TRUE(ended.finished);
            EXPECT_TRUE(test_support::concat({waiting.out, ended.out}) == expected.out);
        } else {
            EXPECT_FALSE(ended.finished);
        }
    }
}

// Damaged streams (a byte changed, at many places, in streams of both
// forms and of the deepest codes) fail or decode as the one-shot decoder
// does, at every cut.
TEST(ApiStreamingDecoder, DamagedStreamsGiveTheOneShotDecodersCodes) {
    bytes deep;
    const std::vector<bytes> originals = {compress(text_like(20000, 6), 0), compress(random_bytes(3000, 7), 1),
                                          deepest_codes_stream(40, deep)};
    test_support::seeded_random r(8);
    int failures = 0;
    for (const bytes& original : originals) {
        for (int k = 0; k < 60; ++k) {
            bytes damaged = original;
            const auto size = static_cast<std::uint32_t>(damaged.size());
            const std::size_t at = k < 20 ? r.below(std::min<std::uint32_t>(size, 1300)) : r.below(size);
            damaged[at] = static_cast<std::uint8_t>(damaged[at] ^ (1u << r.below(8)));
            const one_shot expected = decode_once(damaged);
            if (expected.code != LZH8_OK) ++failures;
            for (const auto& [in_cuts, out_cuts] : cuts()) {
                SCOPED_TRACE("byte " + std::to_string(at) + ", input cut at " + std::to_string(in_cuts[0]));
                const streamed got = stream_decode(damaged, in_cuts, out_cuts);
                ASSERT_EQ(got.code, expected.code) << got.message;
                if (expected.code == LZH8_OK) {
                    EXPECT_TRUE(got.out == expected.out);
                    EXPECT_EQ(got.used, expected.used);
                }
            }
        }
    }
    EXPECT_GT(failures, 30);  // the damage reaches the tables and the tokens' checks
}

// After a failure every call returns it, message and all, until a reset;
// bad arguments leave the decoder as it was.
TEST(ApiStreamingDecoder, AFailureStaysAndArgumentsAreChecked) {
    const decoder_ptr d = new_decoder();
    const bytes not_lzh8 = {0x41, 0, 0, 0, 0, 0};
    std::size_t used = 0;
    std::size_t made = 0;
    std::uint8_t out[64];
    lzh8_error first{};
    ASSERT_EQ(lzh8_decoder_run(d.get(), not_lzh8.data(), not_lzh8.size(), &used, out, sizeof out, &made, &first),
              LZH8_E_NOT_LZH8);
    const bytes good = compress(bytes(100, 'a'), 0);
    lzh8_error again{};
    EXPECT_EQ(lzh8_decoder_run(d.get(), good.data(), good.size(), &used, out, sizeof out, &made, &again),
              LZH8_E_NOT_LZH8);
    EXPECT_STREQ(again.message, first.message);
    EXPECT_EQ(made, 0u);
    lzh8_decoder_reset(d.get());

    lzh8_error error{};
    EXPECT_EQ(lzh8_decoder_run(nullptr, good.data(), good.size(), &used, out, sizeof out, &made, &error),
              LZH8_E_INVALID_ARGUMENT);
    EXPECT_EQ(lzh8_decoder_run(d.get(), nullptr, 5, &used, out, sizeof out, &made, &error), LZH8_E_INVALID_ARGUMENT);
    EXPECT_EQ(lzh8_decoder_run(d.get(), good.data(), good.size(), &used, nullptr, 5, &made, &error),
              LZH8_E_INVALID_ARGUMENT);
    EXPECT_EQ(lzh8_decoder_run(d.get(), good.data(), good.size(), nullptr, out, sizeof out, &made, &error),
              LZH8_E_INVALID_ARGUMENT);
    EXPECT_EQ(lzh8_decoder_run(d.get(), good.data(), good.size(), &used, out, sizeof out, nullptr, &error),
              LZH8_E_INVALID_ARGUMENT);
    const streamed r = stream_decode(d.get(), good, {1 << 20}, {1 << 20});
    EXPECT_EQ(r.code, LZH8_OK) << r.message;
    EXPECT_TRUE(r.out == bytes(100, 'a'));
    EXPECT_EQ(lzh8_decoder_finished(nullptr), 0);
    lzh8_decoder_free(nullptr);
}

TEST(Api, NamesEveryCode) {
    const std::vector<std::pair<int, const char*>> names = {
        {LZH8_OK, "LZH8_OK"},
        {LZH8_E_INVALID_ARGUMENT, "LZH8_E_INVALID_ARGUMENT"},
        {LZH8_E_TOO_LARGE, "LZH8_E_TOO_LARGE"},
        {LZH8_E_NO_MEMORY, "LZH8_E_NO_MEMORY"},
        {LZH8_E_OUTPUT_TOO_SMALL, "LZH8_E_OUTPUT_TOO_SMALL"},
        {LZH8_E_NOT_LZH8, "LZH8_E_NOT_LZH8"},
        {LZH8_E_TRUNCATED, "LZH8_E_TRUNCATED"},
        {LZH8_E_CORRUPT, "LZH8_E_CORRUPT"},
        {LZH8_E_UNCODABLE, "LZH8_E_UNCODABLE"},
        {LZH8_E_IO, "LZH8_E_IO"},
        {LZH8_E_INTERNAL, "LZH8_E_INTERNAL"},
        {-1, "LZH8_E_UNKNOWN"},
        {11, "LZH8_E_UNKNOWN"},
    };
    for (const auto& [code, name] : names) EXPECT_STREQ(lzh8_error_name(code), name) << code;
}

// The inputs that cost the most a byte: random bytes (every byte a literal
// of 8 bits), random bytes with back-references of 3 bytes from far away
// planted at every density (literal codes grow to 9 bits while the
// references cost more than their bytes), and over alphabets of 257 values
// a byte pair. The bound holds for all and lies within 4 % of the worst at
// 1 MiB: it is tight, not only safe.
TEST(Api, TheBoundIsTightForTheInputsThatCostTheMost) {
    std::size_t worst = 0;
    const std::size_t n = std::size_t{1} << 20;
    for (const std::size_t gap : {std::size_t{0}, std::size_t{4}, std::size_t{6}, std::size_t{9}, std::size_t{16},
                                  std::size_t{64}}) {
        bytes data = random_bytes(n, gap + 10);
        test_support::seeded_random r(gap);
        if (gap != 0)
            for (std::size_t i = 40000; i + 3 < n; i += gap + r.below(3)) {
                const std::size_t from = i - 16384 - r.below(16000);
                std::memcpy(&data[i], &data[from], 3);
            }
        for (const int nonstrict : {0, 1}) {
            SCOPED_TRACE("gap " + std::to_string(gap) + ", form " + std::to_string(nonstrict));
            const bytes stream = compress(data, nonstrict, 0);
            EXPECT_LE(stream.size(), lzh8_compress_bound(n));
            worst = std::max(worst, stream.size());
        }
    }
    EXPECT_LE(lzh8_compress_bound(n), worst + worst / 25);
    for (const std::size_t small : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{300}}) {
        for (const int nonstrict : {0, 1}) {
            const bytes stream = compress(random_bytes(small, small), nonstrict);
            EXPECT_LE(stream.size(), lzh8_compress_bound(small)) << small;
        }
    }
    EXPECT_EQ(lzh8_compress_bound(0), 8u + 1180u);
    EXPECT_EQ(lzh8_compress_bound(std::size_t{1} << 20), 1085780u);
}

}  // namespace
