// The C API around one stream among other bytes: the check of an announced
// size against the most a stream of its length can decode to, and the
// length of a stream within a concatenation (lzh8_decompress_ex).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "api_calls.h"
#include "lzh8.h"
#include "stream_builder.h"
#include "test_support.h"

namespace {

using test_support::bytes;
using test_support::random_bytes;

using api_calls::compress;

bytes text_like(std::size_t n, std::uint64_t seed) {
    test_support::seeded_random r(seed);
    static const char* const vocabulary[] = {"header ", "token ", "word ", "padding ", "the ", "of ", "\n"};
    return test_support::words(r, n, vocabulary);
}

// The stream of `token_bytes` bytes of token bits that decodes to the most
// bytes: the smallest tables that decode anything (a length table of two
// one-bit codes, a literal and symbol 511, in 2 words; a displen table of
// displen 0 alone in 1 word), then a literal, back-references of 258 bytes
// at distance 1, and a last literal, in exactly 8 * token_bytes bits. No
// padding: the stream ends with its last bit's byte.
struct maximal_stream {
    bytes tables_and_tokens;
    bytes decoded;
};

maximal_stream most_decoded(std::size_t token_bytes) {
    const test_support::code_table lengths = test_support::code_from_lengths({{'A', 1}, {511, 1}}, test_support::length_shape);
    const test_support::code_table displens = test_support::one_symbol_code(0, test_support::displen_shape);
    test_support::token_bits tokens(lengths, displens);
    tokens.literal('A');
    for (std::size_t i = 0; i + 1 < 4 * token_bytes; ++i) tokens.copy(258, 1);
    tokens.literal('A');
    EXPECT_EQ(tokens.bit_count(), 8 * token_bytes);
    const bytes length_section = test_support::table_section(lengths, test_support::length_shape);
    const bytes displen_section = test_support::table_section(displens, test_support::displen_shape);
    EXPECT_EQ(length_section.size() + displen_section.size(), 12u);
    return {test_support::concat({length_section, displen_section, tokens.finish(1)}), tokens.decoded()};
}

bytes with_header(bool long_form, std::uint32_t size, const bytes& rest) {
    return test_support::concat({long_form ? test_support::long_header(size) : test_support::short_header(size), rest});
}

std::string refusal(std::uint64_t announced, std::uint64_t largest, std::size_t stream_bytes) {
    return "^api\\.cpp:[0-9]+:lzh8_check_decoded_size: announced size " + std::to_string(announced) + " exceeds " +
           std::to_string(largest) + " for a stream of " + std::to_string(stream_bytes) + " bytes$";
}

// For each length, the stream that decodes to the most passes the check
// and decodes; one byte more announced is refused by the check (and cannot
// be decoded from those bits), and so is the same size from a stream one
// byte shorter. In both header forms, up to the largest short size.
TEST(ApiDecodedSizeCheck, TheMostAStreamDecodesToPassesAndOneByteMoreIsRefused) {
    for (const std::size_t m : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{64},
                                std::size_t{1000}, std::size_t{16257}, std::size_t{16258}}) {
        const maximal_stream most = most_decoded(m);
        const std::uint64_t largest = 1032 * std::uint64_t{m} - 256;
        ASSERT_EQ(most.decoded.size(), largest);
        for (const bool long_form : {false, true}) {
            if (!long_form && largest + 1 > 0xFFFFFF) continue;
            SCOPED_TRACE(std::to_string(m) + " token bytes, " + (long_form ? "long" : "short") + " header");
            const auto size = static_cast<std::uint32_t>(largest);
            const bytes stream = with_header(long_form, size, most.tables_and_tokens);
            ASSERT_EQ(stream.size(), (long_form ? 20 : 16) + m);

            std::size_t checked = 0;
            lzh8_error error{};
            ASSERT_EQ(lzh8_check_decoded_size(stream.data(), stream.size(), &checked, &error), LZH8_OK) << error.message;
            EXPECT_EQ(checked, largest);
            bytes out(size);
            std::size_t out_size = 0;
            ASSERT_EQ(lzh8_decompress(stream.data(), stream.size(), out.data(), out.size(), &out_size, &error), LZH8_OK)
                << error.message;
            EXPECT_TRUE(out == most.decoded);

            const bytes one_more = with_header(long_form, size + 1, most.tables_and_tokens);
            checked = 99;
            EXPECT_EQ(lzh8_check_decoded_size(one_more.data(), one_more.size(), &checked, &error), LZH8_E_CORRUPT);
            EXPECT_EQ(error.code, LZH8_E_CORRUPT);
            EXPECT_TRUE(test_support::matches(error.message, refusal(largest + 1, largest, one_more.size())))
                << error.message;
            EXPECT_EQ(checked, 99u);
            bytes room(std::size_t{size} + 1);
            EXPECT_EQ(lzh8_decompress(one_more.data(), one_more.size(), room.data(), room.size(), &out_size, nullptr),
                      LZH8_E_TRUNCATED);

            const bytes shorter(stream.begin(), stream.end() - 1);
            EXPECT_EQ(lzh8_check_decoded_size(shorter.data(), shorter.size(), &checked, &error), LZH8_E_CORRUPT);
            EXPECT_TRUE(test_support::matches(error.message, refusal(largest, m > 1 ? largest - 1032 : 0, shorter.size())))
                << error.message;
        }
    }
}

