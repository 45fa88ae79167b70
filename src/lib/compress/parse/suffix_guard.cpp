#include "lib/compress/parse/suffix_guard.h"

#include <cstdlib>

#include "lib/common/assert.h"
#include "lib/common/lzh8_format.h"
#include "lib/compress/parse/common_prefix.h"
#include "lib/compress/parse/match_rules.h"
#include "lib/compress/parse/suffix_sort.h"

LZH8_VARIANT_BEGIN

namespace {

constexpr std::int32_t BLOCK = 1 << GUARD_BLOCK_BITS;
constexpr std::int32_t SUPER = 1 << GUARD_SUPER_BITS;
static_assert(SUPER % BLOCK == 0);
// The text reaches this far past the last query: a compare stops after 258
// bytes, and the last query is at end - 1.
constexpr std::int32_t TAIL = LZH8_MAX_MATCH - 1;

std::int32_t blocks_for(std::int32_t size, std::int32_t unit) { return (size + unit - 1) / unit; }

template <typename T>
T* carve(unsigned char*& at, std::size_t count) {
    T* const p = reinterpret_cast<T*>(at);
    at += (sizeof(T) * count + 63) / 64 * 64;
    return p;
}

std::size_t array_bytes(std::int32_t capacity) {
    const auto c = static_cast<std::size_t>(capacity);
    const auto blocks = static_cast<std::size_t>(blocks_for(capacity, BLOCK));
    const auto supers = static_cast<std::size_t>(blocks_for(capacity, SUPER));
    return (c * 4 + 63) / 64 * 64 * 2 + (c * 2 + 63) / 64 * 64 + (blocks * 4 + 63) / 64 * 64 +
           (blocks * 2 + 63) / 64 * 64 + (supers * 4 + 63) / 64 * 64 + (supers * 2 + 63) / 64 * 64 + 64;
}

std::int32_t capacity_for(std::int32_t segment) { return segment + LZSS_WINDOW + TAIL; }

bool reserve(suffix_guard& g, std::int32_t capacity) {
    if (g.memory != nullptr && g.capacity >= capacity) return true;
    suffix_guard_release(g);
    const auto c = static_cast<std::size_t>(capacity);
    const auto blocks = static_cast<std::size_t>(blocks_for(capacity, BLOCK));
    const auto supers = static_cast<std::size_t>(blocks_for(capacity, SUPER));
    void* const memory = std::malloc(array_bytes(capacity));
    if (memory == nullptr) return false;
    auto* at = static_cast<unsigned char*>(memory);
    at += (64 - reinterpret_cast<std::uintptr_t>(at) % 64) % 64;
    g.sa = carve<std::int32_t>(at, c);
    g.rank = carve<std::int32_t>(at, c);
    g.lcp = carve<std::uint16_t>(at, c);
    g.block_newest = carve<std::int32_t>(at, blocks);
    g.block_least = carve<std::uint16_t>(at, blocks);
    g.super_newest = carve<std::int32_t>(at, supers);
    g.super_least = carve<std::uint16_t>(at, supers);
    g.memory = memory;
    g.capacity = capacity;
    return true;
}

// The neighbour prefixes by Kasai's walk in text order: the prefix of the
// suffix at p with its rank predecessor is at least that of p - 1 less one,
// so the compares over the whole text add up to O(size + 258) bytes.
void neighbour_prefixes(suffix_guard& g) {
    const std::uint8_t* const text = g.input + g.base;
    const std::int32_t size = g.size;
    std::int32_t h = 0;
    for (std::int32_t p = 0; p < size; ++p) {
        const std::int32_t y = g.rank[p];
        if (y == 0) {
            g.lcp[0] = 0;
            h = 0;
            continue;
        }
        const std::int32_t q = g.sa[y - 1];
        const std::int32_t far = p > q ? p : q;
        const std::int32_t room = size - far;
        const std::int32_t cap = room < LZH8_MAX_MATCH ? room : LZH8_MAX_MATCH;
        h = common_prefix(text + p, text + q, h < cap ? h : cap, cap);
        g.lcp[y] = static_cast<std::uint16_t>(h);
        if (h > 0) --h;
    }
}

template <typename Newest, typename Least>
void summarize(const suffix_guard& g, std::int32_t unit, Newest* newest, Least* least) {
    for (std::int32_t k = 0, y = 0; y < g.size; ++k, y += unit) {
        const std::int32_t stop = y + unit < g.size ? y + unit : g.size;
        std::uint16_t m = g.lcp[y];
        for (std::int32_t x = y + 1; x < stop; ++x) m = g.lcp[x] < m ? g.lcp[x] : m;
        least[k] = m;
        newest[k] = -1;
    }
}

inline std::int32_t at_most(std::int32_t a, std::int32_t b) { return a < b ? a : b; }

// One side's answer: its longest match (0 when it has none of `floor` or
// more) and the newest candidate of that length.
struct side {
    std::int32_t length;
    std::int32_t newest;
};

// A walk over the ranks from the query's rank r outwards, down or up. `m` is
// always the common prefix of the query with rank y: the least neighbour
// prefix between them.
template <bool Down>
struct rank_walk {
    const suffix_guard& g;
    std::int32_t y;
    std::int32_t m;

