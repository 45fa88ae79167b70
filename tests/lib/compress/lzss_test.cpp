// The greedy LZSS parse: exact token sequences for small inputs, the window
// and distance-1 rules of each build, and a property check against a
// brute-force longest-match search.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

#include "compressor_test_helpers.h"
#include "lib/compress/parse/lzss.h"
#include "programs/program_steps.h"
#include "test_support.h"
#include "token_records.h"

namespace {

using test_support::bytes;
using test_support::periodic;
using test_support::seeded_random;
using test_support::to_bytes;

// What each build is meant to do, stated here rather than taken from the
// library so that a wrong window or distance rule in it shows up.
#ifdef NONSTRICT
constexpr std::int32_t window = 65536;
constexpr bool distance_1_allowed = true;
#else
constexpr std::int32_t window = 32768;
constexpr bool distance_1_allowed = false;
#endif
constexpr std::int32_t max_match = 258;
constexpr std::int32_t progress_step = 262144;

// A token as the test sees it: a literal byte, or a back-reference by its
// real length and distance.
struct tok {
    bool reference;
    int value;          // literal byte, or length 3..258
    int distance = 0;   // back-references only, 1..65536

    bool operator==(const tok& other) const {
        return reference == other.reference && value == other.value &&
               (!reference || distance == other.distance);
    }
};

std::ostream& operator<<(std::ostream& os, const tok& t) {
    if (t.reference) return os << "ref(" << t.value << ", " << t.distance << ")";
    return os << "lit(" << t.value << ")";
}

tok lit(char c) { return {false, static_cast<unsigned char>(c)}; }
tok ref(int length, int distance) { return {true, length, distance}; }

struct parse_result {
    std::vector<lzss_token> raw;
    std::vector<tok> tokens;
    bool array_was_null = false;
    std::string progress;
};

parse_result parse(const bytes& input) {
    lzss_token* array = nullptr;
    std::int32_t count = 0;
    // The progress as the programs print it.
    testing::internal::CaptureStderr();
    lzh8_error error;
    const bool parsed = test_support::parse_into_records(
        [&](token_stream& stream) {
            return LZH8_LZSS_compress(input.data(), static_cast<std::int32_t>(input.size()), stream,
                                      lzss_settings{0, progress_lines()}, error);
        },
        array, count);
    EXPECT_TRUE(parsed) << error.message;
    parse_result result;
    result.progress = testing::internal::GetCapturedStderr();
    result.array_was_null = array == nullptr;
    for (std::int32_t i = 0; i < count; ++i) {
        const lzss_token& t = array[i];
        result.raw.push_back(t);
        if (t.kind == 0)
            result.tokens.push_back({false, t.value});
        else
            result.tokens.push_back({true, t.value + 3, t.distance + 1});
    }
    std::free(array);
    return result;
}

// The progress lines a parse with tokens starting at `starts` prints: one
// at the first token and then one at the first token that starts a whole
// step after the previous line.
std::string expected_progress(const std::vector<std::int32_t>& starts, std::size_t size) {
    std::string text;
    std::int64_t last = -progress_step;
    for (const std::int32_t pos : starts) {
        if (pos - last < progress_step) continue;
        char line[64];
        std::snprintf(line, sizeof line, "%d bytes done (%.0f%%)\n", pos,
                      static_cast<double>(pos) / static_cast<double>(size) * 100);
        text += line;
        last = pos;
    }
    return text;
}

// Inputs up to one step long print exactly the line for position 0.
std::string expected_progress(std::size_t size) { return size == 0 ? "" : "0 bytes done (0%)\n"; }

bytes repeat(char c, std::size_t n) { return bytes(n, static_cast<std::uint8_t>(c)); }

bytes operator+(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct lzss_case {
    const char* name;
    bytes input;
    std::vector<tok> expected;
};

std::vector<lzss_case> exact_cases() {
    return {
        {"one byte", to_bytes("x"), {lit('x')}},
        {"two bytes", to_bytes("xx"), {lit('x'), lit('x')}},
        {"three different bytes", to_bytes("xyz"), {lit('x'), lit('y'), lit('z')}},
#ifdef NONSTRICT
        {"four equal bytes", repeat('a', 4), {lit('a'), ref(3, 1)}},
        {"five equal bytes", repeat('a', 5), {lit('a'), ref(4, 1)}},
        {"300 equal bytes", repeat('a', 300), {lit('a'), ref(258, 1), ref(41, 1)}},
        {"run after another byte", to_bytes("baaaaaa"), {lit('b'), lit('a'), ref(5, 1)}},
        {"259 equal bytes", repeat('q', 259), {lit('q'), ref(258, 1)}},
        {"260 equal bytes", repeat('q', 260), {lit('q'), ref(258, 1), lit('q')}},
        {"262 equal bytes", repeat('q', 262), {lit('q'), ref(258, 1), ref(3, 1)}},
#else
        {"four equal bytes", repeat('a', 4), {lit('a'), lit('a'), lit('a'), lit('a')}},
        {"five equal bytes", repeat('a', 5), {lit('a'), lit('a'), ref(3, 2)}},
        {"300 equal bytes", repeat('a', 300), {lit('a'), lit('a'), ref(258, 2), ref(40, 2)}},
        {"run after another byte", to_bytes("baaaaaa"), {lit('b'), lit('a'), lit('a'), ref(4, 2)}},
        {"260 equal bytes", repeat('q', 260), {lit('q'), lit('q'), ref(258, 2)}},
        {"261 equal bytes", repeat('q', 261), {lit('q'), lit('q'), ref(258, 2), lit('q')}},
        {"263 equal bytes", repeat('q', 263), {lit('q'), lit('q'), ref(258, 2), ref(3, 2)}},
#endif
        {"abcabc", to_bytes("abcabc"), {lit('a'), lit('b'), lit('c'), ref(3, 3)}},
        // Position 3 shares the bucket of "abc" but not its first byte, and
        // of the two equally long matches for the last "abc" the newer wins.
        {"abcXabcYabc",
         to_bytes("abcXabcYabc"),
         {lit('a'), lit('b'), lit('c'), lit('X'), ref(3, 4), lit('Y'), ref(3, 4)}},
        {"alternating pair", to_bytes("abababab"), {lit('a'), lit('b'), ref(6, 2)}},
        // The match with "abcdef" would be 6 long but the input ends first.
        {"match cut at the end",
         to_bytes("abcdefabcde"),
         {lit('a'), lit('b'), lit('c'), lit('d'), lit('e'), lit('f'), ref(5, 6)}},
        {"match split at 258",
         periodic("abc", 3 + 258 + 30),
         {lit('a'), lit('b'), lit('c'), ref(258, 3), ref(30, 3)}},
        {"split leaves two bytes",
         periodic("abc", 3 + 258 + 2),
         {lit('a'), lit('b'), lit('c'), ref(258, 3), lit('a'), lit('b')}},
        // A newer but shorter candidate does not replace an older longer one.
        {"older longer match wins",
         to_bytes("abcdQabcEabcd"),
         {lit('a'), lit('b'), lit('c'), lit('d'), lit('Q'), ref(3, 5), lit('E'), ref(4, 9)}},
    };
}

TEST(LzssExactTokens, TokensMatch) {
    for (const lzss_case& c : exact_cases()) {
        SCOPED_TRACE(c.name);
        const parse_result result = parse(c.input);
        EXPECT_EQ(result.tokens, c.expected);
        EXPECT_EQ(result.progress, expected_progress(c.input.size()));
    }
}

TEST(LzssExactTokens, EmptyInputGivesNoTokensNoArrayNoProgress) {
    const parse_result result = parse({});
    EXPECT_TRUE(result.tokens.empty());
    EXPECT_TRUE(result.array_was_null);
    EXPECT_EQ(result.progress, "");
}

TEST(LzssExactTokens, TokenBytesHoldKindLengthAndDistanceField) {
    // 300 equal bytes: the raw records, distance field = distance - 1.
    const parse_result result = parse(repeat('a', 300));
    ASSERT_GE(result.raw.size(), 3u);
    const lzss_token& first_reference = result.raw[result.raw.size() - 2];
    EXPECT_NE(first_reference.kind, 0);
    EXPECT_EQ(first_reference.value, 255);
    EXPECT_EQ(first_reference.distance, distance_1_allowed ? 0 : 1);
    EXPECT_EQ(result.raw.front().kind, 0);
    EXPECT_EQ(result.raw.front().value, 'a');
}

TEST(LzssExactTokens, NeverDistanceOneInStrictBuild) {
    for (const std::size_t run : {3u, 4u, 100u, 258u, 259u, 1000u, 5000u, 70000u}) {
        SCOPED_TRACE("run of " + std::to_string(run));
        const parse_result result = parse(to_bytes("xy") + repeat('z', run) + to_bytes("xy"));
        bool saw_distance_1 = false;
        for (const tok& t : result.tokens) saw_distance_1 |= t.reference && t.distance == 1;
        EXPECT_EQ(saw_distance_1, distance_1_allowed && run >= 4);
    }
}

// A marker, then filler of one byte value, then the marker again exactly
// `distance` bytes after the first one. The filler matches nothing in the
// marker, so the second marker can only refer back to the first.
bytes marker_at_distance(std::int32_t distance) {
    const bytes marker = to_bytes("01234567");
    return marker + repeat('a', static_cast<std::size_t>(distance) - marker.size()) + marker;
}

struct window_case {
    std::int32_t distance;
    bool found;
};

TEST(LzssWindow, RepeatFoundExactlyUpToTheWindow) {
    const std::vector<window_case> cases = {
#ifdef NONSTRICT
        {32768, true}, {32769, true}, {65535, true}, {65536, true}, {65537, false}, {65538, false},
#else
        {32767, true}, {32768, true}, {32769, false}, {32770, false}, {65536, false},
#endif
    };
    for (const window_case& c : cases) {
        SCOPED_TRACE("distance " + std::to_string(c.distance));
        const bytes input = marker_at_distance(c.distance);
        const parse_result result = parse(input);
        // Find the token that starts where the second marker does.
        std::size_t pos = 0;
        std::size_t index = 0;
        while (index < result.tokens.size() && pos < static_cast<std::size_t>(c.distance)) {
            const tok& t = result.tokens[index++];
            pos += t.reference ? static_cast<std::size_t>(t.value) : 1;
        }
        ASSERT_EQ(pos, static_cast<std::size_t>(c.distance)) << "a token runs into the second marker";
        const std::vector<tok> rest(result.tokens.begin() + static_cast<std::ptrdiff_t>(index),
                                    result.tokens.end());
        if (c.found) {
            EXPECT_EQ(rest, std::vector<tok>{ref(8, c.distance)});
            ASSERT_FALSE(result.raw.empty());
            EXPECT_EQ(result.raw.back().distance, c.distance - 1);
        } else {
            const std::vector<tok> literals = {lit('0'), lit('1'), lit('2'), lit('3'),
                                               lit('4'), lit('5'), lit('6'), lit('7')};
            EXPECT_EQ(rest, literals);
        }
    }
}

TEST(LzssFailures, RefusesNonEmptyTokenStream) {
    const bytes input = to_bytes("abcabc");
    const char* const pattern = "^lzss\\.cpp:[0-9]+:LZH8_LZSS_compress: should start with nothing\n$";
    const lzss_settings settings{0, {nullptr, nullptr}};
    {
        token_stream stream;
        stream.count = 1;
        lzh8_error error{};
        EXPECT_TRUE(compressor_test::failed_with(
            LZH8_LZSS_compress(input.data(), static_cast<std::int32_t>(input.size()), stream, settings, error),
            error, pattern));
        EXPECT_EQ(stream.count, 1);
        EXPECT_EQ(stream.bytes, nullptr);
    }
    {
        token_stream stream;
        ASSERT_TRUE(token_stream_reserve(stream, 16));
        const std::uint8_t* const existing = stream.bytes;
        lzh8_error error{};
        EXPECT_TRUE(compressor_test::failed_with(
            LZH8_LZSS_compress(input.data(), static_cast<std::int32_t>(input.size()), stream, settings, error),
            error, pattern));
        EXPECT_EQ(stream.bytes, existing);
        EXPECT_EQ(stream.count, 0);
        EXPECT_EQ(stream.size, 0u);
    }
}

// ---- property check -------------------------------------------------------

// Brute-force greedy parse. Only earlier positions that share the three
// bytes at pos can give a match of 3 or more, so the candidates are found
// through an exact index of three-byte groups (not the library's buckets),
// newest first; a candidate replaces the best only when strictly longer.
class reference_parser {
public:
    explicit reference_parser(const bytes& input) : input_(input), previous_(input.size(), -1) {
        // A direct table of all three-byte values pays off only for large
        // inputs; small ones use a map.
        std::vector<std::int32_t> table;
        std::unordered_map<std::uint32_t, std::int32_t> map;
        const bool direct = input.size() > (1u << 20);
        if (direct) table.assign(std::size_t{1} << 24, -1);
        for (std::size_t i = 0; i + 3 <= input.size(); ++i) {
            const std::uint32_t key = static_cast<std::uint32_t>(input[i]) << 16 |
                                      static_cast<std::uint32_t>(input[i + 1]) << 8 | input[i + 2];
            std::int32_t& last = direct ? table[key] : map.try_emplace(key, -1).first->second;
            previous_[i] = last;
            last = static_cast<std::int32_t>(i);
        }
    }

    tok at(std::int32_t pos) const {
        const auto n = static_cast<std::int32_t>(input_.size());
        if (n - pos < 3) return {false, input_[static_cast<std::size_t>(pos)]};
        const std::int32_t limit = std::min(pos + max_match, n) - pos;
        std::int32_t best = 0;
        std::int32_t best_pos = -1;
        // The positions sharing pos's bytes, newest first: the first earlier
        // occurrence is found by scanning back along the chain of pos itself.
        for (std::int32_t c = previous_[static_cast<std::size_t>(pos)]; c >= 0 && c >= pos - window;
             c = previous_[static_cast<std::size_t>(c)]) {
            if (!distance_1_allowed && c == pos - 1) continue;
            std::int32_t length = 0;
            while (length < limit && input_[static_cast<std::size_t>(c + length)] ==
                                         input_[static_cast<std::size_t>(pos + length)])
                ++length;
            if (length > best) {
                best = length;
                best_pos = c;
                if (length == limit) break;
            }
        }
        if (best >= 3) return {true, best, pos - best_pos};
        return {false, input_[static_cast<std::size_t>(pos)]};
    }

private:
    const bytes& input_;
    std::vector<std::int32_t> previous_;  // previous position with the same three bytes
};

bytes expand(const std::vector<tok>& tokens, bool& valid) {
    bytes out;
    valid = true;
    for (const tok& t : tokens) {
        if (!t.reference) {
            out.push_back(static_cast<std::uint8_t>(t.value));
            continue;
        }
        if (t.value < 3 || t.value > max_match || t.distance < 1 || t.distance > window ||
            static_cast<std::size_t>(t.distance) > out.size()) {
            valid = false;
            return out;
        }
        for (int i = 0; i < t.value; ++i) out.push_back(out[out.size() - static_cast<std::size_t>(t.distance)]);
    }
    return out;
}

void check_parse(const bytes& input) {
    const parse_result result = parse(input);
    bool valid = false;
    const bytes expanded = expand(result.tokens, valid);
    ASSERT_TRUE(valid) << "a back-reference is out of range";
    ASSERT_EQ(expanded.size(), input.size());
    ASSERT_TRUE(expanded == input) << "the tokens do not reproduce the input";

    const reference_parser reference(input);
    std::vector<std::int32_t> starts;
    std::int32_t pos = 0;
    for (std::size_t i = 0; i < result.tokens.size(); ++i) {
        const tok expected = reference.at(pos);
        ASSERT_EQ(result.tokens[i], expected) << "token " << i << " at position " << pos;
        starts.push_back(pos);
        pos += expected.reference ? expected.value : 1;
    }
    EXPECT_EQ(result.progress, expected_progress(starts, input.size()));
}

// The first `alphabet` letters from 'a' on (all 256 bytes, from 'a' round).
bytes random_over(seeded_random& random, std::size_t n, std::uint32_t alphabet) {
    return test_support::random_bytes(random, n, alphabet, 'a');
}

bytes random_runs(seeded_random& random, std::size_t n) {
    bytes out;
    while (out.size() < n) {
        const auto value = static_cast<std::uint8_t>(random.below(3));
        const std::size_t run = 1 + random.below(random.below(4) == 0 ? 700 : 12);
        out.insert(out.end(), run, value);
    }
    out.resize(n);
    return out;
}

bytes mutated_period(seeded_random& random, std::size_t n) {
    const std::size_t period = 1 + random.below(12);
    bytes pattern = random_over(random, period, 256);
    bytes out;
    for (std::size_t i = 0; i < n; ++i) out.push_back(pattern[i % period]);
    for (std::size_t k = random.below(8); k > 0 && n > 0; --k) out[random.below(static_cast<std::uint32_t>(n))] ^= 1;
    return out;
}

bytes words(seeded_random& random, std::size_t n) {
    static const char* const vocabulary[] = {"the ", "of ", "and ", "compress", "ion ", "table ",
                                             "tree ", "a ",   "an ",  "stream ",  "\n",   "bit "};
    return test_support::words(random, n, vocabulary);
}

TEST(LzssProperty, SmallInputsParseGreedilyWithNewestLongestMatch) {
    seeded_random random(20091102);
    for (int round = 0; round < 30; ++round) {
        const std::size_t n = random.below(2500);
        const std::vector<std::pair<const char*, bytes>> inputs = {
            {"two letters", random_over(random, n, 2)},
            {"four letters", random_over(random, n, 4)},
            {"all bytes", random_over(random, n, 256)},
            {"runs", random_runs(random, n)},
            {"period", mutated_period(random, n)},
            {"words", words(random, n)},
        };
        for (const auto& [name, input] : inputs) {
            SCOPED_TRACE(std::string(name) + ", round " + std::to_string(round) + ", size " +
                         std::to_string(input.size()));
            check_parse(input);
            if (testing::Test::HasFatalFailure()) return;
        }
    }
}

// Random bytes with copies planted at distances on both sides of each
// build's window limit, so that the brute force decides at the boundary.
TEST(LzssProperty, FarCopiesAroundBothWindowLimits) {
    const std::int32_t distances[] = {2,     3,     300,   32766, 32767, 32768, 32769,
                                      32770, 65534, 65535, 65536, 65537, 65538};
    for (std::uint64_t seed = 1; seed <= 3; ++seed) {
        seeded_random random(seed * 7919);
        bytes input = random_over(random, 66000, 256);
        for (int copy = 0; copy < 60; ++copy) {
            const std::int32_t distance = distances[random.below(13)];
            const std::size_t length = 3 + random.below(random.below(3) == 0 ? 400 : 12);
            const std::size_t from = input.size() - static_cast<std::size_t>(distance);
            for (std::size_t i = 0; i < length; ++i) {
                const std::uint8_t copied = input[from + i];
                input.push_back(copied);
            }
            const bytes gap = random_over(random, random.below(300), 256);
            input.insert(input.end(), gap.begin(), gap.end());
        }
        SCOPED_TRACE("seed " + std::to_string(seed));
        check_parse(input);
    }
}

// Inputs of several MiB, large enough for the search to be spread over
// worker threads in more than one round on any number of cores: matches,
// overlapping copies and runs are everywhere, so some cross whatever
// boundary a split of the work chooses.
TEST(LzssProperty, LargeInputsParseLikeTheBruteForce) {
    seeded_random random(8);
    bytes input;
    const std::size_t size = 8 * 1024 * 1024 + 4321;
    while (input.size() < size) {
        const std::uint32_t kind = random.below(10);
        if (kind < 3) {
            const bytes fresh = random_over(random, 1 + random.below(1500), 256);
            input.insert(input.end(), fresh.begin(), fresh.end());
        } else if (kind < 9 && input.size() > 70000) {
            const std::size_t distance = 1 + random.below(random.below(2) == 0 ? 70000 : 300);
            const std::size_t length = 3 + random.below(random.below(4) == 0 ? 2000 : 100);
            for (std::size_t i = 0; i < length; ++i) {
                const std::uint8_t copied = input[input.size() - distance];
                input.push_back(copied);
            }
        } else {
            input.insert(input.end(), 1 + random.below(3000), static_cast<std::uint8_t>(random.next()));
        }
    }
    input.resize(size);
    check_parse(input);
}

}  // namespace
