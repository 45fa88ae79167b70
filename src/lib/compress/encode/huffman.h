// Huffman code construction with fixed tie-breaks, so that the same symbol
// counts always give the same tree, codes and tables.
#pragma once

#include <bit>
#include <cstdint>

#include "lib/common/lzh8_format.h"
#include "lzh8.h"

// A code tree node. Leaves have left == right == -1; inner nodes have both
// children. The bit-0 child is `left`, the bit-1 child `right`.
struct huff_node {
    std::int32_t left;
    std::int32_t right;
    std::uint16_t symbol;       // leaves: the symbol, equal to the index
    std::uint16_t inner_count;  // inner nodes in this subtree, this one included
};

// A symbol's code, right-aligned: the bit taken at the root is bit length-1.
struct huff_code {
    std::uint16_t length;
    std::uint32_t bits;
};

// The longest code the tree may give: a node at depth 32 or more ends the
// assignment with "key too long".
inline constexpr std::int32_t HUFF_MOST_CODE_BITS = 31;


// Builds the code tree of n symbols whose counts are weight[0..n-1]. `live`,
// `weight` and `nodes` have 2n - 1 entries. Leaves are nodes 0..n-1; inner
// nodes follow in the order made. Each merge joins the two lightest live
// nodes, the lower index winning ties, the lighter one becoming the bit-0
// child. A single used symbol gets one inner node whose children are both
// that leaf. Returns the root, or -1 when every count is 0.
std::int32_t LZH8_Huff_build_tree(std::int32_t* live, std::int32_t* weight, huff_node* nodes,
                                  std::int32_t n);

// Assigns the code of every leaf below `index`, reached by `prefix` at
// `depth`. Fails with "key too long" at a node of depth 32 or more, so codes
// never exceed 31 bits; the codes assigned before then are left as they are.
bool LZH8_Huff_compute_prefix(const huff_node* nodes, std::int32_t index, huff_code* codes,
                              std::uint32_t prefix, std::int32_t depth, lzh8_error& error);
