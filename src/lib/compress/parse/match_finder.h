// Exact longest-match search over a sliding window, by binary trees.
//
// Every position is a node in the tree of its 3-byte bucket. Each tree is
// ordered by the strings that start at its nodes (compared up to 258 bytes,
// the longest match) and by age at once: a new position becomes the root and
// the old tree is split around it, so every node is newer than the nodes
// below it. For a query string, the nodes that share at least L bytes with it
// form one contiguous range of the string order, and the newest node of that
// range is an ancestor of all others in it; the query's own search path
// passes through it. So a walk down the search path that keeps only strictly
// longer matches ends with the longest match and, among equally long ones,
// the newest: exactly what an exhaustive scan of all candidates, newest
// first, keeps.
//
// Two strings that agree on all the bytes compared are equal for every later
// query (a later query compares no more bytes), so on such a tie the older
// node is dropped and the newer one takes its place.
//
// The strict build never matches the position just before the query. That
// position, when it is in the query's tree at all, is the tree's root (it
// is the newest). A query whose root is not pos - 1 walks and inserts in
// one go; otherwise its best match lies in one of the root's two subtrees,
// each an ordered tree of its own, which are searched apart.
#pragma once

#include <cstdint>

#include "lib/compress/parse/lzss.h"
#include "lib/compress/parse/match_rules.h"
#include "lib/compress/parse/variant.h"

LZH8_VARIANT_BEGIN

inline constexpr std::int32_t MATCH_NONE = INT32_MIN;
inline constexpr int MATCH_HASH_BITS = 16;
// One node slot per window position, linked by 16-bit slot numbers. A link
// names the newest position of that slot before its parent, always less
// than a window back; one whose position left the window is stale. The
// position exactly a window back shares its slot with the position being
// inserted, so walks leave it out and searches compare it on their own.
inline constexpr std::int32_t MATCH_SLOTS = LZSS_WINDOW;
static_assert((MATCH_SLOTS & (MATCH_SLOTS - 1)) == 0 && MATCH_SLOTS <= 65536);

struct match_finder {
    const std::uint8_t* input;
    std::int32_t length;
    // The previous walk's position, the root it met first and their common
    // length. When the next walk starts one byte later at the next root,
    // that root shares all but one of those bytes with it, so the compare
    // resumes there: inside long matches a walk then costs a few compares
    // instead of 258.
    struct root_memo {
        std::int32_t pos;
        std::int32_t root;
        std::int32_t len;
    };
    root_memo memo;
    // The node that the latest insertion replaced (a string equal to it as
    // far as it compared, which no later query can tell apart from it), and
    // the position inserted. In the strict build a query right after it
    // skips that position, and the node replaced is its stand-in.
    std::int32_t last_inserted;
    std::int32_t last_replaced;
    std::int32_t heads[1 << MATCH_HASH_BITS];  // newest position of each bucket
    std::uint16_t children[2 * MATCH_SLOTS];   // per slot: smaller, then larger strings
};

// Empty trees over `input`.
void match_finder_start(match_finder& finder, const std::uint8_t* input, std::int32_t length);

// Inserts `pos` (at least 3 bytes left; positions in increasing order).
// Returns the longest match of pos among the positions inserted before it
// within the window (not pos - 1 in the strict build), capped at min(258,
// length - pos), newest on ties, and its position in `match`; 0 when none
// shares a first byte.
std::int32_t match_finder_insert(match_finder& finder, std::int32_t pos, std::int32_t& match);

// Inserts `pos` without reporting a match.
void match_finder_skip(match_finder& finder, std::int32_t pos);

// The tree of the three bytes at p. Any function of exactly the first
// three bytes keeps the search exact: every candidate with a match of 3 or
// more shares them, so it is in the same tree. Other strings in the tree
// only make it larger.
inline std::uint32_t match_bucket_of(const std::uint8_t* p) {
    const std::uint32_t key = (std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2];
    return bucket_hash<MATCH_HASH_BITS>(key);
}

// Asks the cache for the bucket head of pos (any position with 3 bytes
// left), so that its insertion a few positions later does not wait for it.
inline void match_finder_prefetch(const match_finder& finder, std::int32_t pos) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(&finder.heads[match_bucket_of(finder.input + pos)]);
#else
    // A hint only: without it the insertion waits for the load.
    (void)finder;
    (void)pos;
#endif
}

// The same search as match_finder_insert without inserting pos.
std::int32_t match_finder_search(match_finder& finder, std::int32_t pos, std::int32_t& match);

LZH8_VARIANT_END
