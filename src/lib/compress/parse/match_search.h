// The longest match at a parse position over the whole window: by the hash
// chains while their walks stay short, by the suffix guard over a segment
// where they grow long. One per parsing thread; it sees the positions from
// where it was started on, so a parse that starts one window before its
// first search finds exactly what a parse from the input's start would.
//
// Both searches are exact, so which one answers a query never shows in the
// tokens; the search plan decides only the cost. While the guard answers,
// the chains rest; on the way back they take in the window before the
// query (at most a window of positions, a segment's fraction of its cost).
#pragma once

#include <atomic>
#include <cstdint>

#include "lib/compress/parse/hash_chains.h"
#include "lib/compress/parse/lzss.h"
#include "lib/compress/parse/suffix_guard.h"
#include "lib/compress/parse/variant.h"

LZH8_VARIANT_BEGIN

struct match_search {
    const std::uint8_t* input;
    std::int32_t length;
    std::int32_t next;  // first position not yet taken into the chains (they rest under the guard)
    search_plan plan;
    std::int64_t credit;        // chain steps saved
    std::int32_t credited;      // position up to which steps were earned
    std::int32_t expected_end;  // where the parse is expected to stop: segments end near it
    bool guard_wanted;          // the next query opens a segment of the guard
    bool guard_on;              // queries in [guard.first, guard.end) go to the guard
    bool guard_refused;         // the guard's memory could not be had: the chains answer everything
    // The current block of chain queries and how many found 4 or more;
    // where few did in the last block, the three-byte chain alone answers.
    std::int32_t block_queries;
    std::int32_t block_long;
    bool three_only;
    std::int64_t steps;          // chain steps so far
    std::int64_t guard_queries;  // queries the guard answered
    // The memory that the guards of a parse on several threads may hold
    // together, shared by its searches (none: no limit), and the share this
    // one holds.
    std::atomic<std::int64_t>* guard_memory;
    std::int64_t guard_held;
    hash_chains chains;
    suffix_guard guard;
};

// Readies a search in fresh memory: it holds no memory of its own yet.
void match_search_init(match_search& search);

// Empty structures over `input`; positions from `from` on are taken in as
// the parse passes them. Memory the guard holds is kept for its segments.
void match_search_start(match_search& search, const std::uint8_t* input, std::int32_t length, std::int32_t from,
                        const search_plan& plan);

// Gives back the guard's memory; the search can be started again.
void match_search_finish(match_search& search);

// Gives back the guard's memory for good: the chains answer every later
// query of this parse (the same answers). False when there was none to give.
bool match_search_drop_guard(match_search& search);

// Makes the guard's memory come out of `memory` bytes shared with the
// other searches of a parse (given back by match_search_finish): a search
// that finds too little left answers with the chains until it is back.
void match_search_share_guard_memory(match_search& search, std::atomic<std::int64_t>* memory);

// Where the parse of this search is expected to stop (the end of its chunk):
// the guard's segments end near there, so that they sort no text the parse
// will not reach. Queries beyond it are answered all the same.
void match_search_expect_end(match_search& search, std::int32_t end);

// Takes in every position before `pos` not yet taken in, without searching.
void match_search_skip_to(match_search& search, std::int32_t pos);

// The longest match at pos (at least 3 bytes left, pos >= next) within the
// window, capped at min(258, length - pos), newest on ties; its position in
// `match`. Returns a length below 3 when there is no match of 3 or more.
// Takes in every position before pos and pos itself.
std::int32_t match_search_find(match_search& search, std::int32_t pos, std::int32_t& match);

LZH8_VARIANT_END