    rank_walk(const suffix_guard& guard, std::int32_t r) : g(guard), y(Down ? r - 1 : r + 1), m(0) {
        if (inside()) m = g.lcp[Down ? r : y];
    }
    bool inside() const { return Down ? y >= 0 : y < g.size; }
    // Whether y is the first rank of a whole unit in the walk's direction.
    bool at_unit(std::int32_t unit) const { return Down ? (y & (unit - 1)) == unit - 1 : (y & (unit - 1)) == 0; }
    void step() {
        if (Down) {
            m = at_most(m, g.lcp[y]);
            --y;
        } else if (++y < g.size) {
            m = at_most(m, g.lcp[y]);
        }
    }
    // Past the unit that y starts, whose least neighbour prefix is `least`
    // (the prefix between y and the rank before it in the walk is already in
    // m, so including it changes nothing).
    void pass(std::int32_t unit, std::int32_t least) {
        m = at_most(m, least);
        if (Down) {
            y -= unit;
        } else {
            y += unit;
            if (y < g.size) m = at_most(m, g.lcp[y]);
        }
    }
};

// One side of the query at rank r: the nearest candidate (a position in
// [lowest, last]) and the candidates as long as it, of lengths of at least
// `floor`.
template <bool Down>
side scan(const suffix_guard& g, std::int32_t r, std::int32_t lowest, std::int32_t last, std::int32_t floor) {
    rank_walk<Down> w(g, r);
    std::int32_t found = -1;
    while (w.inside() && w.m >= floor) {
        if (w.at_unit(BLOCK)) {
            // Units without a candidate in the window are passed over.
            if (w.at_unit(SUPER) && g.super_newest[w.y >> GUARD_SUPER_BITS] < lowest) {
                w.pass(SUPER, g.super_least[w.y >> GUARD_SUPER_BITS]);
                continue;
            }
            if (g.block_newest[w.y >> GUARD_BLOCK_BITS] < lowest) {
                w.pass(BLOCK, g.block_least[w.y >> GUARD_BLOCK_BITS]);
                continue;
            }
        }
        const std::int32_t p = g.sa[w.y] + g.base;
        if (p >= lowest && p <= last) {
            found = p;
            break;
        }
        w.step();
    }
    if (found < 0) return {0, -1};
    // The ties follow until m falls below the length. Active positions out
    // of the window are older than `found` and never win, so whole units
    // inside the ties count by their newest active position.
    const std::int32_t length = w.m;
    std::int32_t newest = found;
    w.step();
    while (w.inside() && w.m >= length) {
        if (w.at_unit(BLOCK)) {
            if (w.at_unit(SUPER) && g.super_least[w.y >> GUARD_SUPER_BITS] >= length) {
                const std::int32_t n = g.super_newest[w.y >> GUARD_SUPER_BITS];
                newest = n > newest ? n : newest;
                w.pass(SUPER, g.super_least[w.y >> GUARD_SUPER_BITS]);
                continue;
            }
            if (g.block_least[w.y >> GUARD_BLOCK_BITS] >= length) {
                const std::int32_t n = g.block_newest[w.y >> GUARD_BLOCK_BITS];
                newest = n > newest ? n : newest;
                w.pass(BLOCK, g.block_least[w.y >> GUARD_BLOCK_BITS]);
                continue;
            }
        }
        const std::int32_t p = g.sa[w.y] + g.base;
        if (p <= last && p > newest) newest = p;
        w.step();
    }
    return {length, newest};
}

}  // namespace