// Announcements up to 4 GiB from a few bytes are refused from the header
// and the length alone; the other failures are those of lzh8_decoded_size.
TEST(ApiDecodedSizeCheck, HeadersThatNoStreamOfTheirLengthCanHonour) {
    struct check_case {
        const char* name;
        bytes stream;
        int code;
        const char* message;  // a regular expression, for refusals
    };
    const std::vector<check_case> cases = {
        {"long form, 4 GiB - 1, header alone", {0x40, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, LZH8_E_CORRUPT,
         "announced size 4294967295 exceeds 0 for a stream of 8 bytes$"},
        {"largest short form, header alone", {0x40, 0xFF, 0xFF, 0xFF}, LZH8_E_CORRUPT,
         "announced size 16777215 exceeds 0 for a stream of 4 bytes$"},
        {"short form, 1 byte, no token bytes", with_header(false, 1, bytes(12, 0)), LZH8_E_CORRUPT,
         "announced size 1 exceeds 0 for a stream of 16 bytes$"},
        {"short form, 777 bytes from 17", with_header(false, 777, bytes(13, 0)), LZH8_E_CORRUPT,
         "announced size 777 exceeds 776 for a stream of 17 bytes$"},
        // 4 MiB of token bytes could code 4 GiB: the size passes.
        {"long form, 4 GiB - 1 from 4 MiB", with_header(true, 0xFFFFFFFF, bytes(4 << 20, 0)), LZH8_OK, nullptr},
        {"not LZH8", {0x41, 0, 0, 0}, LZH8_E_NOT_LZH8, "analyze_LZH8: not LZH8$"},
        {"three bytes", {0x40, 1, 0}, LZH8_E_TRUNCATED, "fread: unexpected EOF$"},
        {"long form cut", {0x40, 0, 0, 0, 1}, LZH8_E_TRUNCATED, "fread: unexpected EOF$"},
    };
    for (const check_case& c : cases) {
        SCOPED_TRACE(c.name);
        std::size_t size = 99;
        lzh8_error error{};
        EXPECT_EQ(lzh8_check_decoded_size(c.stream.data(), c.stream.size(), &size, &error), c.code) << error.message;
        EXPECT_EQ(error.code, c.code);
        if (c.code == LZH8_OK) {
            EXPECT_EQ(size, 0xFFFFFFFFu);
        } else {
            EXPECT_TRUE(test_support::matches(error.message, c.message)) << error.message;
            EXPECT_EQ(size, 99u);
        }
    }
    // The refusal is in the library's report form, for the same bytes as
    // lzh8_decompress, which keeps its own report.
    const bytes huge = {0x40, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};
    lzh8_error error{};
    std::size_t size = 0;
    ASSERT_EQ(lzh8_check_decoded_size(huge.data(), huge.size(), &size, &error), LZH8_E_CORRUPT);
    EXPECT_TRUE(test_support::matches(error.message, refusal(0xFFFFFFFF, 0, 8))) << error.message;
    std::uint8_t out[1];
    EXPECT_EQ(lzh8_decompress(huge.data(), huge.size(), out, sizeof out, &size, &error), LZH8_E_OUTPUT_TOO_SMALL);
    EXPECT_EQ(lzh8_check_decoded_size(nullptr, 4, &size, nullptr), LZH8_E_INVALID_ARGUMENT);
    EXPECT_EQ(lzh8_check_decoded_size(huge.data(), huge.size(), nullptr, nullptr), LZH8_E_INVALID_ARGUMENT);
}

// Whatever the compressor writes passes, runs of one byte (the most
// compressible input, near the most a stream can hold) included, also with
// the last word's padding cut off.
TEST(ApiDecodedSizeCheck, EveryStreamTheCompressorWritesPasses) {
    const std::vector<bytes> inputs = {{},
                                       {0x41},
                                       bytes(3, 0),
                                       bytes(259, 0),
                                       bytes(100000, 0),
                                       bytes(1 << 22, 'x'),
                                       text_like(50000, 1),
                                       random_bytes(20000, 2)};
    for (const bytes& input : inputs) {
        for (const int nonstrict : {0, 1}) {
            SCOPED_TRACE(std::to_string(input.size()) + " bytes, form " + std::to_string(nonstrict));
            bytes stream = compress(input, nonstrict);
            while (true) {
                std::size_t size = 0;
                lzh8_error error{};
                EXPECT_EQ(lzh8_check_decoded_size(stream.data(), stream.size(), &size, &error), LZH8_OK) << error.message;
                EXPECT_EQ(size, input.size());
                if (stream.back() != 0 || input.empty()) break;
                stream.pop_back();
            }
        }
    }
}

// Streams that the decoder accepts, from tables of short codes and token
// bits at random, in both header forms: the check passes each of them.
TEST(ApiDecodedSizeCheck, EveryStreamTheDecoderAcceptsPasses) {
    const std::vector<std::pair<test_support::code_table, test_support::code_table>> tables = {
        {test_support::code_from_lengths({{'A', 1}, {511, 1}}, test_support::length_shape),
         test_support::one_symbol_code(1, test_support::displen_shape)},
        {test_support::code_from_lengths({{'A', 1}, {511, 2}, {300, 2}}, test_support::length_shape),
         test_support::code_from_lengths({{0, 1}, {1, 1}}, test_support::displen_shape)},
        {test_support::one_symbol_code('z', test_support::length_shape), test_support::empty_code()},
    };
    test_support::seeded_random r(7);
    int decoded = 0;
    for (const auto& [lengths, displens] : tables) {
        const bytes sections = test_support::concat({test_support::table_section(lengths, test_support::length_shape),
                                                  test_support::table_section(displens, test_support::displen_shape)});
        for (int round = 0; round < 300; ++round) {
            bytes tokens(1 + r.below(6));
            for (std::uint8_t& b : tokens) b = static_cast<std::uint8_t>(r.next());
            tokens[0] &= 0x7F;  // a literal first, in each table
            const auto size = static_cast<std::uint32_t>(1 + r.below(7000));
            for (const bool long_form : {false, true}) {
                const bytes stream = with_header(long_form, size, test_support::concat({sections, tokens}));
                bytes out(size);
                std::size_t out_size = 0;
                if (lzh8_decompress(stream.data(), stream.size(), out.data(), out.size(), &out_size, nullptr) != LZH8_OK)
                    continue;
                ++decoded;
                std::size_t checked = 0;
                lzh8_error error{};
                EXPECT_EQ(lzh8_check_decoded_size(stream.data(), stream.size(), &checked, &error), LZH8_OK)
                    << error.message;
            }
        }
    }
    EXPECT_GT(decoded, 100);
}

// Streams of both forms and of sizes 0, 1 and several KiB one after the
// other, with a few bytes of something else at the end: each call takes
// exactly one stream, and the next begins where it ends.
TEST(ApiDecompressEx, SplitsConcatenationsExactly) {
    const std::vector<bytes> inputs = {{},         {0x41},       text_like(6000, 3), random_bytes(3000, 4),
                                       bytes(9000, 0), {},       {0x42},             text_like(70000, 5)};
    bytes joined;
    std::vector<std::size_t> lengths;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        const bytes stream = compress(inputs[i], static_cast<int>(i % 2));
        EXPECT_EQ(stream.size() % 4, 0u);
        lengths.push_back(stream.size());
        joined.insert(joined.end(), stream.begin(), stream.end());
    }
    const bytes tail = {0xDE, 0xAD, 0xBE};
    joined.insert(joined.end(), tail.begin(), tail.end());

    std::size_t at = 0;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        SCOPED_TRACE("stream " + std::to_string(i));
        std::size_t announced = 0;
        ASSERT_EQ(lzh8_check_decoded_size(joined.data() + at, joined.size() - at, &announced, nullptr), LZH8_OK);
        bytes out(announced);
        std::size_t used = 0;
        std::size_t size = 0;
        lzh8_error error{};
        ASSERT_EQ(lzh8_decompress_ex(joined.data() + at, joined.size() - at, out.data(), out.size(), &used, &size, &error),
                  LZH8_OK)
            << error.message;
        EXPECT_EQ(used, lengths[i]);
        EXPECT_EQ(size, inputs[i].size());
        EXPECT_TRUE(out == inputs[i]);
        at += used;
    }
    EXPECT_EQ(joined.size() - at, tail.size());
}

