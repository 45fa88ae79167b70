// The longest match at a parse position over the whole window: run and
// period members from the periodic index, every other position from the
// binary trees. One per parsing thread; it sees the positions from where it
// was started on, so a parse that starts one window before its first search
// finds exactly what a parse from the input's start would.
#pragma once

#include <cstdint>

#include "lib/compress/parse/match_finder.h"
#include "lib/compress/parse/periodic.h"
#include "lib/compress/parse/variant.h"

LZH8_VARIANT_BEGIN

struct match_search {
    const std::uint8_t* input;
    std::int32_t length;
    std::int32_t next;  // first position not yet taken into the structures
    match_finder trees;
    periodic_index runs;
};

// Empty structures over `input`; positions from `from` on are taken in as
// the parse passes them.
void match_search_start(match_search& search, const std::uint8_t* input, std::int32_t length, std::int32_t from);

// Takes in every position before `pos` not yet taken in, without searching.
void match_search_skip_to(match_search& search, std::int32_t pos);

// The longest match at pos (at least 3 bytes left, pos >= next) within the
// window, capped at min(258, length - pos), newest on ties; its position in
// `match`. Returns 0 when no earlier position shares its first byte. Takes
// in every position before pos and pos itself.
std::int32_t match_search_find(match_search& search, std::int32_t pos, std::int32_t& match);

LZH8_VARIANT_END
