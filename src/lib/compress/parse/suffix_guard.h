// Exact longest-match search over a segment of the input by its suffix
// array: the guard that bounds the cost per position where the hash chains
// grow long (runs, few distinct bytes, long stretches of near repeats).
//
// A segment is a range of query positions [first, end). Its text reaches a
// window before `first` (every candidate of a query lies in it) and 257
// bytes past `end` (every compare of a query stops at 258 bytes or at the
// input's end, so no common prefix that matters is cut short by the text's
// end). The suffixes of the text are sorted, and beside the array are each
// suffix's rank and the common prefix of neighbouring ranks (capped at 258).
//
// Why a search is exact: the common prefix of the query's suffix with the
// suffix at rank y is the least neighbour prefix between their ranks, which
// only falls as y moves away from the query's rank. So on each side the
// nearest candidate (a position within the window that the search may use)
// has that side's longest match, and the candidates as long as it are the
// ones met before the least prefix falls below its length. The longer of
// the two sides is the answer; among the candidates of that length, the
// newest. Candidates become active as the parse passes them (positions only
// grow), and per block of ranks the newest active one is kept, so that a
// block with none in the window, or one lying whole inside the run of ties,
// is passed over in one step.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/compress/parse/variant.h"

LZH8_VARIANT_BEGIN

inline constexpr int GUARD_BLOCK_BITS = 6;
inline constexpr int GUARD_SUPER_BITS = 11;

struct suffix_guard {
    const std::uint8_t* input;
    std::int32_t length;
    std::int32_t capacity;  // largest text the arrays hold
    std::int32_t base;      // input position of the text's first byte
    std::int32_t size;      // text bytes
    std::int32_t first;     // queries in [first, end)
    std::int32_t end;
    std::int32_t active;    // positions [base, active) are candidates when in the window
    std::int32_t* sa;       // rank -> position - base
    std::int32_t* rank;     // position - base -> rank
    std::uint16_t* lcp;     // rank y: common prefix of ranks y - 1 and y, at most 258; 0 at rank 0
    std::int32_t* block_newest;  // per block of ranks: its newest active position, or -1
    std::uint16_t* block_least;  // per block: its least lcp entry
    std::int32_t* super_newest;
    std::uint16_t* super_least;
    void* memory;
};

// The most memory a guard holds at once for segments of `segment`
// positions: its arrays, and the sort's working memory while it sorts.
std::size_t suffix_guard_bytes(std::int32_t segment);

// No memory yet: the first build takes it.
void suffix_guard_init(suffix_guard& guard, const std::uint8_t* input, std::int32_t length);
// A guard over another input, keeping the memory it holds.
void suffix_guard_retarget(suffix_guard& guard, const std::uint8_t* input, std::int32_t length);
void suffix_guard_release(suffix_guard& guard);

// Makes [first, end) the segment (first < end <= length - 2), for queries of
// at most `segment` positions: sorts its text. False when memory for it
// cannot be had; the guard then holds no segment.
bool suffix_guard_build(suffix_guard& guard, std::int32_t first, std::int32_t end, std::int32_t segment);

// The longest match at pos (first <= pos < end, positions queried in
// increasing order) among the positions within the window before it (not
// pos - 1 in the strict form), capped at min(258, length - pos), the newest
// on ties. Returns its length and its position in `match` when it is at
// least 3, else a length below 3.
std::int32_t suffix_guard_search(suffix_guard& guard, std::int32_t pos, std::int32_t& match);

LZH8_VARIANT_END