std::size_t suffix_guard_bytes(std::int32_t segment) {
    // The arrays, and the sort's working memory at its deepest: a byte a
    // symbol and two bucket entries a name on each level, the levels at
    // most half as long as the one above.
    return array_bytes(capacity_for(segment)) + 10 * static_cast<std::size_t>(capacity_for(segment));
}

void suffix_guard_init(suffix_guard& g, const std::uint8_t* input, std::int32_t length) {
    g = {};
    g.input = input;
    g.length = length;
}

void suffix_guard_retarget(suffix_guard& g, const std::uint8_t* input, std::int32_t length) {
    g.input = input;
    g.length = length;
    g.size = 0;
    g.first = g.end = 0;
}

void suffix_guard_release(suffix_guard& g) {
    std::free(g.memory);
    g.memory = nullptr;
    g.capacity = 0;
    g.size = 0;
    g.first = g.end = 0;
}

bool suffix_guard_build(suffix_guard& g, std::int32_t first, std::int32_t end, std::int32_t segment) {
    LZH8_ASSERT(first < end && end <= g.length - 2 && end - first <= segment);
    g.first = g.end = 0;
    if (!reserve(g, capacity_for(segment))) return false;
    g.base = first > LZSS_WINDOW ? first - LZSS_WINDOW : 0;
    const std::int32_t text_end = g.length - end > TAIL ? end + TAIL : g.length;
    g.size = text_end - g.base;
    LZH8_ASSERT(g.size <= g.capacity);
    if (!suffix_sort(g.input + g.base, g.sa, g.size)) return false;
    for (std::int32_t y = 0; y < g.size; ++y) g.rank[g.sa[y]] = y;
    neighbour_prefixes(g);
    summarize(g, BLOCK, g.block_newest, g.block_least);
    summarize(g, SUPER, g.super_newest, g.super_least);
    g.first = first;
    g.end = end;
    g.active = g.base;
    return true;
}

std::int32_t suffix_guard_search(suffix_guard& g, std::int32_t pos, std::int32_t& match) {
    LZH8_ASSERT(pos >= g.first && pos < g.end);
    // The candidates: the window before pos, without pos - 1 in the strict
    // form. Positions become active in increasing order.
    const std::int32_t last = LZSS_ALLOW_DISTANCE_1 ? pos - 1 : pos - 2;
    for (std::int32_t p = g.active; p <= last; ++p) {
        const std::int32_t y = g.rank[p - g.base];
        g.block_newest[y >> GUARD_BLOCK_BITS] = p;
        g.super_newest[y >> GUARD_SUPER_BITS] = p;
    }
    if (last >= g.active) g.active = last + 1;
    const std::int32_t lowest = pos - LZSS_WINDOW > g.base ? pos - LZSS_WINDOW : g.base;
    const std::int32_t r = g.rank[pos - g.base];
    const side down = scan<true>(g, r, lowest, last, LZH8_MIN_MATCH);
    const side up = scan<false>(g, r, lowest, last, down.length > LZH8_MIN_MATCH ? down.length : LZH8_MIN_MATCH);
    const std::int32_t cap = match_cap(g.length, pos);
    side best = down;
    if (up.length > best.length || (up.length == best.length && up.newest > best.newest)) best = up;
    const std::int32_t length = at_most(best.length, cap);
    if (length < LZH8_MIN_MATCH) return 0;
    match = best.newest;
    return length;
}

LZH8_VARIANT_END
