#include "compressor/match_finder.h"

#include <bit>
#include <cstring>

#include "format/lzh8_format.h"

namespace {

std::uint32_t bucket_of(const std::uint8_t* p) {
    // Any function of exactly the first three bytes keeps the search exact:
    // every candidate with a match of 3 or more shares them, so it is in the
    // same tree. Other strings in the tree only make it larger.
    const std::uint32_t key = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    return (key * 0x9E3779B1u) >> (32 - MATCH_HASH_BITS);
}

std::int32_t slot_of(std::int32_t pos) { return pos & (MATCH_SLOTS - 1); }

std::uint64_t load_64(const std::uint8_t* p) {
    std::uint64_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// Length of the common prefix of a and b, known to be at least `len`, up to
// `cap`. Never reads at or beyond b + cap, and a < b, so never past the input.
std::int32_t extend_match(const std::uint8_t* a, const std::uint8_t* b, std::int32_t len, std::int32_t cap) {
    while (len + 8 <= cap) {
        const std::uint64_t diff = load_64(a + len) ^ load_64(b + len);
        if (diff != 0) {
            if constexpr (std::endian::native == std::endian::little)
                return len + (__builtin_ctzll(diff) >> 3);
            else
                return len + (__builtin_clzll(diff) >> 3);
        }
        len += 8;
    }
    while (len < cap && a[len] == b[len]) ++len;
    return len;
}

std::int32_t cap_at(const match_finder& finder, std::int32_t pos) {
    const std::int32_t left = finder.length - pos;
    return left < LZH8_MAX_MATCH ? left : LZH8_MAX_MATCH;
}

// Bytes that `root` is known to share with `pos` from the previous walk, and
// the remembered walk for the next one. Only the root's compare uses it.
std::int32_t root_known(match_finder::root_memo& memo, const std::uint8_t* input, std::int32_t pos,
                        std::int32_t root, std::int32_t cap) {
    std::int32_t known = 0;
    if (pos == memo.pos + 1 && root == memo.root + 1 && memo.len > 1) known = memo.len - 1;
    if (known > cap) known = cap;
    const std::int32_t len = extend_match(input + root, input + pos, known, cap);
    memo = {pos, root, len};
    return len;
}

}  // namespace

void match_finder_start(match_finder& finder, const std::uint8_t* input, std::int32_t length) {
    finder.input = input;
    finder.length = length;
    for (std::int32_t& head : finder.heads) head = MATCH_NONE;
    finder.insert_memo = {MATCH_NONE, MATCH_NONE, 0};
    finder.search_memo = {MATCH_NONE, MATCH_NONE, 0};
    // Children need no clearing: a node's links are written when it is
    // inserted, before anything can reach it.
}

namespace {

// One walk down the tree of pos's bucket. With Insert, pos becomes the root
// and the nodes met are split into its smaller and larger subtrees; without,
// the trees stay as they are. With Record, the longest match met (newest on
// ties) is returned and its position stored in `match`.
template <bool Insert, bool Record>
std::int32_t walk(match_finder& finder, std::int32_t pos, std::int32_t& match) {
    const std::uint8_t* const input = finder.input;
    const std::uint8_t* const here = input + pos;
    const std::int32_t cap = cap_at(finder, pos);
    const std::int32_t cutoff = pos - LZSS_WINDOW;
    std::int32_t* const children = finder.children;

    std::int32_t& head = finder.heads[bucket_of(here)];
    std::int32_t node = head;
    if constexpr (Insert) head = pos;
    // Where the next node found smaller (larger) than pos gets attached.
    // Only an inserting walk writes through them.
    std::int32_t* smaller = &children[2 * slot_of(pos)];
    std::int32_t* larger = &children[2 * slot_of(pos) + 1];
    std::int32_t smaller_len = 0;
    std::int32_t larger_len = 0;
    std::int32_t best = 0;
    if (node < cutoff) {
        if constexpr (Insert) {
            *smaller = MATCH_NONE;
            *larger = MATCH_NONE;
        }
        return 0;
    }
    std::int32_t len = root_known(Insert ? finder.insert_memo : finder.search_memo, input, pos, node, cap);
    for (;;) {
        const std::uint8_t* const there = input + node;
        if constexpr (Record) {
            if (len > best) {
                best = len;
                match = node;
            }
        }
        std::int32_t* const links = &children[2 * slot_of(node)];
        if (len >= cap) {
            // Equal as far as any query can tell: pos replaces node.
            if constexpr (Insert) {
                *smaller = links[0];
                *larger = links[1];
            }
            return best;
        }
        if (there[len] < here[len]) {
            if constexpr (Insert) {
                *smaller = node;
                smaller = &links[1];
            }
            node = links[1];
            smaller_len = len;
        } else {
            if constexpr (Insert) {
                *larger = node;
                larger = &links[0];
            }
            node = links[0];
            larger_len = len;
        }
        if (node < cutoff) break;
        len = extend_match(input + node, here, smaller_len < larger_len ? smaller_len : larger_len, cap);
    }
    if constexpr (Insert) {
        *smaller = MATCH_NONE;
        *larger = MATCH_NONE;
    }
    return best;
}

}  // namespace

std::int32_t match_finder_insert(match_finder& finder, std::int32_t pos, std::int32_t& match) {
    return walk<true, true>(finder, pos, match);
}

void match_finder_skip(match_finder& finder, std::int32_t pos) {
    std::int32_t ignored;
    walk<true, false>(finder, pos, ignored);
}

std::int32_t match_finder_search(match_finder& finder, std::int32_t pos, std::int32_t& match) {
    return walk<false, true>(finder, pos, match);
}
