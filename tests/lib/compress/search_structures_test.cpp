// Each search structure of the parse on its own, against an exhaustive
// search: at every position asked, the longest match within the window
// (not the previous byte in the strict form), capped at 258 and at the
// input's end, the newest on ties. The hash chains are asked by both of
// their walks; the suffix guard over segments that start and end inside
// the input. The inputs are made to decide at the window's edge, in the
// periodic stretches the chains walk by arithmetic, and where the first
// three bytes are shared by many positions.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lib/common/lzh8_format.h"
#include "lib/compress/parse/hash_chains.h"
#include "lib/compress/parse/suffix_guard.h"
#include "test_support.h"

namespace {

using test_support::bytes;
using test_support::seeded_random;

struct answer {
    std::int32_t length;
    std::int32_t match;  // meaningful when length >= 3
    bool operator==(const answer& o) const { return length == o.length && (length < 3 || match == o.match); }
};

std::ostream& operator<<(std::ostream& os, const answer& a) { return os << a.length << " at " << a.match; }

answer exhaustive(const bytes& in, std::int32_t pos) {
    const auto n = static_cast<std::int32_t>(in.size());
    const std::int32_t cap = n - pos < LZH8_MAX_MATCH ? n - pos : LZH8_MAX_MATCH;
    const std::int32_t nearest = LZSS_ALLOW_DISTANCE_1 ? pos - 1 : pos - 2;
    const std::int32_t oldest = pos - LZSS_WINDOW > 0 ? pos - LZSS_WINDOW : 0;
    answer best{0, -1};
    for (std::int32_t p = nearest; p >= oldest && best.length < cap; --p) {
        std::int32_t k = 0;
        while (k < cap && in[static_cast<std::size_t>(p + k)] == in[static_cast<std::size_t>(pos + k)]) ++k;
        if (k > best.length) best = {k, p};
    }
    return best.length >= 3 ? best : answer{0, -1};
}

answer normal(std::int32_t length, std::int32_t match) { return length >= 3 ? answer{length, match} : answer{0, -1}; }

// Positions worth asking: a sample over the input, every position around
// each multiple of the window and around the planted places.
std::vector<std::int32_t> asked_positions(std::int32_t n, const std::vector<std::int32_t>& planted) {
    std::vector<bool> ask(static_cast<std::size_t>(n), false);
    for (std::int32_t p = 0; p < n; p += 89) ask[static_cast<std::size_t>(p)] = true;
    std::vector<std::int32_t> around = planted;
    for (std::int32_t w = LZSS_WINDOW; w < n; w += LZSS_WINDOW) around.push_back(w);
    for (const std::int32_t c : around)
        for (std::int32_t p = c - 64; p <= c + 64; ++p)
            if (p >= 0 && p < n) ask[static_cast<std::size_t>(p)] = true;
    std::vector<std::int32_t> out;
    for (std::int32_t p = 0; p + 3 <= n; ++p)
        if (ask[static_cast<std::size_t>(p)]) out.push_back(p);
    return out;
}

struct input_case {
    std::string name;
    bytes data;
    std::vector<std::int32_t> planted;  // where an answer is decided at the window's edge
};

// Random bytes with planted matches at the window's edge: at one planted
// position a match of 20 at exactly the window's distance, which must be
// found; at the next one a match of 30 a byte beyond it, which must not.
input_case window_edges(std::int32_t n) {
    seeded_random r(0x3d9e);
    input_case c{"window_edges", test_support::random_bytes(r, static_cast<std::size_t>(n)), {}};
    bool inside = true;
    for (std::int32_t q = LZSS_WINDOW + 1000; q + 300 < n; q += LZSS_WINDOW / 3, inside = !inside) {
        const std::int32_t from = inside ? q - LZSS_WINDOW : q - LZSS_WINDOW - 1;
        const std::int32_t length = inside ? 20 : 30;
        for (std::int32_t k = 0; k < length; ++k)
            c.data[static_cast<std::size_t>(from + k)] = c.data[static_cast<std::size_t>(q + k)];
        c.planted.push_back(q);
    }
    return c;
}

std::vector<input_case> inputs() {
    const std::int32_t n = 2 * LZSS_WINDOW + LZSS_WINDOW / 2;
    std::vector<input_case> cases;
    seeded_random r(0x51ea);
    cases.push_back({"random", test_support::random_bytes(r, static_cast<std::size_t>(n)), {}});
    cases.push_back({"two_letters", test_support::random_bytes(r, static_cast<std::size_t>(n), 2, 'a'), {}});
    cases.push_back({"four_letters", test_support::random_bytes(r, static_cast<std::size_t>(n), 4, 'a'), {}});
    cases.push_back(window_edges(n));
    // Stretches of period 1, 2 and 3 of uneven lengths, broken by a byte
    // now and then: the chains' arithmetic walks and their stretch ends.
    {
        input_case c{"stretches", {}, {}};
        const char* periods[] = {"x", "ab", "abc", "aab"};
        while (static_cast<std::int32_t>(c.data.size()) < n) {
            const char* unit = periods[r.below(4)];
            const std::size_t len = 1 + r.below(700);
            for (std::size_t k = 0; k < len; ++k) c.data.push_back(static_cast<std::uint8_t>(unit[k % std::strlen(unit)]));
            if (r.below(3) == 0) c.data.push_back(static_cast<std::uint8_t>(r.next()));
        }
        c.data.resize(static_cast<std::size_t>(n));
        cases.push_back(std::move(c));
    }
    // Many positions share their first three bytes, few their fourth.
    {
        input_case c{"shared_three", {}, {}};
        while (static_cast<std::int32_t>(c.data.size()) < n) {
            c.data.push_back('q');
            c.data.push_back('r');
            c.data.push_back('s');
            c.data.push_back(static_cast<std::uint8_t>(r.next()));
            c.data.push_back(static_cast<std::uint8_t>(r.next()));
        }
        c.data.resize(static_cast<std::size_t>(n));
        cases.push_back(std::move(c));
    }
    return cases;
}

template <typename T>
struct malloc_deleter {
    void operator()(T* p) const { std::free(p); }
};

TEST(HashChains, BothWalksFindTheExhaustiveAnswer) {
    for (const input_case& c : inputs()) {
        SCOPED_TRACE(c.name);
        const auto n = static_cast<std::int32_t>(c.data.size());
        std::unique_ptr<hash_chains, malloc_deleter<hash_chains>> chains(
            static_cast<hash_chains*>(std::malloc(sizeof(hash_chains))));
        hash_chains_start(*chains, c.data.data(), n);
        std::int32_t taken = 0;
        int wrong = 0;
        for (const std::int32_t pos : asked_positions(n, c.planted)) {
            hash_chains_take_in(*chains, taken, pos);
            taken = pos;
            const answer want = exhaustive(c.data, pos);
            std::int64_t steps = 0;
            std::int32_t match = -1;
            const std::int32_t len4 = hash_chains_search(*chains, pos, match, steps);
            const answer got4 = normal(len4, match);
            match = -1;
            const std::int32_t len3 = hash_chains_search_3(*chains, pos, match, steps);
            const answer got3 = normal(len3, match);
            EXPECT_EQ(got4, want) << "four-byte walk at " << pos;
            EXPECT_EQ(got3, want) << "three-byte walk at " << pos;
            if (!(got4 == want) || !(got3 == want)) {
                ASSERT_LT(++wrong, 5);
            }
        }
    }
}

TEST(SuffixGuard, SegmentsFindTheExhaustiveAnswer) {
    for (const input_case& c : inputs()) {
        SCOPED_TRACE(c.name);
        const auto n = static_cast<std::int32_t>(c.data.size());
        suffix_guard guard;
        suffix_guard_init(guard, c.data.data(), n);
        const std::vector<std::int32_t> asked = asked_positions(n, c.planted);
        // Segments of a few sizes, one after another, as the search opens them.
        const std::int32_t sizes[] = {1, 257, 4096, LZSS_WINDOW - 1, LZSS_WINDOW + 1};
        std::size_t next = 0;
        int wrong = 0;
        for (std::int32_t first = 0, s = 0; first + 3 <= n; ++s) {
            const std::int32_t size = sizes[s % 5];
            std::int32_t end = first + size;
            if (end > n - 2) end = n - 2;
            ASSERT_TRUE(suffix_guard_build(guard, first, end, size)) << "segment at " << first;
            while (next < asked.size() && asked[next] < first) ++next;
            for (; next < asked.size() && asked[next] < end; ++next) {
                const std::int32_t pos = asked[next];
                std::int32_t match = -1;
                const std::int32_t length = suffix_guard_search(guard, pos, match);
                const answer got = normal(length, match);
                const answer want = exhaustive(c.data, pos);
                EXPECT_EQ(got, want) << "at " << pos << " in the segment [" << first << ", " << end << ")";
                if (!(got == want)) {
                    ASSERT_LT(++wrong, 5);
                }
            }
            first = end;
        }
        suffix_guard_release(guard);
    }
}

}  // namespace
