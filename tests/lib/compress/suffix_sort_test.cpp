// The suffix sorter against the order of the suffixes themselves: every
// string of up to 12 letters over a two-letter alphabet, random strings
// over small and large alphabets, runs, periods and their mixtures, and
// texts of a segment's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <string>
#include <vector>

#include "lib/compress/parse/suffix_sort.h"
#include "test_support.h"

namespace {

using test_support::bytes;
using test_support::seeded_random;

// The suffix array by comparing the suffixes, the shorter one first where
// one is a prefix of the other.
std::vector<std::int32_t> sorted_suffixes(const bytes& text) {
    std::vector<std::int32_t> sa(text.size());
    // Every start position once, in text order. An empty text gives an empty array, and the sort
    // has nothing to do.
    std::iota(sa.begin(), sa.end(), 0);
    // Two suffixes with different starts have different lengths, so no two compare equal. Exactly
    // one order is correct, and std::sort not being stable cannot change the result.
    std::sort(sa.begin(), sa.end(), [&](std::int32_t a, std::int32_t b) {
        return std::lexicographical_compare(text.begin() + a, text.end(), text.begin() + b, text.end());
    });
    return sa;
}

// The sorter against the comparison, and that it writes nothing past the
// array.
testing::AssertionResult sorts(const bytes& text) {
    const std::vector<std::int32_t> expected = sorted_suffixes(text);
    // One slot more than the sorter may use, filled with -7, which can't be a start position. For
    // an empty text this slot is the whole array.
    std::vector<std::int32_t> sa(text.size() + 1, -7);
    if (!suffix_sort(text.data(), sa.data(), static_cast<std::int32_t>(text.size())))
        return testing::AssertionFailure() << "no memory";
    // Checked before pop_back drops the extra slot, which has to go for the sizes to match in the
    // comparison below.
    if (sa.back() != -7) return testing::AssertionFailure() << "wrote past the array";
    sa.pop_back();
    if (sa != expected) {
        // Both arrays have the same size and differ somewhere, so the search for the first wrong
        // rank stops before the end without a bound.
        std::size_t i = 0;
        while (sa[i] == expected[i]) ++i;
        return testing::AssertionFailure() << "rank " << i << " is " << sa[i] << ", not " << expected[i] << " ("
                                           << text.size() << " bytes)";
    }
    return testing::AssertionSuccess();
}

TEST(SuffixSort, EveryShortTwoLetterString) {
    // Length 0 counts too: 1u << 0 is 1, so the empty text is sorted once.
    for (std::size_t n = 0; n <= 12; ++n) {
        for (std::uint32_t bits = 0; bits < (1u << n); ++bits) {
            bytes text(n);
            // Bit i picks letter i, lowest bit first: n = 3 and bits = 6 (110) give "abb".
            for (std::size_t i = 0; i < n; ++i) text[i] = (bits >> i & 1) != 0 ? 'b' : 'a';
            ASSERT_TRUE(sorts(text)) << std::string(text.begin(), text.end());
        }
    }
}

TEST(SuffixSort, GeneratedStrings) {
    // One generator serves all makers in turn, so an added maker or an extra draw changes the
    // texts of the rounds after it.
    seeded_random r(0x5A5A);
    struct maker {
        const char* name;
        // A plain function pointer, so the lambdas below can't capture; their randomness comes in
        // through the generator argument.
        bytes (*make)(seeded_random&, std::size_t);
    };
    const maker makers[] = {
        {"three letters", [](seeded_random& g, std::size_t n) { return test_support::random_bytes(g, n, 3, 'x'); }},
        {"all bytes", [](seeded_random& g, std::size_t n) { return test_support::random_bytes(g, n, 256, 0); }},
        {"runs",
         [](seeded_random& g, std::size_t n) {
             // Neighbouring runs may draw the same byte and merge into a longer one. The last run
             // can pass n, hence the resize.
             bytes out;
             while (out.size() < n) out.insert(out.end(), 1 + g.below(40), static_cast<std::uint8_t>(g.below(3)));
             out.resize(n);
             return out;
         }},
        {"periods with flaws",
         [](seeded_random& g, std::size_t n) {
             const std::size_t period = 1 + g.below(6);
             bytes out;
             for (std::size_t i = 0; i < n; ++i) out.push_back(static_cast<std::uint8_t>('a' + i % period));
             // Up to three flaws, which may fall on the same place. The test of n keeps an empty
             // text from being indexed.
             for (std::size_t k = g.below(4); k > 0 && n > 0; --k) out[g.below(static_cast<std::uint32_t>(n))] = 'z';
             return out;
         }},
        {"one byte value", [](seeded_random&, std::size_t n) { return bytes(n, 0xFF); }},
        {"descending",
         [](seeded_random&, std::size_t n) {
             bytes out(n);
             for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(255 - i % 256);
             return out;
         }},
    };
    for (const maker& m : makers) {
        for (int round = 0; round < 60; ++round) {
            // The first 40 rounds stay short, the last 20 may be longer. Either draw can give 0.
            const std::size_t n = round < 40 ? r.below(200) : r.below(5000);
            ASSERT_TRUE(sorts(m.make(r, n))) << m.name << ", round " << round;
        }
    }
}

// Segment-sized texts, where the recursion goes several levels deep.
TEST(SuffixSort, SegmentSizedTexts) {
    seeded_random r(0x5E6);
    bytes text;
    while (text.size() < 200000) {
        switch (r.below(4)) {
        case 0: {
            const bytes piece = test_support::random_bytes(r, 1 + r.below(3000), 2, 'a');
            text.insert(text.end(), piece.begin(), piece.end());
            break;
        }
        case 1: text.insert(text.end(), 1 + r.below(2000), ' '); break;
        case 2: {
            // The + 1 keeps the bound above zero while the text is empty. If from lands on the
            // end, the length becomes 0 and the loop simply draws again.
            const std::size_t from = r.below(static_cast<std::uint32_t>(text.size() + 1));
            const std::size_t length = std::min<std::size_t>(1 + r.below(5000), text.size() - from);
            // A separate copy is needed, because a vector's insert must not be given a range of
            // its own elements, which growing would also move.
            const bytes copy(text.begin() + static_cast<std::ptrdiff_t>(from),
                             text.begin() + static_cast<std::ptrdiff_t>(from + length));
            text.insert(text.end(), copy.begin(), copy.end());
            break;
        }
        default: {
            const bytes piece = test_support::random_bytes(r, 1 + r.below(3000), 256, 0);
            text.insert(text.end(), piece.begin(), piece.end());
        }
        }
    }
    EXPECT_TRUE(sorts(text));
}

}  // namespace
