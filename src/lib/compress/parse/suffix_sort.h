// The suffix array of a byte string: the start positions of all its
// suffixes in increasing lexicographic order (a suffix that is a prefix of
// another sorts first), by induced sorting (SA-IS): linear time, and beside
// the array a byte a symbol and a bucket array per level of recursion.
#pragma once

#include <cstdint>

// Sorts the `size` suffixes of `text` into `sa` (size entries). False when
// the sorter's own working memory cannot be had; `sa` is undefined then.
bool suffix_sort(const std::uint8_t* text, std::int32_t* sa, std::int32_t size);
