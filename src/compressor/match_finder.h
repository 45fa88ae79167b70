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
#pragma once

#include <cstdint>

#include "compressor/lzss.h"

// Positions are absolute; a child link to a node that left the window (or
// NONE) is recognized by its position, so stale links are never followed.
inline constexpr std::int32_t MATCH_NONE = INT32_MIN;
inline constexpr int MATCH_HASH_BITS = 16;
// Node slots: twice the window, so that the slot of the oldest position a
// search may still use (exactly LZSS_WINDOW back) is not yet reused.
inline constexpr std::int32_t MATCH_SLOTS = 2 * LZSS_WINDOW;
static_assert((MATCH_SLOTS & (MATCH_SLOTS - 1)) == 0);

struct match_finder {
    const std::uint8_t* input;
    std::int32_t length;
    // The previous walk's position, the root it met first and their common
    // length, kept apart for inserting and for searching walks (which run
    // interleaved, each at consecutive positions). When the next walk starts
    // one byte later at the next root, that root shares all but one of those
    // bytes with it, so the compare resumes there: inside long matches and
    // runs a walk then costs a few compares instead of 258.
    struct root_memo {
        std::int32_t pos;
        std::int32_t root;
        std::int32_t len;
    };
    root_memo insert_memo;
    root_memo search_memo;
    std::int32_t heads[1 << MATCH_HASH_BITS];  // newest position of each bucket
    std::int32_t children[2 * MATCH_SLOTS];    // per slot: smaller, then larger strings
};

// Empty trees over `input`.
void match_finder_start(match_finder& finder, const std::uint8_t* input, std::int32_t length);

// Inserts `pos` (at least 3 bytes left). Returns the longest match of pos
// against the positions inserted before it within the window, capped at
// min(258, length - pos), and its position in `match`; 0 when none shares a
// first byte.
std::int32_t match_finder_insert(match_finder& finder, std::int32_t pos, std::int32_t& match);

// Inserts `pos` without reporting a match.
void match_finder_skip(match_finder& finder, std::int32_t pos);

// The same search without inserting pos.
std::int32_t match_finder_search(match_finder& finder, std::int32_t pos, std::int32_t& match);
