/*
 * Turns symbol counts into a tree and the tree into codes. Merging appends inner nodes to the same
 * arrays that hold the leaves, and the root index it returns is where the recursive walk begins,
 * with prefix 0 and depth 0. The root -1 of an empty alphabet passes through the walk without
 * touching a code.
 */
#include "lib/compress/encode/huffman.h"

#include "lib/common/error.h"

std::int32_t LZH8_Huff_build_tree(std::int32_t* live, std::int32_t* weight, huff_node* nodes,
                                  std::int32_t n) {
    std::int32_t used = 0;
    std::int32_t only = -1;
    for (std::int32_t i = 0; i < n; ++i) {
        live[i] = weight[i] != 0 ? 1 : 0;
        if (live[i] != 0) {
            ++used;
            only = i;
        }
        nodes[i] = {-1, -1, static_cast<std::uint16_t>(i), 0};
    }
    for (std::int32_t i = n; i < 2 * n - 1; ++i) live[i] = 0;
    if (used == 0) return -1;
    if (used == 1) {
        // The walk reaches the leaf twice and the right-hand visit comes last, so the symbol ends
        // up with length 1 and bit 1.
        nodes[n] = {only, only, 0, 1};
        return n;
    }

    // Each merge scans every node made so far: a few hundred thousand steps
    // for 512 symbols, negligible beside the parse.
    for (std::int32_t m = 0; m < used - 1; ++m) {
        const std::int32_t j = n + m;
        std::int32_t a = -1;
        std::int32_t b = -1;
        for (std::int32_t i = 0; i < j; ++i) {
            if (live[i] == 0) continue;
            // Weights 3, 1, 2 leave a at 1 and b at 2; their sum 3 then ties with node 0, which
            // wins as the lower index because the comparison is strict.
            if (a == -1 || weight[i] < weight[a]) {
                b = a;
                a = i;
            } else if (b == -1 || weight[i] < weight[b]) {
                b = i;
            }
        }
        weight[j] = weight[a] + weight[b];
        live[j] = 1;
        live[a] = 0;
        live[b] = 0;
        nodes[j] = {a, b, 0,
                    static_cast<std::uint16_t>(nodes[a].inner_count + nodes[b].inner_count + 1)};
    }
    return n + used - 2;
}

bool LZH8_Huff_compute_prefix(const huff_node* nodes, std::int32_t index, huff_code* codes,
                              std::uint32_t prefix, std::int32_t depth, lzh8_error& error) {
    if (index == -1) return true;
    // Tested before the leaf case, so a leaf at depth 32 fails too and prefix never outgrows its
    // 32 bits.
    if (depth > HUFF_MOST_CODE_BITS) return lzh8::fail_check(error, LZH8_E_UNCODABLE, "key too long");
    const huff_node& node = nodes[index];
    if (node.left == -1) {
        if (node.right != -1) return lzh8::fail_check(error, LZH8_E_INTERNAL, "node not inner with two children or leaf");
        codes[node.symbol].length = static_cast<std::uint16_t>(depth);
        codes[node.symbol].bits = prefix;
        return true;
    }
    if (node.right == -1) return lzh8::fail_check(error, LZH8_E_INTERNAL, "node not inner with two children or leaf");
    return LZH8_Huff_compute_prefix(nodes, node.left, codes, prefix * 2, depth + 1, error) &&
           LZH8_Huff_compute_prefix(nodes, node.right, codes, prefix * 2 + 1, depth + 1, error);
}
