// The suffix array of a byte string: the start positions of all its
// suffixes in increasing lexicographic order (a suffix that is a prefix of
// another sorts first).
//
// Built by libdivsufsort where the build found it, else by the induced
// sorting below (SA-IS), which gives the same array: a suffix array is
// unique, so which sorter made it never shows.
#pragma once

#include <cstdint>

// Sorts the `size` suffixes of `text` into `sa` (size entries). False when
// the sorter's own working memory cannot be had; `sa` is undefined then.
bool suffix_sort(const std::uint8_t* text, std::int32_t* sa, std::int32_t size);

// The same by induced sorting alone, whatever the build found; for tests.
bool suffix_sort_induced(const std::uint8_t* text, std::int32_t* sa, std::int32_t size);