// A stream cut inside the padding of its last word still decodes, and is
// then all of the input; a stream whose tokens end in the middle of a word
// ends with that word.
TEST(ApiDecompressEx, TheStreamEndsWithItsLastWordOrTheInput) {
    struct length_case {
        const char* name;
        bytes stream;
        std::size_t used;
    };
    const bytes one = compress({0x41}, 0);  // token word 80 00 00 00
    ASSERT_EQ(one.size(), 20u);
    const maximal_stream most = most_decoded(5);  // 5 token bytes: 2 words
    const bytes five = with_header(false, static_cast<std::uint32_t>(most.decoded.size()), most.tables_and_tokens);
    bytes five_padded = five;
    five_padded.resize(five.size() + 3, 0);
    bytes five_and_more = five_padded;
    five_and_more.resize(five_padded.size() + 9, 0xFF);
    // Decoded size 0 with a displen section of 256 words of which only the
    // field and the 63 entries (40 bytes) are read.
    bytes big_section = test_support::concat({test_support::long_header(0), test_support::table_section(test_support::empty_code(),
                                                                                               test_support::length_shape)});
    big_section.push_back(255);
    big_section.resize(big_section.size() + 40, 0);
    const std::vector<length_case> cases = {
        {"one byte, whole", one, 20},
        {"one byte, last word cut to its first byte", bytes(one.begin(), one.end() - 3), 17},
        {"one byte, with bytes after it", test_support::concat({one, bytes(7, 0x99)}), 20},
        {"five token bytes, unpadded", five, five.size()},
        {"five token bytes, padded", five_padded, five_padded.size()},
        {"five token bytes, padded, with bytes after it", five_and_more, five_padded.size()},
        {"empty, with bytes after it", test_support::concat({compress({}, 1), {1, 2, 3, 4, 5}}), 16},
        {"decoded size 0, a displen section longer than the input", big_section, big_section.size()},
    };
    for (const length_case& c : cases) {
        SCOPED_TRACE(c.name);
        bytes out(most.decoded.size());
        std::size_t used = 0;
        std::size_t size = 0;
        lzh8_error error{};
        ASSERT_EQ(lzh8_decompress_ex(c.stream.data(), c.stream.size(), out.data(), out.size(), &used, &size, &error),
                  LZH8_OK)
            << error.message;
        EXPECT_EQ(used, c.used);
    }
    // Failures are lzh8_decompress's, and set neither size.
    const bytes cut(one.begin(), one.end() - 4);
    std::uint8_t out[16];
    std::size_t used = 77;
    std::size_t size = 77;
    lzh8_error ex_error{};
    lzh8_error plain_error{};
    EXPECT_EQ(lzh8_decompress_ex(cut.data(), cut.size(), out, sizeof out, &used, &size, &ex_error), LZH8_E_TRUNCATED);
    EXPECT_EQ(lzh8_decompress(cut.data(), cut.size(), out, sizeof out, &size, &plain_error), LZH8_E_TRUNCATED);
    EXPECT_STREQ(ex_error.message, plain_error.message);
    EXPECT_EQ(used, 77u);
    EXPECT_EQ(size, 77u);
    EXPECT_EQ(lzh8_decompress_ex(one.data(), one.size(), out, sizeof out, nullptr, &size, nullptr),
              LZH8_E_INVALID_ARGUMENT);
    EXPECT_EQ(lzh8_decompress_ex(one.data(), one.size(), out, sizeof out, &used, nullptr, nullptr),
              LZH8_E_INVALID_ARGUMENT);
    EXPECT_EQ(lzh8_decompress_ex(nullptr, 4, out, sizeof out, &used, &size, nullptr), LZH8_E_INVALID_ARGUMENT);
}

}  // namespace
