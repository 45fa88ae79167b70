// Lays a code tree out as an LZH8 table. A node entry reaches its children's
// pair only through a pair offset of offset_bits bits (7 in the length
// table, 3 in the displen table), so every pair must lie fewer than
// 2^offset_bits pairs after the pair holding its parent. The rules below fix
// the layout completely: the same tree always gives the same table.
#pragma once

#include <cstdint>

#include "lib/compress/encode/huffman.h"

// Working record per table index during one layout.
struct flat_slot {
    std::int32_t node;           // unresolved slots: the inner node still to place
    std::uint32_t resolved : 1;  // the slot's table entry is final
};

// Fills table[1..] (zeroed by the caller, two entries per symbol) from the
// tree at `root` and returns the number of entries in use, entry 0 included:
// 0 for an empty tree (root -1), else 2 + 2 * (inner nodes). Returns -1
// when the tree cannot be laid out ("offset too large") or memory runs out.
std::int32_t LZH8_Huff_flatten_tree(const huff_node* nodes, std::uint16_t* table, std::int32_t root,
                                    std::int32_t offset_bits, lzh8_error& error);

// Places the children of the unresolved slot `index` as the next pair and
// writes the entries of both children and of `index`. Returns the new
// pending count, or -1 when the pair lies out of the parent's reach or the
// slot is not one to place.
std::int32_t LZH8_Huff_flatten_single_node(const huff_node* nodes, flat_slot* slots,
                                           std::uint16_t* table, std::int32_t offset_bits,
                                           std::uint32_t index, std::uint32_t& count,
                                           std::int32_t& pending, lzh8_error& error);

// Whether a subtree of `first` pairs laid out at pair count/2 would leave
// every waiting slot (in index order, given the pairs after it) within reach
// of its own entry; the answer goes to `satisfied`. Returns false only when
// `count` is odd, which the layout never lets happen.
bool LZH8_Huff_could_satisfy_outstanding_nodes(const flat_slot* slots, std::uint32_t count,
                                               std::int32_t first, std::int32_t offset_bits, bool& satisfied,
                                               lzh8_error& error);
